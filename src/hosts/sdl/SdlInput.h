// The keyboard and the first joystick as the game's input device. The
// states are read once per tick (snapshot) and every poll within that tick
// sees the same states, so that a recorded session replays exactly.
//
// "The joystick" is the first game controller connected (a pad SDL has a
// game-controller mapping for: its left stick and D-pad walk, its south face
// button, A or Cross, is button 1), or, when there is none, the first plain
// joystick (its first two axes and its hats walk, its first button is
// button 1). Pads come and go during play: one plugged in works at once (a
// game controller also takes over from a plain joystick in use, which may
// well be no pad at all, such as a laptop's motion sensor), one pulled out
// leaves every state off, and the next connected takes its place.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "components/Input.h"

struct _SDL_Joystick;
struct _SDL_GameController;
union SDL_Event;

namespace hb::sdl {

// A game state and the labels of the keys that set it, as SDL names keys.
struct KeyBinding {
    components::TDXInputState state;
    std::array<const char*, 3> labels;  // unused places are null
};

// Arrows, the H J K L keys and the keypad walk; Z is the first button; X
// and Return the second; F2 the ninth.
const std::vector<KeyBinding>& keyBindings();

// The scan code of the key carrying `label` on the current keyboard layout
// (letters follow the layout; the keypad keys are the keypad's own, so they
// work whatever the NumLock state); 0 when SDL knows no such key.
int scancodeForLabel(const char* label);

// A stick position counts once it is past this much of the axis range (5 %).
constexpr int kStickDeadZone = 32768 * 5 / 100;

class SdlInput : public components::IInputDevice {
public:
    // Maps the bindings to scan codes; make it after the video is up so that
    // the keyboard layout is known. The joystick is opened by openJoystick,
    // once SDL's joysticks (and, for pads with a mapping, its game
    // controllers) have been started.
    SdlInput();
    ~SdlInput() override;
    SdlInput(const SdlInput&) = delete;
    SdlInput& operator=(const SdlInput&) = delete;

    // Opens the first game controller, or the first joystick when there is
    // none, unless one is open already.
    void openJoystick();
    bool hasJoystick() const { return joystick_ != nullptr; }
    // True when the joystick open is read as a game controller.
    bool hasGameController() const { return controller_ != nullptr; }
    // Follows joysticks and game controllers being plugged in and pulled out.
    void handleEvent(const SDL_Event& event);

    void setFocus(bool focused) { focused_ = focused; }
    bool focused() const { return focused_; }

    // Reads the keyboard and the joystick now; the states stay as read until
    // the next snapshot. Without focus nothing is set.
    void snapshot();
    components::TDXInputStates held() const { return held_; }
    // Puts other states in place of the devices' for this tick (the
    // autopilot plays through here, exactly as a player's keys would).
    void hold(components::TDXInputStates states) { held_ = focused_ ? states : components::TDXInputStates{}; }

    components::TDXInputStates poll() override { return held_; }
    bool active() const override { return focused_; }

    // The states a keyboard shows, given SDL's key array (indexed by scan code).
    components::TDXInputStates statesFromKeys(const uint8_t* keys, int count) const;
    // The states the open joystick shows (none when there is none).
    components::TDXInputStates statesFromJoystick() const;

private:
    // Opens the device SDL lists at `deviceIndex`, as a game controller when
    // SDL has a mapping for it; false when it cannot be opened.
    bool openDevice(int deviceIndex);
    void closeDevice();
    components::TDXInputStates statesFromController() const;

    struct ScanBinding {
        int scancode;
        components::TDXInputState state;
    };
    std::vector<ScanBinding> scans_;
    _SDL_GameController* controller_ = nullptr;  // null for a plain joystick
    _SDL_Joystick* joystick_ = nullptr;           // the controller's own, or the plain joystick
    bool focused_ = false;
    components::TDXInputStates held_;
};

}  // namespace hb::sdl
