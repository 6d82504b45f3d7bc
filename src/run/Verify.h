// The one call that verifies a run: from a replay (a file's bytes, a shared
// link's, a record's) and a budget, what the run reaches, or why it does
// not count. `--verify`, `--watch` before it plays, and the page's check of
// a shared link all go through it.
//
// A verification plays the same rules, tick for tick, as any run of the
// replay, with nothing drawn, logged or played (RunSetup::quiet), and stops
// as soon as nothing more can happen in it (Runner::settled), when the
// claimed game ends (asked for the first game alone: when any game ends),
// when the replay ends, or when its intervals pass the budget. A stretch
// in which no tick can run (paused, without the focus) is counted against
// the budget at once, however long it is.
//
// Resumable, for a caller that runs it in slices (a page between frames):
//
//     Verifier v;
//     v.begin(bytes, request);
//     while (!v.run(100000)) showProgress(v.intervals(), v.budget());
//     const Verdict& verdict = v.verdict();
//
// A Verifier shares nothing that changes with any other (one per thread is
// fine): the built-in pictures and sounds, loaded once for the process, are
// shared read-only, and each verifier has its own font. After its first
// run it allocates nothing in a tick.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "run/Host.h"
#include "run/Listener.h"
#include "run/Replay.h"
#include "run/Session.h"

namespace hb::run {

// The default bound of one verification: 24 hours at the game's own speed,
// one timer interval every 15 ms, paused and unfocused intervals included.
inline constexpr uint64_t kDefaultVerifyBudget = uint64_t{24} * 3600 * 1000 / 15;

enum class VerifyStatus : uint8_t {
    Counts,       // a game ended (with a claim: the claimed one), without the extra-life key
    NotAReplay,   // the bytes are not a replay (`why` has the parser's reason)
    NoGameEnded,  // no game ends in it
    NotTheClaim,  // games end in it, but none with the claimed score and phase
    CheatLife,    // its game ended, but the extra-life key gave a life in it
    TooLong,      // its intervals pass the budget before it settles: too long to verify
    CannotRun,    // the pictures, sounds or font could not be loaded (`why` says)
};

// A few words for a status: "counts", "not a replay", "too long to verify"...
const char* statusText(VerifyStatus status);

// What a verification is asked.
struct VerifyRequest {
    uint64_t budget = kDefaultVerifyBudget;  // the most timer intervals it may take
    // A record's claim: its game is the first that ends with this score
    // and phase, and the run stops there.
    std::optional<RecordedGame> claim;
    // For a replay without "cheat on|off": whether a Cheat.dat lies beside it.
    bool cheatFileBeside = false;
    // What a parser's message calls the replay ("NAME:LINE: what").
    std::string name = "replay";
    // A run of the online table is one game: the first that the replay
    // plays to its end. The verification stops at that end and reports
    // that game (with a claim, it counts only when that game is the
    // claimed one); what the replay holds after it is not played.
    bool firstGame = false;
};

struct Verdict {
    VerifyStatus status = VerifyStatus::NotAReplay;
    std::string why;          // NotAReplay, CannotRun: the reason
    // The game it reaches: the claimed one, or the last that ended; when
    // none ended, the game in play as the run stopped (gameEnded false).
    bool gameEnded = false;
    uint32_t score = 0;
    uint8_t phase = 0;
    uint64_t endTick = 0;     // the tick in which that game ended
    bool cheatLife = false;   // the extra-life key gave a life in it
    // What the replay says: "cheat on|off" and "speed N".
    std::optional<bool> cheatFile;
    std::optional<int> speed;
    uint64_t intervals = 0;   // intervals counted (with those that ran no tick)
    uint64_t ticks = 0;       // ticks that ran
    bool counts() const { return status == VerifyStatus::Counts; }
};

class Run;

class Verifier {
public:
    Verifier();
    ~Verifier();
    Verifier(const Verifier&) = delete;
    Verifier& operator=(const Verifier&) = delete;

    // Starts verifying a replay's bytes, or a replay already read. A run in
    // progress is dropped.
    void begin(std::string_view bytes, const VerifyRequest& request = {});
    void begin(const replay::Replay& replay, const VerifyRequest& request = {});
    // Runs at most `maxIntervals` more intervals (a stretch passed at once
    // counts as many as it holds); true when the verification is finished.
    bool run(uint64_t maxIntervals);
    bool finished() const { return finished_; }
    // Progress: the intervals counted so far, and the budget.
    uint64_t intervals() const;
    uint64_t budget() const { return request_.budget; }
    // Once finished.
    const Verdict& verdict() const { return verdict_; }

    // For the tests' comparisons: a listener that hears every tick of the
    // run begun next (in the quiet run, the log it is shown is empty).
    void watchTicks(Listener* listener) { watcher_ = listener; }

private:
    class Games : public Listener {
    public:
        void happened(const Happening& h) override;
        std::optional<RecordedGame> claim;
        std::optional<Happening> claimed;  // the first game that ended with the claim
        std::optional<Happening> first;    // the first game that ended
        std::optional<Happening> last;     // the last game that ended
    };
    void start(std::optional<replay::Replay> parsed);
    void conclude(bool tooLong);

    Session session_;
    bool loaded_ = false;
    std::string loadError_;
    HeadlessHost host_;
    std::unique_ptr<Run> run_;
    Games games_;
    Listener* watcher_ = nullptr;
    VerifyRequest request_;
    Verdict verdict_;
    uint64_t now_ = 0;
    bool finished_ = true;
};

// Loads the built-in pictures and sounds that every verifier of the
// process shares, if they are not loaded yet (the first verifier does it
// otherwise); false with a message.
bool loadSharedAssets(std::string& error);

// A whole verification in one call.
Verdict verifyRun(std::string_view bytes, const VerifyRequest& request = {});

}  // namespace hb::run
