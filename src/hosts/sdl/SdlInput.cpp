#include "hosts/sdl/SdlInput.h"

#include <SDL.h>


namespace hb::sdl {

using components::TDXInputState;
using components::TDXInputStates;

// Fixed keys that count as held besides those from the controls; a nullptr fills an unused place
// and is skipped by the constructor.
const std::vector<KeyBinding>& keyBindings() {
    static const std::vector<KeyBinding> kBindings{
        {components::isButton2, {"X", "Return", nullptr}},
        {components::isButton9, {"F2", nullptr, nullptr}},
    };
    return kBindings;
}

int scancodeForLabel(const char* label) {
    // The key with that label, then where the layout puts it; a name SDL
    // only knows as a scan code is taken as one.
    const SDL_Keycode key = SDL_GetKeyFromName(label);
    // A key code follows the layout, a scan code names the place on the board: on a French layout
    // "A" gives the place where a US board has Q.
    SDL_Scancode scan = key != SDLK_UNKNOWN ? SDL_GetScancodeFromKey(key) : SDL_SCANCODE_UNKNOWN;
    if (scan == SDL_SCANCODE_UNKNOWN) scan = SDL_GetScancodeFromName(label);
    return scan;
}

bool knowsKeyName(const std::string& sdlName) { return scancodeForLabel(sdlName.c_str()) != SDL_SCANCODE_UNKNOWN; }

front::ControlsFile readControls(const std::string& path) { return front::readControlsFile(path, knowsKeyName); }

SdlInput::SdlInput(const front::Controls& controls) {
    for (const front::Action a : front::allActions()) {
        const std::optional<TDXInputState> state = front::heldState(a);
        for (const std::string& name : controls.keys(a)) {
            const int scan = scancodeForLabel(front::sdlKeyName(name).c_str());
            if (scan == SDL_SCANCODE_UNKNOWN) continue;
            // A key with no held state goes into actions_ alone, so this loop never makes a
            // one-off command show up in the snapshot.
            actions_.push_back({scan, a});
            if (state) scans_.push_back({scan, *state});
        }
    }
    for (const KeyBinding& b : keyBindings()) {
        for (const char* label : b.labels) {
            if (label == nullptr) continue;
            const int scan = scancodeForLabel(label);
            if (scan != SDL_SCANCODE_UNKNOWN) scans_.push_back({scan, b.state});
        }
    }
}

SdlInput::~SdlInput() { closeDevice(); }

std::optional<front::Action> SdlInput::actionForScancode(int32_t sdlScancode) const {
    for (const ScanAction& b : actions_)
        if (b.scancode == sdlScancode) return b.action;
    return std::nullopt;
}

std::optional<front::Action> SdlInput::actionFor(const SDL_Keysym& key) const { return actionForScancode(key.scancode); }

namespace {

using front::PadButton;

// A game controller's buttons for the pad's controls, and the left stick's
// direction (axis, sign) for those that are directions.
struct ControllerPlace {
    PadButton pad;
    SDL_GameControllerButton button;
    SDL_GameControllerAxis axis;
    int sign;
};

constexpr ControllerPlace kControllerPlaces[] = {
    {PadButton::Up, SDL_CONTROLLER_BUTTON_DPAD_UP, SDL_CONTROLLER_AXIS_LEFTY, -1},
    {PadButton::Down, SDL_CONTROLLER_BUTTON_DPAD_DOWN, SDL_CONTROLLER_AXIS_LEFTY, 1},
    {PadButton::Left, SDL_CONTROLLER_BUTTON_DPAD_LEFT, SDL_CONTROLLER_AXIS_LEFTX, -1},
    {PadButton::Right, SDL_CONTROLLER_BUTTON_DPAD_RIGHT, SDL_CONTROLLER_AXIS_LEFTX, 1},
    // The south face button, wherever the pad's maker put it.
    {PadButton::South, SDL_CONTROLLER_BUTTON_A, SDL_CONTROLLER_AXIS_INVALID, 0},
    {PadButton::Start, SDL_CONTROLLER_BUTTON_START, SDL_CONTROLLER_AXIS_INVALID, 0},
    {PadButton::Back, SDL_CONTROLLER_BUTTON_BACK, SDL_CONTROLLER_AXIS_INVALID, 0},
};

const ControllerPlace& placeOf(PadButton b) {
    for (const ControllerPlace& p : kControllerPlaces)
        if (p.pad == b) return p;
    return kControllerPlaces[0];  // every PadButton is listed above
}

// A stick position past the dead zone on the side of `sign`.
bool pushed(int value, int sign) { return sign < 0 ? value < -kStickDeadZone : sign > 0 && value > kStickDeadZone; }

}  // namespace

std::optional<front::Action> SdlInput::padAction(const SDL_Event& event) const {
    if (!focused_ || controller_ == nullptr || event.type != SDL_CONTROLLERBUTTONDOWN) return std::nullopt;
    if (event.cbutton.which != SDL_JoystickInstanceID(joystick_)) return std::nullopt;
    for (const ControllerPlace& p : kControllerPlaces) {
        // Back quits only once held (quitHeld).
        if (p.button != event.cbutton.button || p.pad == PadButton::Back) continue;
        return front::padAction(p.pad);
    }
    return std::nullopt;
}

bool SdlInput::quitHeld(uint64_t nowMs) {
    const std::optional<PadButton> quit = front::padButton(front::Action::Quit);
    const bool down = focused_ && controller_ != nullptr && quit && SDL_JoystickGetAttached(joystick_) && controllerDown(*quit);
    if (!down) {
        backSince_.reset();
        quitReported_ = false;
        return false;
    }
    if (!backSince_) backSince_ = nowMs;
    // A clock that went back counts as no time held.
    if (quitReported_ || nowMs < *backSince_ || nowMs - *backSince_ < kPadQuitHoldMs) return false;
    quitReported_ = true;
    return true;
}

namespace {

bool controllersStarted() { return SDL_WasInit(SDL_INIT_GAMECONTROLLER) != 0; }

}  // namespace

// Expects nothing to be open. For a mapped pad both pointers are set and joystick_ belongs to
// controller_; for a plain joystick controller_ stays null, which is how the other methods tell
// the two apart.
bool SdlInput::openDevice(int deviceIndex) {
    if (controllersStarted() && SDL_IsGameController(deviceIndex)) {
        controller_ = SDL_GameControllerOpen(deviceIndex);
        if (controller_ != nullptr) {
            joystick_ = SDL_GameControllerGetJoystick(controller_);
            return true;
        }
    }
    // No mapping (or the controller would not open): the plain joystick.
    joystick_ = SDL_JoystickOpen(deviceIndex);
    return joystick_ != nullptr;
}

void SdlInput::closeDevice() {
    // A controller closes its own joystick.
    if (controller_ != nullptr) {
        SDL_GameControllerClose(controller_);
    } else if (joystick_ != nullptr) {
        SDL_JoystickClose(joystick_);
    }
    controller_ = nullptr;
    joystick_ = nullptr;
    // A hold begun on this pad must not count toward quitting on the next one.
    backSince_.reset();
    quitReported_ = false;
}

void SdlInput::openJoystick() {
    // An open device is left in place, so a caller that wants a better one has to call closeDevice
    // first.
    if (joystick_ != nullptr || SDL_WasInit(SDL_INIT_JOYSTICK) == 0) return;
    const int count = SDL_NumJoysticks();
    if (controllersStarted()) {
        // Two passes, so that a game controller at index 1 is preferred to a plain joystick at
        // index 0.
        for (int i = 0; i < count; ++i) {
            if (SDL_IsGameController(i) && openDevice(i)) return;
        }
    }
    for (int i = 0; i < count; ++i) {
        if (openDevice(i)) return;
    }
}

void SdlInput::handleEvent(const SDL_Event& event) {
    switch (event.type) {
        // The device numbers in these events may be out of date by the time
        // they are handled (another pad pulled out in between): the list is
        // looked through again instead, game controllers first.
        case SDL_CONTROLLERDEVICEADDED:
            // A game controller takes over from a plain joystick; one already
            // in use stays.
            if (controller_ == nullptr) {
                // If the new controller cannot be opened after all, the search may settle on the
                // plain joystick again.
                closeDevice();
                openJoystick();
            }
            break;
        case SDL_JOYDEVICEADDED:
            if (joystick_ == nullptr) openJoystick();
            break;
        case SDL_JOYDEVICEREMOVED:
        case SDL_CONTROLLERDEVICEREMOVED: {
            // Both come for a controller: the first closes it.
            const int32_t gone = event.type == SDL_JOYDEVICEREMOVED ? event.jdevice.which : event.cdevice.which;
            // After the first of the two events joystick_ is null or another device with its own
            // instance id, so the second finds no match and does not close the replacement.
            if (joystick_ != nullptr && SDL_JoystickInstanceID(joystick_) == gone) {
                closeDevice();
                // Another one still plugged in takes its place.
                openJoystick();
            }
            break;
        }
        default: break;
    }
}

TDXInputStates SdlInput::statesFromKeys(const uint8_t* keys, int count) const {
    TDXInputStates s;
    for (const ScanBinding& b : scans_) {
        // The array is indexed by scan code; a code at or past `count` is taken as not held.
        if (b.scancode < count && keys[b.scancode] != 0) s.add(b.state);
    }
    return s;
}

bool SdlInput::controllerDown(PadButton b) const {
    const ControllerPlace& p = placeOf(b);
    if (SDL_GameControllerGetButton(controller_, p.button) != 0) return true;
    return p.axis != SDL_CONTROLLER_AXIS_INVALID && pushed(SDL_GameControllerGetAxis(controller_, p.axis), p.sign);
}

bool SdlInput::joystickDown(PadButton b) const {
    const int axes = SDL_JoystickNumAxes(joystick_);
    const auto axis = [&](int n, int sign) { return axes > n && pushed(SDL_JoystickGetAxis(joystick_, n), sign); };
    Uint8 hats = 0;
    for (int h = 0; h < SDL_JoystickNumHats(joystick_); ++h) hats |= SDL_JoystickGetHat(joystick_, h);
    switch (b) {
        case PadButton::Up: return axis(1, -1) || (hats & SDL_HAT_UP) != 0;
        case PadButton::Down: return axis(1, 1) || (hats & SDL_HAT_DOWN) != 0;
        case PadButton::Left: return axis(0, -1) || (hats & SDL_HAT_LEFT) != 0;
        case PadButton::Right: return axis(0, 1) || (hats & SDL_HAT_RIGHT) != 0;
        case PadButton::South: return SDL_JoystickNumButtons(joystick_) > 0 && SDL_JoystickGetButton(joystick_, 0) != 0;
        // A plain joystick's buttons have no known places beyond the first.
        case PadButton::Start:
        case PadButton::Back: return false;
    }
    return false;
}

TDXInputStates SdlInput::statesFromJoystick() const {
    // A joystick pulled out but not yet closed shows nothing.
    if (joystick_ == nullptr || !SDL_JoystickGetAttached(joystick_)) return {};
    uint32_t held = 0;
    for (int i = 0; i < front::kPadButtonCount; ++i) {
        const auto b = static_cast<PadButton>(i);
        if (controller_ != nullptr ? controllerDown(b) : joystickDown(b)) held |= front::padBit(b);
    }
    return front::padStates(held);
}

void SdlInput::snapshot() {
    if (!focused_) {
        // Clearing keeps a key that was down when the focus went from staying held.
        held_ = {};
        return;
    }
    int count = 0;
    // SDL owns this array and brings it up to date as events are pumped, so the snapshot is only
    // as fresh as the last pump.
    const Uint8* keys = SDL_GetKeyboardState(&count);
    TDXInputStates s = statesFromKeys(keys, count);
    // A state held on either device is held: letting go of the key changes nothing while the pad
    // still gives it.
    s.bits |= statesFromJoystick().bits;
    held_ = s;
}

}  // namespace hb::sdl
