// The stop signals on Linux and other POSIX systems: SIGINT, SIGTERM,
// SIGHUP and SIGQUIT, caught with sigaction.
#include "run/Signals.h"

#include <csignal>
#include <cstdlib>

#include "run/OutputFile.h"

namespace hb::run {

namespace {

volatile std::sig_atomic_t gStopSignal = 0;
constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

extern "C" void onStopSignal(int signal) {
    if (gStopSignal == 0) {
        gStopSignal = signal;
        return;
    }
    // The second: at once, without the temporary files of unfinished outputs.
    OutputFile::removeAllPending();
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

}  // namespace

void catchStopSignals() {
    struct sigaction action {};
    action.sa_handler = onStopSignal;
    sigemptyset(&action.sa_mask);
    for (int s : kStopSignals) sigaction(s, &action, nullptr);
}

int stopSignal() { return gStopSignal; }

void endBySignal(int signal) {
    std::signal(signal, SIG_DFL);
    std::raise(signal);
    std::_Exit(128 + signal);
}

}  // namespace hb::run
