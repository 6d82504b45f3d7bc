/*
 * Drives a software joystick through SDL so that input can be exercised without hardware. The
 * joystick subsystem must be started before a pad is built. A pad's setters change its virtual
 * state, and pumpEvents then lets SDL update and passes the resulting events to SdlInput.
 */
#include "platform/sdl/SdlVirtualPad.h"

#include <SDL.h>

namespace hb::sdl {

// Hat bits go to SDL unconverted, so the values must match.
static_assert(VirtualPad::HatUp == SDL_HAT_UP && VirtualPad::HatRight == SDL_HAT_RIGHT && VirtualPad::HatDown == SDL_HAT_DOWN &&
              VirtualPad::HatLeft == SDL_HAT_LEFT);

bool startJoysticks(std::string& error) {
    if (SDL_InitSubSystem(SDL_INIT_JOYSTICK) != 0) {
        error = SDL_GetError();
        return false;
    }
    return true;
}

void stopJoysticks() { SDL_QuitSubSystem(SDL_INIT_JOYSTICK); }

int joystickCount() { return SDL_NumJoysticks(); }

void pumpEvents(SdlInput& input) {
    SDL_PumpEvents();
    SDL_Event e;
    while (SDL_PollEvent(&e) != 0) input.handleEvent(e);
}

VirtualPad::VirtualPad(int axes, int buttons, int hats) {
    SDL_VirtualJoystickDesc desc{};
    desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
    desc.naxes = static_cast<Uint16>(axes);
    desc.nbuttons = static_cast<Uint16>(buttons);
    desc.nhats = static_cast<Uint16>(hats);
    desc.name = "Virtual pad";
    const int index = SDL_JoystickAttachVirtualEx(&desc);
    // A failed attach leaves handle_ null, which turns the setters and pullOut into no-ops.
    if (index < 0) return;
    instance_ = SDL_JoystickGetDeviceInstanceID(index);
    handle_ = SDL_JoystickOpen(index);
}

VirtualPad::~VirtualPad() { pullOut(); }

void VirtualPad::pullOut() {
    if (handle_ == nullptr) return;
    // Device indices shift as joysticks come and go, so the pad is found again by its instance ID.
    for (int i = 0; i < SDL_NumJoysticks(); ++i) {
        if (SDL_JoystickGetDeviceInstanceID(i) == instance_) {
            SDL_JoystickDetachVirtual(i);
            break;
        }
    }
    SDL_JoystickClose(handle_);
    // Clearing the handle lets the destructor follow an explicit pullOut without closing twice.
    handle_ = nullptr;
}

void VirtualPad::setAxis(int axis, int16_t value) {
    if (handle_ != nullptr) SDL_JoystickSetVirtualAxis(handle_, axis, value);
}

void VirtualPad::setButton(int button, bool down) {
    if (handle_ != nullptr) SDL_JoystickSetVirtualButton(handle_, button, down ? 1 : 0);
}

void VirtualPad::setHat(int hat, uint8_t directions) {
    if (handle_ != nullptr) SDL_JoystickSetVirtualHat(handle_, hat, directions);
}

}  // namespace hb::sdl
