/*
 * Turns SDL's keyboard and one pad into the game's held input states and its single actions. The
 * constructor resolves key names to scan codes in two tables: actions_ answers a key press in
 * keyPressFor, scans_ tells what is held down. handleEvent opens and closes the pad as devices
 * come and go, and snapshot merges keyboard and pad into held_. padAction and quitHeld watch the
 * same pad, for Start as pause and for Back held long enough as quit. While focused_ is false the
 * snapshot is empty and the pad gives no action.
 */
#include "hosts/sdl/SdlInput.h"

#include <SDL.h>

#include "hosts/sdl/SdlKeys.h"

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

KeyPress SdlInput::keyPressFor(const SDL_Keysym& key) const { return keyPressFor(key.sym, key.scancode); }

// An action with a game key code reports that code, whatever key it is bound to. Mute and Help
// return without a code being looked up. Any other key, bound or not, gets the ordinary code for
// its SDL key.
KeyPress SdlInput::keyPressFor(int32_t sdlKeycode, int32_t sdlScancode) const {
    KeyPress press;
    for (const ScanAction& b : actions_) {
        // For a key bound to two actions, the one earlier in front::allActions() wins here, while
        // statesFromKeys still adds the held states of both.
        if (b.scancode == sdlScancode) {
            press.action = b.action;
            break;
        }
    }
    if (press.action && front::gameKeyCode(*press.action) != 0) {
        press.vk = front::gameKeyCode(*press.action);
        return press;
    }
    if (press.action == front::Action::Mute || press.action == front::Action::Help) return press;
    press.vk = virtualKeyFor(sdlKeycode, sdlScancode);
    // The key is not bound to these commands, or it would have returned above. Its ordinary code
    // may still equal one of theirs: without this, a key whose own code is Pause's would go on
    // pausing after Pause had been bound elsewhere.
    for (const front::Action command : {front::Action::Pause, front::Action::Quit, front::Action::Cheat})
        if (press.vk == front::gameKeyCode(command)) press.vk = 0;
    return press;
}

std::optional<front::Action> SdlInput::padAction(const SDL_Event& event) const {
    if (!focused_ || controller_ == nullptr || event.type != SDL_CONTROLLERBUTTONDOWN) return std::nullopt;
    // The event carries an instance id, not a device index; a button on a pad other than the open
    // one is ignored.
    if (event.cbutton.which != SDL_JoystickInstanceID(joystick_)) return std::nullopt;
    if (event.cbutton.button == SDL_CONTROLLER_BUTTON_START) return front::Action::Pause;
    return std::nullopt;
}

// Must be called regularly, since the time runs from the first call that sees Back down. It gives
// true once per hold, at the first call kPadQuitHoldMs or more after that one, then false until
// Back is let go. Losing the focus or the pad counts as letting go.
bool SdlInput::quitHeld(uint64_t nowMs) {
    const bool down = focused_ && controller_ != nullptr && SDL_JoystickGetAttached(joystick_) &&
                      SDL_GameControllerGetButton(controller_, SDL_CONTROLLER_BUTTON_BACK) != 0;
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

TDXInputStates SdlInput::statesFromController() const {
    TDXInputStates s;
    // Left and up are negative, and a value exactly at the dead zone still counts as centred.
    // Stick and D-pad are simply added together: stick left with D-pad right gives both states.
    const int x = SDL_GameControllerGetAxis(controller_, SDL_CONTROLLER_AXIS_LEFTX);
    const int y = SDL_GameControllerGetAxis(controller_, SDL_CONTROLLER_AXIS_LEFTY);
    if (x < -kStickDeadZone) s.add(components::isLeft);
    if (x > kStickDeadZone) s.add(components::isRight);
    if (y < -kStickDeadZone) s.add(components::isUp);
    if (y > kStickDeadZone) s.add(components::isDown);
    const auto held = [this](SDL_GameControllerButton b) { return SDL_GameControllerGetButton(controller_, b) != 0; };
    if (held(SDL_CONTROLLER_BUTTON_DPAD_UP)) s.add(components::isUp);
    if (held(SDL_CONTROLLER_BUTTON_DPAD_DOWN)) s.add(components::isDown);
    if (held(SDL_CONTROLLER_BUTTON_DPAD_LEFT)) s.add(components::isLeft);
    if (held(SDL_CONTROLLER_BUTTON_DPAD_RIGHT)) s.add(components::isRight);
    // The south face button, wherever the pad's maker put it.
    if (held(SDL_CONTROLLER_BUTTON_A)) s.add(components::isButton1);
    return s;
}

TDXInputStates SdlInput::statesFromJoystick() const {
    TDXInputStates s;
    // A joystick pulled out but not yet closed shows nothing.
    if (joystick_ == nullptr || !SDL_JoystickGetAttached(joystick_)) return s;
    if (controller_ != nullptr) return statesFromController();
    // Without a mapping, axes 0 and 1 are taken as across and down and button 0 as the main one;
    // the counts are checked since a device may have fewer.
    const int axes = SDL_JoystickNumAxes(joystick_);
    if (axes > 0) {
        const int x = SDL_JoystickGetAxis(joystick_, 0);
        if (x < -kStickDeadZone) s.add(components::isLeft);
        if (x > kStickDeadZone) s.add(components::isRight);
    }
    if (axes > 1) {
        const int y = SDL_JoystickGetAxis(joystick_, 1);
        if (y < -kStickDeadZone) s.add(components::isUp);
        if (y > kStickDeadZone) s.add(components::isDown);
    }
    if (SDL_JoystickNumButtons(joystick_) > 0 && SDL_JoystickGetButton(joystick_, 0) != 0) s.add(components::isButton1);
    for (int h = 0; h < SDL_JoystickNumHats(joystick_); ++h) {
        const Uint8 hat = SDL_JoystickGetHat(joystick_, h);
        // A hat is a set of bits, so a diagonal gives two states: up (1) and right (2) together
        // read as 3.
        if (hat & SDL_HAT_UP) s.add(components::isUp);
        if (hat & SDL_HAT_DOWN) s.add(components::isDown);
        if (hat & SDL_HAT_LEFT) s.add(components::isLeft);
        if (hat & SDL_HAT_RIGHT) s.add(components::isRight);
    }
    return s;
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
