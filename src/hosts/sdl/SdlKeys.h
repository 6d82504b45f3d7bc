// Key codes: SDL's key events turned into the Windows virtual-key codes the
// form's key handler compares against.
#pragma once

#include <cstdint>

namespace hb::sdl {

// The virtual-key code of a key-down event, from its SDL key code and scan
// code; 0 for a key we have no code for. The keypad digits are told apart by
// their scan code, so they give 96-105 whatever the NumLock state.
uint16_t virtualKeyFor(int32_t sdlKeycode, int32_t sdlScancode);

}  // namespace hb::sdl
