/*
 * Translates one SDL key-down into a Windows virtual-key code by trying contiguous ranges first,
 * where an offset is enough, and then a switch for keys whose codes follow no common run. It keeps
 * no state, so calls may come in any order.
 */
#include "hosts/sdl/SdlKeys.h"

#include <SDL.h>

namespace hb::sdl {

uint16_t virtualKeyFor(int32_t sdlKeycode, int32_t sdlScancode) {
    // Tested before any key code, so a keypad digit's place decides: keypad 7 gives 97 + 6 = 103.
    if (sdlScancode >= SDL_SCANCODE_KP_1 && sdlScancode <= SDL_SCANCODE_KP_9)
        return static_cast<uint16_t>(97 + (sdlScancode - SDL_SCANCODE_KP_1));
    // SDL numbers keypad 0 after 9, while Windows puts it before 1, so it can't join the range.
    if (sdlScancode == SDL_SCANCODE_KP_0) return 96;
    if (sdlKeycode >= SDLK_KP_1 && sdlKeycode <= SDLK_KP_9) return static_cast<uint16_t>(97 + (sdlKeycode - SDLK_KP_1));
    if (sdlKeycode == SDLK_KP_0) return 96;
    // SDL's letter codes are lower case; unshifted, 'a' (97) would read as keypad 1.
    if (sdlKeycode >= SDLK_a && sdlKeycode <= SDLK_z) return static_cast<uint16_t>('A' + (sdlKeycode - SDLK_a));
    if (sdlKeycode >= SDLK_0 && sdlKeycode <= SDLK_9) return static_cast<uint16_t>('0' + (sdlKeycode - SDLK_0));
    // F1 to F12 are one run of codes on both sides.
    if (sdlKeycode >= SDLK_F1 && sdlKeycode <= SDLK_F12) return static_cast<uint16_t>(112 + (sdlKeycode - SDLK_F1));
    switch (sdlKeycode) {
        case SDLK_BACKSPACE: return 8;
        case SDLK_TAB: return 9;
        case SDLK_RETURN:
        case SDLK_KP_ENTER: return 13;
        // Left and right modifiers share one code, so the side is lost.
        case SDLK_LSHIFT:
        case SDLK_RSHIFT: return 16;
        case SDLK_LCTRL:
        case SDLK_RCTRL: return 17;
        case SDLK_LALT:
        case SDLK_RALT: return 18;
        case SDLK_PAUSE: return 19;
        case SDLK_CAPSLOCK: return 20;
        case SDLK_ESCAPE: return 27;
        case SDLK_SPACE: return 32;
        case SDLK_PAGEUP: return 33;
        case SDLK_PAGEDOWN: return 34;
        case SDLK_END: return 35;
        case SDLK_HOME: return 36;
        case SDLK_LEFT: return 37;
        case SDLK_UP: return 38;
        case SDLK_RIGHT: return 39;
        case SDLK_DOWN: return 40;
        case SDLK_INSERT: return 45;
        case SDLK_DELETE: return 46;
        case SDLK_KP_MULTIPLY: return 106;
        case SDLK_KP_PLUS: return 107;
        case SDLK_KP_MINUS: return 109;
        case SDLK_KP_PERIOD: return 110;
        case SDLK_KP_DIVIDE: return 111;
        // Callers treat 0 as no key and pass nothing on.
        default: return 0;
    }
}

}  // namespace hb::sdl
