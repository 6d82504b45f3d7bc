#include "run/Verify.h"

#include <cstring>
#include <utility>

#include "assets/AssetStore.h"
#include "run/Run.h"
#include "run/Runner.h"

namespace hb::run {

const char* statusText(VerifyStatus status) {
    switch (status) {
        case VerifyStatus::Counts: return "counts";
        case VerifyStatus::NotAReplay: return "not a replay";
        case VerifyStatus::NoGameEnded: return "no game ends in it";
        case VerifyStatus::NotTheClaim: return "no game ends with its score and phase";
        case VerifyStatus::CheatLife: return "the extra-life key gave a life in its game";
        case VerifyStatus::TooLong: return "too long to verify";
        case VerifyStatus::CannotRun: return "it cannot run";
    }
    return "?";
}

void Verifier::Games::happened(const Happening& h) {
    if (h.event != GameEvent::GameEnded) return;
    last = h;
    if (!first) first = h;
    if (claim && !claimed && h.score == claim->score && h.phase == claim->phase) claimed = h;
}

namespace {

// The built-in pictures and sounds, loaded once for the process and shared
// read-only by every verifier (what the rules need of them: each picture's
// size, how many sounds there are). Null with a message when they cannot
// be loaded.
const AssetSet* builtInAssets(std::string& error) {
    struct Loaded {
        AssetSet set;
        std::string error;
        bool ok = false;
        Loaded() { ok = assets::loadEmbeddedAssets(set, error); }
    };
    static const Loaded* const loaded = new Loaded;  // kept to the process's end
    error = loaded->error;
    return loaded->ok ? &loaded->set : nullptr;
}

}  // namespace

Verifier::Verifier() {
    // The pictures, sounds and font the game's rules need (a picture's size,
    // a text's width): the font is this verifier's own (its glyphs are
    // rendered as they are first asked for), the pictures and sounds the
    // process's.
    Options options;
    options.headless = true;
    options.noSound = true;
    SessionData data;
    data.sharedAssets = builtInAssets(loadError_);
    loaded_ = data.sharedAssets != nullptr && session_.prepare(options, std::move(data), loadError_);
}

Verifier::~Verifier() = default;

uint64_t Verifier::intervals() const { return run_ ? runnerOf(*run_).intervals() : verdict_.intervals; }

void Verifier::begin(std::string_view bytes, const VerifyRequest& request) {
    request_ = request;
    replay::Replay parsed;
    std::string error;
    if (!replay::parse(bytes, request_.name, parsed, error)) {
        run_.reset();
        verdict_ = Verdict{};
        verdict_.status = VerifyStatus::NotAReplay;
        verdict_.why = std::move(error);
        finished_ = true;
        return;
    }
    start(std::move(parsed));
}

void Verifier::begin(const replay::Replay& replay, const VerifyRequest& request) {
    request_ = request;
    start(replay);
}

void Verifier::start(std::optional<replay::Replay> parsed) {
    run_.reset();
    verdict_ = Verdict{};
    verdict_.cheatFile = parsed->cheat;
    verdict_.speed = parsed->speed;
    finished_ = false;
    if (!loaded_) {
        verdict_.status = VerifyStatus::CannotRun;
        verdict_.why = loadError_;
        finished_ = true;
        return;
    }
    games_ = Games{};
    games_.claim = request_.claim;
    SessionData data;
    data.replay = std::move(parsed);
    data.recordedGame = request_.claim;
    session_.playNext(std::move(data));
    RunSetup setup;
    setup.quiet = true;
    setup.paint = false;
    // A replay that says "cheat on|off" plays as it says (the runner sees
    // to it); one that does not, as the caller finds the folder.
    const bool beside = request_.cheatFileBeside;
    setup.fileSearch = [beside](const char* name) { return beside && std::strcmp(name, "Cheat.dat") == 0; };
    run_ = std::make_unique<Run>(session_, host_, std::move(setup));
    run_->listen(&games_);
    if (watcher_ != nullptr) run_->listen(watcher_);
    run_->start();
    now_ = 0;
}

bool Verifier::run(uint64_t maxIntervals) {
    if (finished_) return true;
    Runner& r = runnerOf(*run_);
    const uint64_t budget = request_.budget;
    for (uint64_t done = 0; done < maxIntervals;) {
        // The claimed game ended (or, for the first game alone, any game),
        // the replay ended, or nothing more can happen in it.
        if (r.ended() || r.settled() || (request_.firstGame && games_.first)) {
            conclude(false);
            return true;
        }
        if (r.intervals() >= budget) {
            conclude(true);
            return true;
        }
        // Where no tick can run until the next event, the intervals up to
        // it pass at once.
        if (const uint64_t passed = r.passIdle(); passed > 0) {
            done = passed > maxIntervals - done ? maxIntervals : done + passed;
            if (r.intervals() > budget) {
                conclude(true);
                return true;
            }
            continue;
        }
        r.advance(now_);
        if (const std::optional<uint64_t> due = r.nextDue()) now_ = *due;
        ++done;
    }
    return false;
}

void Verifier::conclude(bool tooLong) {
    Runner& r = runnerOf(*run_);
    verdict_.intervals = r.intervals();
    verdict_.ticks = r.ticks();
    // The game it reaches: the first to end when that is the run; the
    // claimed one; or the last that ended.
    const bool claimMet = request_.claim && games_.claimed && (!request_.firstGame || games_.claimed->tick == games_.first->tick);
    const std::optional<Happening>& game = request_.firstGame ? games_.first : claimMet ? games_.claimed : games_.last;
    if (game) {
        verdict_.gameEnded = true;
        verdict_.score = game->score;
        verdict_.phase = game->phase;
        verdict_.endTick = game->tick;
        verdict_.cheatLife = game->cheatUsed;
    } else {
        verdict_.score = r.form().g.pontos;
        verdict_.phase = r.form().g.fase;
    }
    if (tooLong) verdict_.status = VerifyStatus::TooLong;
    else if (!game) verdict_.status = VerifyStatus::NoGameEnded;
    else if (request_.claim && !claimMet) verdict_.status = VerifyStatus::NotTheClaim;
    else if (game->cheatUsed) verdict_.status = VerifyStatus::CheatLife;
    else verdict_.status = VerifyStatus::Counts;
    finished_ = true;
}

bool loadSharedAssets(std::string& error) { return builtInAssets(error) != nullptr; }

Verdict verifyRun(std::string_view bytes, const VerifyRequest& request) {
    Verifier verifier;
    verifier.begin(bytes, request);
    verifier.run(UINT64_MAX);
    return verifier.verdict();
}

}  // namespace hb::run
