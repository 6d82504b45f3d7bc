// The page's keys: the browser's key events (their `key` and `code`
// strings) named as SDL names keys, so that the players' key map
// (front/Controls.h) and a controls text mean the same on the page as in
// the window; the action a key event does under the player's map; and the
// input states the keys held show.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "components/Input.h"
#include "front/Controls.h"

namespace hb::web {

// The SDL name of the key of a browser key event ("Up", "Keypad 8", "W",
// "7", ",", "F2", "Space", "Return", "Left Shift"); empty for a key the page
// has no name for. Letters, digits and signs follow the layout (`key`),
// falling back to the key's place (`code`) where the layout gives none (a
// layout without Latin letters, a shifted digit); the keypad's keys go by
// their place, so that they are the same keys whatever the NumLock state.
std::string sdlKeyNameFor(std::string_view key, std::string_view code);

// Whether the page knows a key of that SDL name (any case): the names
// sdlKeyNameFor gives. The check the page's controls text is read with.
bool knowsKeyName(const std::string& sdlName);

// A controls text, in the controls file's form, read with the page's key
// names; `name` starts every message.
front::ControlsFile parseControls(std::string_view text, const std::string& name);

// The player's keys on the page.
class KeyMap {
public:
    explicit KeyMap(front::Controls controls = front::Controls::defaults()) : controls_(std::move(controls)) {}

    // The action the key of a key event is bound to, if any.
    std::optional<front::Action> actionFor(std::string_view key, std::string_view code) const;
    // Whether the page keeps a key event from the browser (an arrow must
    // not scroll the page, F1 not open the browser's help): the keys the
    // player's actions use.
    bool keeps(std::string_view key, std::string_view code) const { return actionFor(key, code).has_value(); }

    const front::Controls& controls() const { return controls_; }

private:
    front::Controls controls_;
};

// The action of an on-screen control, by the key code the page gives it:
// that of the key it stands for by default (38 up, 40 down, 37 left, 39
// right, 90 Z, 80 P). The controls stand for the actions, whatever keys
// the player has bound them to.
std::optional<front::Action> controlAction(int vk);

// The keys and controls held, each by a name of its own (a key event's
// `code`, the key's place, which its key-up carries too; or a control's
// name), with the action each does, and the states the held actions show.
class HeldKeys {
public:
    void down(std::string_view name, front::Action action);
    void up(std::string_view name);
    void clear() { held_.clear(); }
    components::TDXInputStates states() const;

private:
    std::vector<std::pair<std::string, front::Action>> held_;
};

// The name a key event is held by: its `code`, or its `key` when the
// browser gives no code (some on-screen keyboards).
inline std::string_view heldName(std::string_view key, std::string_view code) { return code.empty() ? key : code; }

}  // namespace hb::web
