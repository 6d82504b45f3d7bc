// A joystick made of software, through SDL's virtual joysticks: plugged in,
// moved and pulled out at will, to check the input device against without
// any hardware (and, because it needs no window, without a display).
#pragma once

#include <cstdint>
#include <string>

#include "platform/sdl/SdlInput.h"

struct _SDL_Joystick;

namespace hb::sdl {

// Starts SDL's joystick handling on its own; false with a reason.
bool startJoysticks(std::string& error);
void stopJoysticks();
// How many joysticks SDL sees.
int joystickCount();
// Hands every pending SDL event (plugging in, pulling out) to `input`.
void pumpEvents(SdlInput& input);

class VirtualPad {
public:
    // The directions of a hat, as bits.
    enum Hat : uint8_t { HatCentred = 0, HatUp = 1, HatRight = 2, HatDown = 4, HatLeft = 8 };

    // Plugs in a pad with that many axes, buttons and hats.
    VirtualPad(int axes, int buttons, int hats);
    ~VirtualPad();
    VirtualPad(const VirtualPad&) = delete;
    VirtualPad& operator=(const VirtualPad&) = delete;

    bool pluggedIn() const { return handle_ != nullptr; }
    void pullOut();
    // The new positions count from the next time SDL reads its joysticks
    // (pumpEvents does).
    void setAxis(int axis, int16_t value);
    void setButton(int button, bool down);
    void setHat(int hat, uint8_t directions);

private:
    _SDL_Joystick* handle_ = nullptr;
    int32_t instance_ = -1;
};

}  // namespace hb::sdl
