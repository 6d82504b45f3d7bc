// The one loop that runs a session, for every host: run::play to the end
// (the window, the headless run, the soak, the page's replays, the tests),
// or run::step, one turn of it, for a host whose own loop calls (the
// browser's animation frames); and holdEnd, the loop's last turns while the
// players' layer keeps a watched replay's end up. Private to the run floor:
// the assemblies (run/Run.h, front/Assembly.h) call it for the hosts.
#pragma once

#include "run/Host.h"
#include "run/Listener.h"
#include "run/Runner.h"
#include "run/Run.h"

namespace hb::run {

// One turn: the host's events, the intervals due by its clock, the frame.
void step(Runner& runner);
// Turns and waits until the run ends (a replay's end, Esc, a closed window).
void play(Runner& runner);
// After the run ended and its files were written: while its layer holds the
// end up, the last frame stays shown (with what the layer draws over it)
// until an action, a closed window or a stop signal.
void holdEnd(Runner& runner);

}  // namespace hb::run
