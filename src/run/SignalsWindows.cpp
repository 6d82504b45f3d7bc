// The stop signals on Windows: Ctrl-C, Ctrl-Break and a request to end
// (SIGINT, SIGBREAK, SIGTERM). The C runtime puts a signal's action back to
// the default before it calls the handler, so the handler sets itself
// again for the next one.
#include "run/Signals.h"

#include <csignal>
#include <cstdlib>

#include "run/OutputFile.h"

namespace hb::run {

namespace {

volatile std::sig_atomic_t gStopSignal = 0;
constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGBREAK};

extern "C" void onStopSignal(int signal) {
    if (gStopSignal == 0) {
        gStopSignal = signal;
        std::signal(signal, onStopSignal);
        return;
    }
    // The second: at once, without the temporary files of unfinished outputs.
    OutputFile::removeAllPending();
    std::_Exit(128 + signal);
}

}  // namespace

void catchStopSignals() {
    for (int s : kStopSignals) std::signal(s, onStopSignal);
}

int stopSignal() { return gStopSignal; }

// Windows has no status that says "ended by a signal": the program ends
// with 128 + the signal's number, as a POSIX shell would report it.
void endBySignal(int signal) { std::_Exit(128 + signal); }

}  // namespace hb::run
