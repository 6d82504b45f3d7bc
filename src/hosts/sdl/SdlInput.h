// The keyboard and the first joystick as the game's input device. The
// states are read once per tick (snapshot) and every poll within that tick
// sees the same states, so that a recorded session replays exactly.
//
// The keys come from the players' controls (front/Controls.h): the keys of
// Up, Down, Left, Right and Start hold the game's states, and a key-down
// becomes the action its key is bound to (actionFor).
//
// "The joystick" is the first game controller connected (a pad SDL has a
// game-controller mapping for), or, when there is none, the first plain
// joystick. Either does what the controls' table says of a pad's controls
// (front::PadButton): a game controller's D-pad and left stick are the
// directions, its south face button (A or Cross) the south button, and its
// Start and Back buttons are its own; a plain joystick's first two axes and
// its hats are the directions and its first button the south button. A
// game controller's buttons going down are their actions (padAction),
// except Back, which quits only once held for a second (quitHeld). Pads
// come and go during play: one plugged in works at once (a
// game controller also takes over from a plain joystick in use, which may
// well be no pad at all, such as a laptop's motion sensor), one pulled out
// leaves every state off, and the next connected takes its place.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "components/Input.h"
#include "front/Controls.h"

struct _SDL_Joystick;
struct _SDL_GameController;
struct SDL_Keysym;
union SDL_Event;

namespace hb::sdl {

// A game state and the labels of the keys that set it, as SDL names keys.
struct KeyBinding {
    components::TDXInputState state;
    std::array<const char*, 3> labels;  // unused places are null
};

// The keys of the game's states no player's action stands for, which the
// game does not read: X and Return hold the second button, F2 the ninth.
// (The walking keys and Z come from the controls.)
const std::vector<KeyBinding>& keyBindings();

// The scan code of the key carrying `label` on the current keyboard layout
// (letters follow the layout; the keypad keys are the keypad's own, so they
// work whatever the NumLock state); 0 when SDL knows no such key.
int scancodeForLabel(const char* label);

// Whether SDL knows a key of that name: the check the controls file's key
// names are read with.
bool knowsKeyName(const std::string& sdlName);

// The players' controls file read with SDL's key names; the messages are for
// standard error, one line each (see front::readControlsFile).
front::ControlsFile readControls(const std::string& path = front::controlsFilePath());

// How long the pad's Back button must be held to quit.
constexpr uint64_t kPadQuitHoldMs = front::kPadQuitHoldMs;

// A stick position counts once it is past this much of the axis range (5 %).
constexpr int kStickDeadZone = 32768 * 5 / 100;

class SdlInput : public components::IInputDevice {
public:
    // Maps the controls' keys to scan codes; make it after the video is up
    // so that the keyboard layout is known. The joystick is opened by
    // openJoystick, once SDL's joysticks (and, for pads with a mapping, its
    // game controllers) have been started.
    explicit SdlInput(const front::Controls& controls = front::Controls::defaults());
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

    // The action the key of a key-down event is bound to, if any. Keys go
    // by their place on the keyboard (the scan code), as the held states do.
    std::optional<front::Action> actionFor(const SDL_Keysym& key) const;
    std::optional<front::Action> actionForScancode(int32_t sdlScancode) const;

    // The action a pad's event stands for: one of the open game
    // controller's buttons going down (the D-pad walks, the south face
    // button is Start, Start is Pause; see front::padAction). Nothing for
    // Back (quitHeld), for other events, for plain joysticks, and without
    // focus.
    std::optional<front::Action> padAction(const SDL_Event& event) const;
    // True once the open game controller's Back button has been held for
    // kPadQuitHoldMs, as seen by calls at the times `nowMs` (any clock in
    // milliseconds; the hold counts from the first call that sees Back
    // down): once per hold, so a tap never quits. Poll it every pass of the
    // loop. False for plain joysticks and without focus.
    bool quitHeld(uint64_t nowMs);
    // The states the open joystick shows (none when there is none).
    components::TDXInputStates statesFromJoystick() const;

private:
    // Opens the device SDL lists at `deviceIndex`, as a game controller when
    // SDL has a mapping for it; false when it cannot be opened.
    bool openDevice(int deviceIndex);
    void closeDevice();
    // Whether the open game controller, or the plain joystick, shows that
    // control down now.
    bool controllerDown(front::PadButton b) const;
    bool joystickDown(front::PadButton b) const;

    struct ScanBinding {
        int scancode;
        components::TDXInputState state;
    };
    std::vector<ScanBinding> scans_;
    struct ScanAction {
        int scancode;
        front::Action action;
    };
    std::vector<ScanAction> actions_;  // every bound key, for key-downs
    std::optional<uint64_t> backSince_;  // when Back was first seen down
    bool quitReported_ = false;          // quitHeld has said so for this hold
    _SDL_GameController* controller_ = nullptr;  // null for a plain joystick
    _SDL_Joystick* joystick_ = nullptr;           // the controller's own, or the plain joystick
    bool focused_ = false;
    components::TDXInputStates held_;
};

}  // namespace hb::sdl
