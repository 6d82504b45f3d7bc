#include "front/Players.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <system_error>
#include <string_view>

#include "run/OutputFile.h"
#include "run/Message.h"
#include "run/Replay.h"
#include "run/Session.h"
#include "run/ShareLink.h"
#include "run/Verify.h"

namespace hb::front {

namespace {

constexpr uint64_t kSignMicros = 1500000;    // how long the mute sign stays
constexpr uint64_t kNoticeMicros = 6000000;  // and a notice
// As arcades do, the title shows for a while, then the records card for a
// few seconds, and again, for as long as the title is up.
constexpr uint64_t kTitleMicros = 10000000;
constexpr uint64_t kRecordsMicros = 6000000;

// Unlike recordsDirFor, this looks neither at --classic, --no-records nor at whether there is a
// window: a request to read the table needs a folder whatever the run would keep.
std::string recordsDirForReading(const Options& options) {
    return options.recordsDir.empty() ? defaultRecordsDir() : options.recordsDir;
}

// Reads the table for --scores, --verify and --watch, changing nothing:
// its sound records, and its lines that are not records.
bool loadTable(const Options& options, std::vector<Record>& table, std::vector<std::string>& problems, std::string& dir) {
    dir = recordsDirForReading(options);
    if (dir.empty()) {
        std::fprintf(stderr, "highway-borvale: no records folder: set HOME or XDG_DATA_HOME, or give --records DIR\n");
        return false;
    }
    std::string error;
    if (!RecordStore(dir).readTable(table, problems, error)) {
        hb::run::tell(error);
        return false;
    }
    return true;
}

// The lines of the table that are not records, said on standard error:
// the first few, and how many more.
void tellProblems(const std::vector<std::string>& problems) {
    constexpr size_t kShown = 5;
    for (size_t i = 0; i < problems.size() && i < kShown; ++i) hb::run::tell(problems[i]);
    if (problems.size() > kShown) std::fprintf(stderr, "highway-borvale: and %zu more lines that are not records\n", problems.size() - kShown);
}

// A record's replay, read with the bounded reader and parsed, as a
// session's data: it plays to the end of the record's game and no further.
// False with a message.
bool recordReplay(RecordStore& store, const Record& r, SessionData& data, std::string& error) {
    std::string text;
    // The optional must hold a value before parse writes through it. When this returns false, data
    // still holds that replay, empty or half read, so the caller must drop it.
    data.replay.emplace();
    data.recordedGame = RecordedGame{r.score, static_cast<uint8_t>(r.phase)};  // a table's phase is at most 255
    // The parse runs only when the read succeeded, so error comes from the step that failed.
    return store.readReplay(r, text, error) && replay::parse(text, store.storage().path(r.replay), *data.replay, error);
}

// The check of a run before it is kept or watched: the verification, with
// the cheat file of the current folder for a replay that does not say.
run::VerifyRequest verifyRequest(const Options& options, std::optional<RecordedGame> claim) {
    run::VerifyRequest request;
    request.budget = options.budget.value_or(run::kDefaultVerifyBudget);
    request.claim = claim;
    request.cheatFileBeside = run::regularFileInCurrentDir("Cheat.dat");
    return request;
}

// Verifies a record's replay: to the end of the record's game, until
// nothing more can happen in it, or to the budget. False with a message
// when its replay cannot be read or is not a replay.
bool replayRecord(run::Verifier& verifier, const Options& options, RecordStore& store, const Record& r, run::Verdict& verdict,
                  std::string& error) {
    std::string text;
    if (!store.readReplay(r, text, error)) return false;
    run::VerifyRequest request = verifyRequest(options, RecordedGame{r.score, static_cast<uint8_t>(r.phase)});
    request.name = store.storage().path(r.replay);
    verifier.begin(text, request);
    verifier.run(UINT64_MAX);
    verdict = verifier.verdict();
    if (verdict.status == run::VerifyStatus::NotAReplay || verdict.status == run::VerifyStatus::CannotRun) {
        error = verdict.why;
        return false;
    }
    return true;
}

// Whether the record's replay `name` in the records folder `dir` may be
// shared: a file of the folder, or a link that leads (every link on the
// way followed) to a file inside the folder. A link out of it (to a file
// elsewhere, to /proc) is not followed: what the table names is never a
// way to put another file into a public link. False with a message.
bool sharedFromTheFolder(const std::string& dir, const std::string& name, std::string& error) {
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path entry = fs::path(dir) / name;
    if (!fs::is_symlink(fs::symlink_status(entry, ec))) return true;
    const fs::path target = fs::canonical(entry, ec);
    if (ec) {
        error = entry.string() + ": the record's replay is a link that leads to no file";
        return false;
    }
    const fs::path folder = fs::canonical(dir, ec);
    const fs::path inside = ec ? fs::path() : target.lexically_relative(folder);
    if (inside.empty() || *inside.begin() == "..") {
        error = entry.string() + ": the record's replay is a link out of the records folder (to " + target.string() +
                "), which is not shared";
        return false;
    }
    return true;
}

}  // namespace

std::string recordsDirFor(const Options& options, bool windowed) {
    // --classic and --no-records win even over a folder given by hand. An empty string means that
    // no records are kept.
    if (options.classic || options.noRecords) return "";
    if (!options.recordsDir.empty()) return options.recordsDir;
    return windowed ? defaultRecordsDir() : "";
}

bool checkOutputs(const Options& options, std::string& error) {
    struct Kept {
        std::string path;
        std::string what;
    };
    std::vector<Kept> kept;
    // The records: those a game enters, or those --watch plays from.
    const std::string dir = options.watch ? recordsDirForReading(options)
                            : options.soakTicks ? ""
                                                : recordsDirFor(options, !options.headless);
    if (!dir.empty()) {
        RecordStore store(dir);
        kept.push_back({store.tablePath(), "the records table"});
        kept.push_back({store.storage().path(kRecordsLock), "the records' lock"});
        for (const std::string& name : store.keptAside()) kept.push_back({store.storage().path(name), "a records table kept aside"});
        std::vector<Record> table;
        std::vector<std::string> problems;
        std::string ignored;
        // A table that cannot be read is kept aside by the game: only its name counts.
        if (store.readTable(table, problems, ignored))
            for (size_t i = 0; i < table.size(); ++i)
                kept.push_back({store.storage().path(table[i].replay), "the replay of record " + std::to_string(i + 1)});
    }
    if (!options.headless && !options.classic) {
        if (const std::string settings = configFile(kSettingsFile); !settings.empty()) kept.push_back({settings, "the settings"});
        if (const std::string controls = controlsFilePath(); !controls.empty()) kept.push_back({controls, "the controls file"});
    }
    const std::pair<const char*, const std::string*> outputs[] = {
        {"--trace", &options.tracePath}, {"--screenshot", &options.screenshotPath}, {"--record", &options.recordPath}};
    for (const auto& [option, path] : outputs) {
        if (path->empty() || run::isDevice(*path)) continue;
        for (const Kept& k : kept) {
            if (!run::sameFile(*path, k.path)) continue;
            error = *path + ": " + option + " would overwrite " + k.what + " (" + k.path + ")";
            return false;
        }
    }
    return true;
}

int printScores(const Options& options) {
    std::vector<Record> table;
    std::vector<std::string> problems;
    std::string dir;
    if (!loadTable(options, table, problems, dir)) return 1;
    tellProblems(problems);
    if (table.empty()) {
        std::printf("No records yet in %s.\n", run::printable(dir).c_str());
        return 0;
    }
    // A replay's name in the table may hold any byte but '/': written out.
    const std::string text = formatTable(table);
    for (size_t at = 0; at < text.size();) {
        const size_t end = std::min(text.find('\n', at), text.size());
        std::printf("%s\n", run::printable(std::string_view(text).substr(at, end - at)).c_str());
        at = end + 1;
    }
    return 0;
}

int verifyRecords(const Options& options) {
    std::vector<Record> table;
    std::vector<std::string> problems;
    std::string dir;
    if (!loadTable(options, table, problems, dir)) return 1;
    RecordStore store(dir);
    run::Verifier verifier;
    int failures = 0;
    for (size_t i = 0; i < table.size(); ++i) {
        const Record& r = table[i];
        run::Verdict v;
        std::string error;
        std::printf("%2zu. %10u points  phase %3u: ", i + 1, r.score, r.phase);
        std::fflush(stdout);
        if (!replayRecord(verifier, options, store, r, v, error)) {
            std::printf("FAILS: %s\n", run::printable(error).c_str());
            ++failures;
        } else if (v.status == run::VerifyStatus::TooLong) {
            std::printf("FAILS: too long to verify: no end within %llu timer intervals (see --budget)\n",
                        static_cast<unsigned long long>(verifier.budget()));
            ++failures;
        } else if (!v.gameEnded) {
            std::printf("FAILS: no game ends in its replay\n");
            ++failures;
        } else if (v.status == run::VerifyStatus::NotTheClaim) {
            std::printf("FAILS: its replay ends with %u points in phase %u\n", v.score, v.phase);
            ++failures;
        } else if (v.cheatLife && !r.cheat) {
            std::printf("FAILS: the extra-life key gave a life in its game, and the record does not say so\n");
            ++failures;
        } else {
            std::printf("verified\n");
        }
    }
    // A line that is not a record fails too: the table does not hold.
    for (const std::string& p : problems) std::printf("FAILS: %s\n", run::printable(p).c_str());
    std::printf("%zu records, %d failing", table.size(), failures);
    if (problems.size() == 1) std::printf("; 1 line of the table is not a record");
    if (problems.size() > 1) std::printf("; %zu lines of the table are not records", problems.size());
    std::printf("\n");
    return failures == 0 && problems.empty() ? 0 : 1;
}

bool sentReplay(const Options& options, size_t place, const std::string& option, std::string& text) {
    std::vector<Record> table;
    std::vector<std::string> problems;
    std::string dir;
    if (!loadTable(options, table, problems, dir)) return false;
    if (place == 0 || place > table.size()) {
        std::fprintf(stderr, "highway-borvale: %s %zu: there are %zu records (see --scores)\n", option.c_str(), place, table.size());
        return false;
    }
    const Record& r = table[place - 1];
    const std::string prefix = option + " " + std::to_string(place) + ": ";
    std::string error;
    RecordStore store(dir);
    // What leaves the machine is a replay and nothing else: the record's
    // file, read as a record's replay is, must be a file of the records
    // folder and parse as a replay, whatever the table names.
    if (!sharedFromTheFolder(dir, r.replay, error) || !store.readReplay(r, text, error)) {
        hb::run::tell(prefix + error);
        return false;
    }
    if (replay::Replay parsed; !replay::parse(text, store.storage().path(r.replay), parsed, error)) {
        hb::run::tell(prefix + "the record's file is not a replay, and only a replay is shared (" + error + ")");
        return false;
    }
    return true;
}

int printShareLink(const Options& options) {
    std::string text;
    if (!sentReplay(options, options.share, "--share", text)) return 1;
    if (text.size() > run::kMaxSharedReplayBytes) {
        std::fprintf(stderr, "highway-borvale: --share %zu: the record's replay is %zu bytes, more than the %zu KiB a link holds\n", options.share,
                     text.size(), run::kMaxSharedReplayBytes / 1024);
        return 1;
    }
    std::printf("%s\n", run::shareLink(options.pageUrl, text).c_str());
    return 0;
}

bool watchedReplay(const Options& options, std::string& path, SessionData& data, std::string& error) {
    std::vector<Record> table;
    std::vector<std::string> problems;
    std::string dir;
    if (!loadTable(options, table, problems, dir)) {
        // loadTable has already printed the exact reason on standard error, so this message only
        // says what could not be done.
        error = "the records cannot be read";
        return false;
    }
    tellProblems(problems);
    if (options.watch == 0 || options.watch > table.size()) {
        error = "--watch " + std::to_string(options.watch) + ": there are " + std::to_string(table.size()) + " records (see --scores)";
        return false;
    }
    const Record& r = table[options.watch - 1];
    RecordStore store(dir);
    if (!recordReplay(store, r, data, error)) return false;
    // The path is filled in only on success.
    path = store.storage().path(r.replay);
    return true;
}

bool checkWatched(const Options& options, const SessionData& data, std::string& error) {
    replay::Replay fromFile;
    const replay::Replay* replay = data.replay ? &*data.replay : nullptr;
    if (replay == nullptr) {
        std::string ignored;
        if (options.replayPath.empty() || !replay::load(options.replayPath, fromFile, ignored)) return true;
        replay = &fromFile;
    }
    run::Verifier verifier;
    verifier.begin(*replay, verifyRequest(options, data.recordedGame));
    verifier.run(UINT64_MAX);
    const run::Verdict& v = verifier.verdict();
    if (v.status != run::VerifyStatus::TooLong) return true;
    error = "--watch: the run is too long to verify: it does not end within " + std::to_string(verifier.budget()) +
            " timer intervals (see --budget)";
    return false;
}

bool keepsRecords(const Options& options, PlayerStores stores) {
    return !options.classic && !watching(options) && stores.records != nullptr;
}

Players::Players(const Options& options, const components::FontFace* font, PlayerStores stores, run::Run& run, bool holdsEnd)
    : classic_(options.classic),
      watching_(watching(options)),
      assisted_(options.speed < 100),
      holdsEnd_(holdsEnd),
      speedPercent_(options.speed),
      overlay_(font),
      run_(run) {
    if (classic_) return;
    records_ = watching_ ? nullptr : stores.records;
    settingsStore_ = stores.settings;
    if (settingsStore_ != nullptr) settings_ = loadSettings(*settingsStore_);
    recordsChanged();
}

void Players::recordsChanged() {
    if (records_ == nullptr) return;
    std::vector<Record> table;
    std::string notice, error;
    const bool read = RecordStore(*records_).load(table, notice, error);
    if (!notice.empty()) hb::run::tell(notice);
    if (!read) {
        hb::run::tell(error);
        return;
    }
    hasBest_ = !table.empty();
    best_ = hasBest_ ? table.front().score : 0;
    ++tableVersion_;
    overlay_.setRecords(std::move(table));
}

void Players::happened(const run::Happening& end) {
    if (end.event != GameEvent::GameEnded || classic_ || records_ == nullptr) return;
    // A record is a player's game: none the autopilot played (a demo, or a
    // run of --autopilot; a demo ends before the player's first game), and
    // none of no points.
    if (run_.view().selfPlaying() || end.score == 0) return;
    Record r;
    r.score = end.score;
    r.phase = end.phase;
    r.assisted = assisted_;
    r.cheat = end.cheatUsed;
    size_t place = 0;
    std::string notice, error;
    RecordStore store(*records_);
    // The replay the run plays may be a record's own: it is never removed.
    store.keepFiles({run_.session().options().replayPath});
    // The record keeps its game's own replay, not the session's: small
    // however long the session went on before it.
    if (!store.add(r, run_.gameReplay(), place, notice, error)) {
        hb::run::tell("the record could not be kept: " + error);
        recordNotKept_ = true;
        // A game among the best says so, and why, where its place would be.
        if (place > 0) recordLost_ = store.failure();
        return;
    }
    if (!notice.empty()) hb::run::tell(notice);
    if (place > 0) {
        // Said over the game's end until the title comes back.
        recordPlace_ = place;
        recordScore_ = end.score;
        recordsChanged();
        if (kept_) kept_();
    }
}

void Players::setControls(const Controls& controls) {
    overlay_.setControls(controlLines(controls), firstKeyLabel(controls, Action::Pause), firstKeyLabel(controls, Action::Help));
}

void Players::notice(const std::string& text, uint64_t nowMicros) {
    notice_ = text;
    // A new notice replaces the one before it and starts its time afresh: given at 10 s, it shows
    // until just before 16 s.
    noticeUntil_ = nowMicros + kNoticeMicros;
}

bool Players::press(Action action, uint64_t nowMicros) {
    if (classic_) return false;
    if (action == Action::Mute) {
        settings_.muted = !settings_.muted;
        if (mute_) mute_(settings_.muted);
        muteSignUntil_ = nowMicros + kSignMicros;
        std::string error;
        if (settingsStore_ != nullptr && !saveSettings(*settingsStore_, settings_, error)) hb::run::tell(error);
        return true;
    }
    if (action == Action::Help) {
        // The controls card holds the run while it is up, as the pause card
        // does, and lets it go on as it was.
        controls_ = !controls_;
        run_.holdForCard(controls_);
        return true;
    }
    if (!watching_) return false;
    const run::View& view = run_.view();
    const int rate = view.playbackRate();
    switch (action) {
        case Action::Right: run_.setPlaybackRate(rate >= 4 ? 16 : 4); return true;
        case Action::Left: run_.setPlaybackRate(rate <= 4 ? 1 : 4); return true;
        case Action::Pause: run_.holdPlayback(!view.playbackHeld()); return true;
        default: return false;
    }
}

bool Players::endOfReplay() const { return !classic_ && watching_ && run_.view().playedOut(); }

OverlayState Players::stateAt(uint64_t nowMicros) const {
    OverlayState s;
    if (classic_) return s;
    const run::View& view = run_.view();
    s.paused = view.paused();
    s.controls = controls_;
    s.cheatKey = view.cheatKey();
    s.onTitle = view.onTitle();
    s.inGame = !s.onTitle && view.phase() > 0;
    s.phase = view.phase();
    s.opening = view.opening();
    s.muted = settings_.muted;
    s.muteSign = nowMicros < muteSignUntil_;
    s.hasBest = hasBest_;
    s.best = best_;
    s.records = s.onTitle && titleUp_ && hasBest_ && nowMicros >= titleSince_ &&
                (nowMicros - titleSince_) % (kTitleMicros + kRecordsMicros) >= kTitleMicros;
    s.recordsVersion = tableVersion_;
    s.watching = watching_;
    s.watchRate = view.playbackRate();
    s.watchHeld = view.playbackHeld();
    s.replayOver = endOfReplay();
    s.demo = view.selfPlaying() && view.live();
    s.speedPercent = speedPercent_;
    s.recordPlace = recordPlace_;
    s.recordScore = recordScore_;
    s.recordLost = recordLost_;
    if (!notice_.empty() && nowMicros < noticeUntil_) s.notice = notice_;
    return s;
}

void Players::follow(uint64_t nowMicros) {
    if (classic_) return;
    const bool onTitle = run_.view().onTitle();
    if (onTitle && !titleUp_) titleSince_ = nowMicros;
    titleUp_ = onTitle;
    if (onTitle) recordPlace_ = 0, recordLost_ = StoreFailure::None;
}

const components::TDirectDrawSurface& Players::frame(const components::TDirectDrawSurface& game, uint64_t nowMicros) {
    follow(nowMicros);
    // Remembered as the state on the screen, which changed compares with.
    shown_ = stateAt(nowMicros);
    return overlay_.compose(game, shown_);
}

const components::TDirectDrawSurface* Players::frameToShow(const run::View& view, uint64_t nowMicros) {
    // Before the game's first frame there is nothing to draw over (the
    // page may show a title of its own meanwhile).
    if (view.ticks() == 0 && !view.frameIsNew()) return nullptr;
    // With a new frame changed is skipped, and nothing is lost: frame follows the run itself.
    if (!view.frameIsNew() && !changed(nowMicros)) return nullptr;
    return &frame(view.frame(), nowMicros);
}

OverlayState Players::shows(uint64_t nowMicros) {
    // shown_ is left alone, so asking what is shown does not hide a change from the next frame.
    follow(nowMicros);
    return stateAt(nowMicros);
}

bool Players::changed(uint64_t nowMicros) {
    follow(nowMicros);
    // Frees the text once its time is over; stateAt already leaves it out from that moment.
    if (!notice_.empty() && nowMicros >= noticeUntil_) notice_.clear();
    // Stays true until frame stores the new state. When the mute sign's time runs out, for
    // example, the state differs from the one shown, and the next frame is drawn without the sign
    // even if the game's picture stood still.
    return !(stateAt(nowMicros) == shown_);
}

}  // namespace hb::front
