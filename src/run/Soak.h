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

// The allocation counter behind the check that nothing allocates after the
// first tick: while counting is on, every global operator new of the game
// executable adds one. Defined in Soak.cpp.
void countAllocations(bool on);
uint64_t allocations();

}  // namespace soak
}  // namespace hb
