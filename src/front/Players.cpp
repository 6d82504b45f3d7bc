#include "front/Players.h"

#include <cstdio>
#include <filesystem>
#include <memory>

#include "run/Play.h"
#include "run/Session.h"
#include "run/ShareLink.h"

namespace hb::front {

namespace {

namespace fs = std::filesystem;

constexpr uint16_t kVkLeft = 37;
constexpr uint16_t kVkRight = 39;
constexpr uint64_t kSignMicros = 1500000;    // how long the mute sign stays
constexpr uint64_t kNoticeMicros = 6000000;  // and a notice

std::string recordsDirForReading(const Options& options) {
    return options.recordsDir.empty() ? defaultRecordsDir() : options.recordsDir;
}

bool loadTable(const Options& options, std::vector<Record>& table, std::string& dir) {
    dir = recordsDirForReading(options);
    if (dir.empty()) {
        std::fprintf(stderr, "highway-borvale: no records folder: set HOME or XDG_DATA_HOME, or give --records DIR\n");
        return false;
    }
    RecordStore store(dir);
    std::string notice, error;
    if (!store.load(table, notice, error)) {
        std::fprintf(stderr, "highway-borvale: %s\n", error.c_str());
        return false;
    }
    if (!notice.empty()) std::fprintf(stderr, "highway-borvale: %s\n", notice.c_str());
    return true;
}

// Hears the last game that ended in a run.
class LastGame : public run::Listener {
public:
    void happened(const run::Happening& h) override {
        if (h.event != GameEvent::GameEnded) return;
        last = h;
        ended = true;
    }
    run::Happening last;
    bool ended = false;
};

// Plays a record's replay headless, without setting a pixel; the last game
// that ended in it.
bool replayRecord(const std::string& path, run::Happening& last, std::string& error) {
    Options o;
    o.headless = true;
    o.replayPath = path;
    Session session;
    if (!session.prepare(o, error)) return false;
    LastGame game;
    run::RunSetup setup;
    setup.paint = false;
    if (!run::playHeadless(session, std::move(setup), {&game}, error)) return false;
    if (!game.ended) error = "no game ends in its replay";
    last = game.last;
    return game.ended;
}

}  // namespace

std::string recordsDirFor(const Options& options, bool windowed) {
    if (options.classic || options.noRecords) return "";
    if (!options.recordsDir.empty()) return options.recordsDir;
    return windowed ? defaultRecordsDir() : "";
}

int printScores(const Options& options) {
    std::vector<Record> table;
    std::string dir;
    if (!loadTable(options, table, dir)) return 1;
    if (table.empty()) {
        std::printf("No records yet in %s.\n", dir.c_str());
        return 0;
    }
    std::fputs(formatTable(table).c_str(), stdout);
    return 0;
}

int verifyRecords(const Options& options) {
    std::vector<Record> table;
    std::string dir;
    if (!loadTable(options, table, dir)) return 1;
    int failures = 0;
    for (size_t i = 0; i < table.size(); ++i) {
        const Record& r = table[i];
        run::Happening end;
        std::string error;
        std::printf("%2zu. %10u points  phase %3u: ", i + 1, r.score, r.phase);
        if (!replayRecord((fs::path(dir) / r.replay).string(), end, error)) {
            std::printf("FAILS: %s\n", error.c_str());
            ++failures;
        } else if (end.score != r.score || end.phase != r.phase) {
            std::printf("FAILS: its replay ends with %u points in phase %u\n", end.score, end.phase);
            ++failures;
        } else {
            std::printf("verified\n");
        }
    }
    std::printf("%zu records, %d failing\n", table.size(), failures);
    return failures == 0 ? 0 : 1;
}

int printShareLink(const Options& options) {
    std::vector<Record> table;
    std::string dir;
    if (!loadTable(options, table, dir)) return 1;
    if (options.share == 0 || options.share > table.size()) {
        std::fprintf(stderr, "highway-borvale: --share %zu: there are %zu records (see --scores)\n", options.share, table.size());
        return 1;
    }
    const Record& r = table[options.share - 1];
    std::string text, error;
    if (!RecordStore(dir).readReplay(r, text, error)) {
        std::fprintf(stderr, "highway-borvale: %s\n", error.c_str());
        return 1;
    }
    if (text.size() > run::kMaxSharedReplayBytes) {
        std::fprintf(stderr, "highway-borvale: --share %zu: the record's replay is %zu bytes, more than the %zu KiB a link holds\n", options.share,
                     text.size(), run::kMaxSharedReplayBytes / 1024);
        return 1;
    }
    std::printf("%s\n", run::shareLink(options.pageUrl, text).c_str());
    return 0;
}

bool watchedReplay(const Options& options, std::string& path, std::string& error) {
    std::vector<Record> table;
    std::string dir;
    if (!loadTable(options, table, dir)) {
        error = "the records cannot be read";
        return false;
    }
    if (options.watch == 0 || options.watch > table.size()) {
        error = "--watch " + std::to_string(options.watch) + ": there are " + std::to_string(table.size()) + " records (see --scores)";
        return false;
    }
    path = (fs::path(dir) / table[options.watch - 1].replay).string();
    return true;
}

Players::Players(const Options& options, const components::FontFace* font, bool windowed)
    : classic_(options.classic), watching_(watching(options)), assisted_(options.speed < 100), overlay_(font) {
    if (classic_) return;
    PlayerStores stores;
    if (const std::string dir = watching_ ? "" : recordsDirFor(options, windowed); !dir.empty()) {
        ownedRecords_ = recordsFolder(dir);
        stores.records = ownedRecords_.get();
    }
    // The settings are the window's (a headless run has no sound to mute).
    if (windowed) {
        ownedSettings_ = settingsFolder();
        stores.settings = ownedSettings_.get();
    }
    open(stores);
}

Players::Players(const Options& options, const components::FontFace* font, PlayerStores stores)
    : classic_(options.classic), watching_(watching(options)), assisted_(options.speed < 100), overlay_(font) {
    if (classic_) return;
    if (watching_) stores.records = nullptr;
    open(stores);
}

void Players::open(PlayerStores stores) {
    records_ = stores.records;
    settingsStore_ = stores.settings;
    if (settingsStore_ != nullptr) settings_ = loadSettings(*settingsStore_);
    recordsChanged();
}

void Players::recordsChanged() {
    if (records_ == nullptr) return;
    std::vector<Record> table;
    std::string notice, error;
    const bool read = RecordStore(*records_).load(table, notice, error);
    if (!notice.empty()) std::fprintf(stderr, "highway-borvale: %s\n", notice.c_str());
    if (!read) return;
    hasBest_ = !table.empty();
    best_ = hasBest_ ? table.front().score : 0;
}

void Players::attach(run::RunSetup& setup) {
    if (classic_ || records_ == nullptr) return;
    setup.keepReplay = true;
}

void Players::setRunner(run::Runner* runner) {
    runner_ = runner;
    if (runner_ != nullptr) runner_->listen(this);
}

void Players::happened(const run::Happening& end) {
    if (end.event != GameEvent::GameEnded || runner_ == nullptr || classic_ || records_ == nullptr) return;
    Record r;
    r.score = end.score;
    r.phase = end.phase;
    r.assisted = assisted_;
    r.cheat = end.cheatUsed;
    size_t place = 0;
    std::string notice, error;
    if (!RecordStore(*records_).add(r, runner_->recordedReplay(), place, notice, error)) {
        std::fprintf(stderr, "highway-borvale: the record could not be kept: %s\n", error.c_str());
        return;
    }
    if (!notice.empty()) std::fprintf(stderr, "highway-borvale: %s\n", notice.c_str());
    if (place > 0) {
        notice_ = place == 1 ? "NOVO RECORDE: " + std::to_string(end.score) + " pontos"
                             : std::to_string(place) + "o lugar na tabela: " + std::to_string(end.score) + " pontos";
        noticeUntil_ = 0;  // set at the next frame
        if (!hasBest_ || end.score > best_) best_ = end.score;
        hasBest_ = true;
        if (kept_) kept_();
    }
}

void Players::setControls(const Controls& controls) {
    if (controls == Controls::defaults()) return;  // the card's own lines say it best
    static constexpr const char* kWhat[kActionCount] = {"andar para cima", "andar para baixo", "andar para a esquerda",
                                                        "andar para a direita", "começar", "pausar / continuar", "sair",
                                                        "vida extra (trapaça)", "som ligado / desligado", "ver os controles"};
    std::vector<std::pair<std::string, std::string>> lines;
    for (Action a : allActions()) {
        std::string keys;
        for (const std::string& k : controls.keys(a)) keys += (keys.empty() ? "" : ", ") + k;
        lines.emplace_back(keys.empty() ? "-" : keys, kWhat[static_cast<size_t>(a)]);
    }
    overlay_.setControls(std::move(lines));
}

void Players::notice(const std::string& text, uint64_t nowMicros) {
    notice_ = text;
    noticeUntil_ = nowMicros + kNoticeMicros;
}

void Players::act(Action action, uint64_t nowMicros) {
    if (classic_) return;
    if (action == Action::Mute) {
        settings_.muted = !settings_.muted;
        if (mute_) mute_(settings_.muted);
        muteSignUntil_ = nowMicros + kSignMicros;
        std::string error;
        if (settingsStore_ != nullptr && !saveSettings(*settingsStore_, settings_, error)) std::fprintf(stderr, "highway-borvale: %s\n", error.c_str());
    } else if (action == Action::Help) {
        controls_ = !controls_;
    }
}

bool Players::keyDown(uint16_t vk) {
    if (classic_ || runner_ == nullptr) return false;

    if (watching_) {
        const int rate = runner_->playbackRate();
        if (vk == kVkRight) {
            runner_->setPlaybackRate(rate >= 4 ? 16 : 4);
            return true;
        }
        if (vk == kVkLeft) {
            runner_->setPlaybackRate(rate <= 4 ? 1 : 4);
            return true;
        }
        if (vk == 80) {
            runner_->holdPlayback(!runner_->playbackHeld());
            return true;
        }
    }
    return false;
}

OverlayState Players::stateAt(uint64_t nowMicros) const {
    OverlayState s;
    if (classic_ || runner_ == nullptr) return s;
    const run::View& view = runner_->view();
    s.paused = view.paused();
    s.controls = controls_;
    s.muted = settings_.muted;
    s.muteSign = nowMicros < muteSignUntil_;
    s.onTitle = view.onTitle();
    s.hasBest = hasBest_;
    s.best = best_;
    s.watching = watching_;
    s.watchRate = view.playbackRate();
    s.watchHeld = view.playbackHeld();
    if (!notice_.empty() && (noticeUntil_ == 0 || nowMicros < noticeUntil_)) s.notice = notice_;
    return s;
}

const components::TDirectDrawSurface& Players::frame(const components::TDirectDrawSurface& game, uint64_t nowMicros) {
    if (!notice_.empty() && noticeUntil_ == 0) noticeUntil_ = nowMicros + kNoticeMicros;
    shown_ = stateAt(nowMicros);
    return overlay_.compose(game, shown_);
}

const components::TDirectDrawSurface* Players::frameToShow(const run::View& view, uint64_t nowMicros) {
    // Before the game's first frame there is nothing to draw over (the
    // page may show a title of its own meanwhile).
    if (view.ticks() == 0 && !view.frameIsNew()) return nullptr;
    if (!view.frameIsNew() && !changed(nowMicros)) return nullptr;
    return &frame(view.frame(), nowMicros);
}

bool Players::changed(uint64_t nowMicros) {
    if (!notice_.empty() && noticeUntil_ != 0 && nowMicros >= noticeUntil_) notice_.clear();
    return !(stateAt(nowMicros) == shown_);
}

}  // namespace hb::front
