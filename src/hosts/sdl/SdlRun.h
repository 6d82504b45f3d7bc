// The windowed game on SDL2: the borderless 800 x 600 window, the frame
// timer, the keyboard and joystick, and the sound device.
#pragma once

#include "run/Session.h"

#include <cstdint>

namespace hb::sdl {

// How the loop waits when the next tick is `microsLeft` away: for events,
// in whole milliseconds, while 2 ms or more remain, stopping at least a
// millisecond early; below that, one sleep of exactly what is left. One of
// the two is zero.
struct TickWait {
    int eventWaitMs;
    uint64_t sleepMicros;
};
TickWait tickWait(uint64_t microsLeft);

// The performance counter in microseconds.
uint64_t nowMicros();

// Runs the game in its window; returns the exit status.
int runWindowed(Session& session);

}  // namespace hb::sdl
