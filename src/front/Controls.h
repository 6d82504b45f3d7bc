// The players' controls: what a player can do (walk, start, pause, quit,
// the cheat's extra life, mute, the controls card), and for each in one
// table the keys that do it by default, what the controls card says it
// does, the game state it holds, and the pad's control that does it; the
// names the cards give keys; the controls card's lines; and a plain-text
// file that binds other keys.
//
// The controls file has one action a line:
//
//     # comments start with '#'; blank lines are fine
//     up    = Up, K, KP_8
//     pause = P, Space
//
// Action names and key names are case-insensitive. Key names are the names
// SDL gives keys ("Up", "Keypad 8", "Left Shift", "F2", "Z"); "KP_8" is taken
// for "Keypad 8" and an underscore for a space ("Left_Shift"), and the keys
// that would read as the file's own signs are written Comma, Equals and Hash.
// An action named in the file gets exactly the keys its line lists; the
// others keep their defaults. A bad line is reported with its file and line
// and changes nothing: its action keeps its default keys.
//
// Nothing here knows SDL or the browser: keys stay names, and the host that
// reads the keyboard says which names are keys (KeyNameCheck) and resolves
// them; pads' controls are PadButtons, which each host reads its own way.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "components/Input.h"
#include "front/Storage.h"
#include "run/Action.h"

namespace hb::front {

using run::Action;
using run::kActionCount;
// Every action, in the order above (the order of the controls card).
const std::array<Action, kActionCount>& allActions();

// The action's name in the controls file: "up", "start", "help"...
const char* actionName(Action a);
// The action a name in the controls file stands for, any case.
std::optional<Action> actionFromName(std::string_view name);

// The game state an action holds while its key is down: Up, Down, Left and
// Right walk and Start is button 1. The other actions are one-off presses.
std::optional<components::TDXInputState> heldState(Action a);

// What the controls card says the action does: "andar para cima",
// "começar", "ver os controles"...
const char* actionText(Action a);

// A game pad's controls that do something, whatever the pad and the host
// call them: the four directions (the D-pad's, or the left stick pushed
// that way), the south face button (A, Cross), Start and Back.
enum class PadButton { Up, Down, Left, Right, South, Start, Back };
constexpr int kPadButtonCount = 7;

// How long Back must be held before it quits (a tap does nothing).
constexpr uint64_t kPadQuitHoldMs = 1000;

// The pad's control that does the action: the directions walk, the south
// face button is Start, Start is Pause and Back (held kPadQuitHoldMs) is
// Quit; nothing for the others.
std::optional<PadButton> padButton(Action a);
// The action a pad's control does (Back's only once held long enough).
std::optional<Action> padAction(PadButton b);
// A pad's controls that are down, a bit each (bit n for the PadButton n).
constexpr uint32_t padBit(PadButton b) { return 1u << static_cast<int>(b); }
// The game states a pad shows, given which of its controls are down.
components::TDXInputStates padStates(uint32_t heldButtons);

// The key code the game itself takes for a one-off action (run/Action.h).
using run::gameKeyCode;

// The name SDL knows a key by, for a key name as a player writes it:
// surrounding blanks dropped, "KP_8" made "Keypad 8", other underscores
// made spaces, and Comma, Equals and Hash made ",", "=" and "#". The case
// is kept (SDL's look-up ignores it).
std::string sdlKeyName(std::string_view written);

// The name the cards give a key of that SDL name, in the players' own
// language: "Seta acima", "Espaço", "Enter", "Shift esquerdo", "Num 8"
// (the keypad's); a key without a name of its own keeps SDL's, each word
// with a capital ("W", "F2", "Home"). The name may be in any case.
std::string keyLabel(std::string_view sdlName);

// Whether the host knows a key of that SDL name (see sdlKeyName).
using KeyNameCheck = bool (*)(const std::string& sdlName);

class Controls {
public:
    // The keys of the actions' table: the arrows, K J H L and keypad 8 2 4 6
    // walk, Z starts, P pauses, Esc quits, F1 is the cheat's extra life, M
    // mutes, F2 shows the controls card.
    static Controls defaults();

    // The SDL names of the keys bound to `a`, in the order given.
    const std::vector<std::string>& keys(Action a) const { return keys_[static_cast<size_t>(a)]; }
    void setKeys(Action a, std::vector<std::string> keys) { keys_[static_cast<size_t>(a)] = std::move(keys); }

    bool operator==(const Controls&) const = default;

private:
    std::array<std::vector<std::string>, kActionCount> keys_;
};

// One line of the controls card: the keys to press (as the cards name
// them), what they do, and whether it is the cheat's line (listed only when
// the cheat file was there).
struct ControlLine {
    std::string keys;
    std::string what;
    bool cheat = false;
    bool operator==(const ControlLine&) const = default;
};

// The controls card's lines for `controls`, one an action in the table's
// order, each listing the action's keys ("-" for none). The four walking
// actions share one line, "andar", when they have as many keys each and
// each set of four (every direction's first key, every one's second...)
// reads at a glance: the arrows as "Setas", four keypad keys as
// "Num 8 2 4 6", four one-letter keys as "K J H L" (up, down, left, right).
std::vector<ControlLine> controlLines(const Controls& controls);

// The name the cards give the first key of `a` ("-" for none): the key the
// cards' last lines tell the player to press.
std::string firstKeyLabel(const Controls& controls, Action a);

// What reading a controls file gave: the controls to play with and one
// message for every bad line ("controls.conf:3: ..."), or for a file that
// is there but cannot be read.
struct ControlsFile {
    Controls controls = Controls::defaults();
    std::vector<std::string> messages;
};

// Parses the text of a controls file; `fileName` starts every message. A
// UTF-8 byte-order mark at the start is passed over.
ControlsFile parseControls(std::string_view text, const std::string& fileName, const KeyNameCheck& isKey);

// Reads the controls file at `path`. A missing file (or an empty path) means
// the defaults, without a message. One that cannot be read, that is not a
// plain file (a folder, a named pipe, a device, a link to nothing: refused
// before anything is read, so the game never waits on a pipe) or that is
// larger than any controls file needs to be (64 KiB) means the defaults
// with one message ("PATH: is a folder, not a file; the default keys are
// used").
ControlsFile readControlsFile(const std::string& path, const KeyNameCheck& isKey);

// The controls file's name in a store of the players' files (the page
// keeps it with its settings, in the browser's storage).
inline constexpr const char* kControlsFile = "controls.conf";

// The controls kept in `store` as kControlsFile: the defaults when there is
// none; the defaults with one message when it cannot be read or is larger
// than 64 KiB; else what parseControls makes of it, its messages naming
// the store's file.
ControlsFile readControls(Storage& store, const KeyNameCheck& isKey);
// Keeps `text` as the store's controls file (an empty text removes it: the
// defaults); false with the reason in `error`.
bool saveControls(Storage& store, std::string_view text, std::string& error);

// Where the controls file is: $XDG_CONFIG_HOME/highway-borvale/controls.conf
// when that variable holds an absolute path, else
// $HOME/.config/highway-borvale/controls.conf; empty when neither is set.
// On Windows: configFile("controls.conf"). (front/UserFolders*.cpp)
std::string controlsFilePath();
// The same from given values of the two variables (null for unset).
std::string controlsFilePath(const char* xdgConfigHome, const char* home);

}  // namespace hb::front
