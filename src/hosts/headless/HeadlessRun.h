// The headless backend: no window, no sound device, no real keyboard or
// joystick. The timer fires back to back, one tick per interval of the
// replay (or of --intervals) while it is enabled and the application active.
#pragma once

#include "run/Session.h"

namespace hb {

// Runs the game headless; returns the exit status.
int runHeadless(Session& session);

}  // namespace hb
