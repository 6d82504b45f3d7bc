// The invariants a correct game keeps, checked after every tick of a soak
// run: slot kinds, positions and boxes, the walking character inside the
// play area, the time bar, image and wave indices, one hit at most with its
// sounds, and small steps of score, phase and lives within a game.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "components/DrawLog.h"
#include "state/Estado.h"

namespace hb::soak {

// The checks made after every tick. `before` is the state as the tick found
// it, `after` as it left it, `log` what the tick drew and played.
class Checker {
public:
    static constexpr size_t kKept = 10;

    void check(uint64_t tick, const TJogo& before, const TJogo& after, const components::TickLog& log);

    // A failure found outside the per-tick checks (an allocation, an
    // exception, a pause that did not stop the timer).
    void fail(uint64_t tick, const std::string& what);
    uint64_t failures() const { return failures_; }
    // The first few failures, "tick N: what".
    const std::vector<std::string>& firstFailures() const { return first_; }

private:
    // Only a failing check builds its message.
    template <typename F>
    void expect(bool ok, F&& what);

    void checkScreens(const TJogo& before, const TJogo& g);
    void checkSlots(const TJogo& g);
    void checkCharacter(const TJogo& g);
    void checkDraws(const components::TickLog& log);
    void checkHit(const TJogo& before, const TJogo& after, const components::TickLog& log);
    void checkProgress(const TJogo& before, const TJogo& after);

    uint64_t tick_ = 0;
    uint64_t failures_ = 0;
    std::vector<std::string> first_;
};

struct Result {
    uint64_t ticks = 0;
    uint64_t games = 0;
    unsigned deepestPhase = 0;
    uint64_t failures = 0;
    std::vector<std::string> firstFailures;
    bool filesFailed = false;  // the trace or screenshot could not be written
};

// "soak: T ticks, G games, deepest phase P, F invariant failures"
std::string summaryLine(const Result& r);

}  // namespace hb::soak
