// The soak run: the game played headless for a given number of ticks with
// random input (or by the autopilot), checking after every tick the
// invariants a correct game keeps (run/SoakChecker.h).
#pragma once

#include <cstdint>

#include "run/Session.h"
#include "run/SoakChecker.h"

namespace hb {

// Runs `--soak TICKS`; prints the summary line and returns the exit status.
int runSoak(Session& session);

namespace soak {

// Counts heap allocations while counting is on. The game does not count
// them itself; a test or benchmark that replaces the global operator new
// hands the soak one of these, and the soak then checks that nothing
// allocates after the first tick.
struct AllocationCounter {
    virtual ~AllocationCounter() = default;
    virtual void count(bool on) const = 0;
    virtual uint64_t total() const = 0;
};

// Plays the session's soak through the runner and checks every tick.
Result play(Session& session, const AllocationCounter* counter = nullptr);

}  // namespace soak
}  // namespace hb
