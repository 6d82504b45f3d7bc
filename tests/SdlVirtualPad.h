// The tests' joysticks and game pads, made of software through SDL's
// virtual joysticks: plugged in, moved and pulled out at will, to check the
// input device against without any hardware (and, because they need no
// window, without a display). The game itself never uses them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "hosts/sdl/SdlInput.h"

struct _SDL_Joystick;

namespace hb::sdl {

// Starts SDL's joystick and game-controller handling on their own; false
// with a reason.
bool startJoysticks(std::string& error);
void stopJoysticks();
// How many joysticks SDL sees.
int joystickCount();
// Hands every pending SDL event (plugging in, pulling out) to `input`.
void pumpEvents(SdlInput& input);
// The same, giving back the actions the pad's events stood for (padAction).
std::vector<front::Action> pumpPadActions(SdlInput& input);

class VirtualPad {
public:
    // The directions of a hat, as bits.
    enum Hat : uint8_t { HatCentred = 0, HatUp = 1, HatRight = 2, HatDown = 4, HatLeft = 8 };
    // The controls of a standard pad (see Standard), numbered as SDL numbers
    // a game controller's.
    enum StandardButton : int {
        ButtonA = 0,
        ButtonB = 1,
        ButtonX = 2,
        ButtonY = 3,
        ButtonBack = 4,
        ButtonGuide = 5,
        ButtonStart = 6,
        ButtonLeftStick = 7,
        ButtonRightStick = 8,
        ButtonLeftShoulder = 9,
        ButtonRightShoulder = 10,
        ButtonDpadUp = 11,
        ButtonDpadDown = 12,
        ButtonDpadLeft = 13,
        ButtonDpadRight = 14,
        StandardButtons = 15
    };
    enum StandardAxis : int {
        AxisLeftX = 0,
        AxisLeftY = 1,
        AxisRightX = 2,
        AxisRightY = 3,
        AxisTriggerLeft = 4,
        AxisTriggerRight = 5,
        StandardAxes = 6
    };
    struct Standard {};

    // Plugs in a plain joystick with that many axes, buttons and hats, one no
    // game-controller mapping knows.
    VirtualPad(int axes, int buttons, int hats);
    // Plugs in the same with a game-controller mapping for it in SDL's list
    // first, as the mapping database has for a known pad: `mapping` is what
    // follows the GUID and the name in a line of that database, e.g.
    // "a:b2,leftx:a1,lefty:a0,dpup:h0.1,". Every such pad is a model of its own.
    VirtualPad(int axes, int buttons, int hats, const std::string& mapping);
    // Plugs in a pad that describes itself as a game controller with every
    // standard control, which SDL maps on its own.
    explicit VirtualPad(Standard);
    ~VirtualPad();
    VirtualPad(const VirtualPad&) = delete;
    VirtualPad& operator=(const VirtualPad&) = delete;

    bool pluggedIn() const { return handle_ != nullptr; }
    // Why the pad could not be plugged in (empty when it is).
    const std::string& error() const { return error_; }
    void pullOut();
    // The new positions count from the next time SDL reads its joysticks
    // (pumpEvents does).
    void setAxis(int axis, int16_t value);
    void setButton(int button, bool down);
    void setHat(int hat, uint8_t directions);

private:
    void attach(int type, int axes, int buttons, int hats, const std::string& mapping);

    _SDL_Joystick* handle_ = nullptr;
    int32_t instance_ = -1;
    std::string error_;
};

}  // namespace hb::sdl
