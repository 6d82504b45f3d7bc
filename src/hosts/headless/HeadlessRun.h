// The headless host: no window, no sound device, no real keyboard or
// joystick. Its clock jumps straight to the next interval due, so the timer
// fires back to back, one interval per interval of the replay (or of
// --intervals), with a tick in it while the timer is enabled and the
// application active.
#pragma once

#include "run/Session.h"

namespace hb {

// Runs the game headless; returns the exit status: 1 when the run's files
// could not be finished or a game could not be kept in the records table
// (--records DIR).
int runHeadless(Session& session);

}  // namespace hb
