// Ctrl-C, kill, a closed terminal and Ctrl-\ (SIGINT, SIGTERM, SIGHUP,
// SIGQUIT): the first of them asks the run to stop at the end of the tick
// it is in, so that the program finishes its files (a recording that
// replays, a trace of whole lines, the screenshot) and then ends as the
// signal would have ended it. A second signal ends the program at once,
// leaving the files that were there before as they were. On Windows the
// stop signals are Ctrl-C, Ctrl-Break and a request to end (SIGINT,
// SIGBREAK, SIGTERM). SignalsPosix.cpp and SignalsWindows.cpp catch them.
#pragma once

namespace hb::run {

void catchStopSignals();
// The stop signal caught, or 0.
int stopSignal();
// Ends the program with the signal's own default action, so that the
// shell sees the usual status for it (130 for SIGINT, 143 for SIGTERM...).
[[noreturn]] void endBySignal(int signal);

}  // namespace hb::run
