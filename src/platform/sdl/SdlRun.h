// The windowed game on SDL2: the borderless 800 x 600 window, the frame
// timer, the keyboard and joystick, and the sound device.
#pragma once

#include "platform/Session.h"

namespace hb::sdl {

// Runs the game in its window; returns the exit status.
int runWindowed(Session& session);

}  // namespace hb::sdl
