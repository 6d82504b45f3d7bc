// The soak run: the game played headless for a given number of ticks with
// random input (or by the autopilot), checking after every tick the
// invariants a correct game keeps.
#pragma once

#include "platform/Session.h"

namespace hb {

// Runs `--soak TICKS`; prints the summary line and returns the exit status.
int runSoak(Session& session);

}  // namespace hb
