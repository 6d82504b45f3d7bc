/*
 * Turns a browser key event into an SDL key name, and that name into the action the player's
 * controls bind to it. sdlKeyNameFor tries its rules in a fixed order and returns the first match;
 * KeyMap::actionFor then compares the result with the bound names, ignoring case. knowsKeyName
 * accepts the same set of names when a controls text is parsed, so a new name has to reach both
 * functions. HeldKeys separately keeps which keys and controls are down and works out the input
 * states from them.
 */
#include "hosts/web/WebKeys.h"

#include <algorithm>
#include <array>

namespace hb::web {

namespace {

struct Named {
    std::string_view browser;  // a `code` or a `key`
    std::string_view sdl;
};

// Keys by their place (`code`) whose names say what the key is, wherever
// the layout puts its letters.
constexpr Named kByCode[] = {
    {"ArrowUp", "Up"},
    {"ArrowDown", "Down"},
    {"ArrowLeft", "Left"},
    {"ArrowRight", "Right"},
    {"Space", "Space"},
    {"Enter", "Return"},
    {"Escape", "Escape"},
    {"Tab", "Tab"},
    {"Backspace", "Backspace"},
    {"ShiftLeft", "Left Shift"},
    {"ShiftRight", "Right Shift"},
    {"ControlLeft", "Left Ctrl"},
    {"ControlRight", "Right Ctrl"},
    {"AltLeft", "Left Alt"},
    {"AltRight", "Right Alt"},
    {"MetaLeft", "Left GUI"},
    {"MetaRight", "Right GUI"},
    // Older browsers' names for the same two.
    {"OSLeft", "Left GUI"},
    {"OSRight", "Right GUI"},
    {"CapsLock", "CapsLock"},
    {"PageUp", "PageUp"},
    {"PageDown", "PageDown"},
    {"Home", "Home"},
    {"End", "End"},
    {"Insert", "Insert"},
    {"Delete", "Delete"},
    {"Pause", "Pause"},
    {"ScrollLock", "ScrollLock"},
    {"NumLock", "Numlock"},
    {"PrintScreen", "PrintScreen"},
    {"ContextMenu", "Menu"},
    {"NumpadEnter", "Keypad Enter"},
    {"NumpadAdd", "Keypad +"},
    {"NumpadSubtract", "Keypad -"},
    {"NumpadMultiply", "Keypad *"},
    {"NumpadDivide", "Keypad /"},
    {"NumpadDecimal", "Keypad ."},
    {"NumpadEqual", "Keypad ="},
};

// The same keys by their `key`, for an event without a known `code`.
constexpr Named kByKey[] = {
    {"ArrowUp", "Up"},       {"Up", "Up"},           {"ArrowDown", "Down"},  {"Down", "Down"},
    {"ArrowLeft", "Left"},   {"Left", "Left"},       {"ArrowRight", "Right"}, {"Right", "Right"},
    {" ", "Space"},          {"Spacebar", "Space"},  {"Enter", "Return"},    {"Escape", "Escape"},
    {"Esc", "Escape"},       {"Tab", "Tab"},         {"Backspace", "Backspace"}, {"CapsLock", "CapsLock"},
    {"PageUp", "PageUp"},    {"PageDown", "PageDown"}, {"Home", "Home"},     {"End", "End"},
    {"Insert", "Insert"},    {"Delete", "Delete"},   {"Pause", "Pause"},
};

// The signs' keys: SDL names them by the sign, the browser's `code` by the
// place of the sign on a US keyboard.
constexpr Named kSigns[] = {
    {"Comma", ","},     {"Period", "."},       {"Slash", "/"},         {"Semicolon", ";"},
    {"Quote", "'"},     {"BracketLeft", "["},  {"BracketRight", "]"},  {"Backslash", "\\"},
    {"Minus", "-"},     {"Equal", "="},        {"Backquote", "`"},
};

char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// The sizes are compared first because std::equal is given no end for b and would read past a
// shorter one. Only ASCII letters are folded.
bool sameName(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return lower(x) == lower(y); });
}

bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// "F1" to "F24", as the browser and SDL both write them; empty for any
// other name.
std::string functionKey(std::string_view name) {
    // The size test comes first, so name[0] is not read from an empty name. The capital F is
    // required.
    if (name.size() < 2 || name.size() > 3 || name[0] != 'F' || !std::all_of(name.begin() + 1, name.end(), isDigit)) return {};
    // "F5" gives 5; "F12" gives 1 * 10 + 2 = 12.
    const int n = name.size() == 2 ? name[1] - '0' : (name[1] - '0') * 10 + (name[2] - '0');
    // The test for a leading zero refuses "F05", which would otherwise pass as 5.
    if (n < 1 || n > 24 || name[1] == '0') return {};
    return std::string(name);
}

// Matches the exact case. The view returned points into the constant tables, so it stays valid; an
// empty one means no match.
std::string_view lookUp(const Named* begin, const Named* end, std::string_view browser) {
    for (const Named* n = begin; n != end; ++n)
        if (n->browser == browser) return n->sdl;
    return {};
}

}  // namespace

std::string sdlKeyNameFor(std::string_view key, std::string_view code) {
    // The keypad's digits, whatever NumLock makes of them, and its signs.
    if (code.size() == 7 && code.substr(0, 6) == "Numpad" && isDigit(code[6])) return "Keypad " + std::string(1, code[6]);
    // A keypad key ends here even when the table lacks it: "NumpadComma" gives an empty name, not
    // ",".
    if (code.substr(0, 6) == "Numpad") {
        const std::string_view sdl = lookUp(std::begin(kByCode), std::end(kByCode), code);
        return std::string(sdl);
    }
    // Letters, digits and signs as the layout has them.
    if (key.size() == 1 && isLetter(key[0])) return std::string(1, upper(key[0]));
    if (key.size() == 1 && isDigit(key[0])) return std::string(key);
    for (const Named& s : kSigns)
        if (key == s.sdl) return std::string(s.sdl);
    if (const std::string_view sdl = lookUp(std::begin(kByCode), std::end(kByCode), code); !sdl.empty()) return std::string(sdl);
    if (std::string f = functionKey(code); !f.empty()) return f;
    if (std::string f = functionKey(key); !f.empty()) return f;
    if (const std::string_view sdl = lookUp(std::begin(kByKey), std::end(kByKey), key); !sdl.empty()) return std::string(sdl);
    // A layout without Latin letters, a shifted digit or sign: the key's place.
    if (code.size() == 4 && code.substr(0, 3) == "Key" && isLetter(code[3])) return std::string(1, upper(code[3]));
    // Shift+1 on a US keyboard has the key "!", which no rule above names, so "Digit1" gives "1".
    if (code.size() == 6 && code.substr(0, 5) == "Digit" && isDigit(code[5])) return std::string(1, code[5]);
    // Likewise "?" at "Slash" gives "/". A code not in the table gives the empty name.
    return std::string(lookUp(std::begin(kSigns), std::end(kSigns), code));
}

bool knowsKeyName(const std::string& sdlName) {
    const std::string_view n = sdlName;
    if (n.size() == 1) return isLetter(n[0]) || isDigit(n[0]) || std::any_of(std::begin(kSigns), std::end(kSigns), [&](const Named& s) { return s.sdl == n; });
    constexpr std::string_view kKeypad = "Keypad ";
    // "keypad 8" is 7 + 1 characters long. The keypad's signs and Enter are found in kByCode
    // below.
    if (n.size() == kKeypad.size() + 1 && sameName(n.substr(0, kKeypad.size()), kKeypad) && isDigit(n.back())) return true;
    // functionKey takes only a capital F, so "f5" is rebuilt as "F5" before the check.
    if (n.size() >= 2 && lower(n[0]) == 'f' && !functionKey("F" + std::string(n.substr(1))).empty()) return true;
    // Searching kByCode is enough because it holds every SDL name kByKey gives; a name added to
    // kByKey alone would be refused here.
    return std::any_of(std::begin(kByCode), std::end(kByCode), [&](const Named& k) { return sameName(k.sdl, n); });
}

front::ControlsFile parseControls(std::string_view text, const std::string& name) {
    return front::parseControls(text, name, knowsKeyName);
}

std::optional<front::Action> KeyMap::actionFor(std::string_view key, std::string_view code) const {
    const std::string name = sdlKeyNameFor(key, code);
    if (name.empty()) return std::nullopt;
    // When one key is bound to several actions, the first in allActions() order wins.
    for (const front::Action a : front::allActions())
        for (const std::string& bound : controls_.keys(a))
            if (sameName(bound, name)) return a;
    return std::nullopt;
}

std::optional<front::Action> controlAction(int vk) {
    switch (vk) {
        case 38: return front::Action::Up;
        case 40: return front::Action::Down;
        case 37: return front::Action::Left;
        case 39: return front::Action::Right;
        case 'Z': return front::Action::Start;
        case 'P': return front::Action::Pause;
        default: return std::nullopt;
    }
}

void HeldKeys::down(std::string_view name, front::Action action) {
    // Only what holds a state is kept; a key's repeats hold it once.
    if (!front::heldState(action)) return;
    // One entry per name means a single up() releases the key, however often it repeated. A later
    // down() under another action replaces the old one.
    for (auto& [held, a] : held_) {
        if (held == name) {
            a = action;
            return;
        }
    }
    // The name is copied, since the caller's view need not outlive the call.
    held_.emplace_back(std::string(name), action);
}

void HeldKeys::up(std::string_view name) {
    // A name that isn't held removes nothing, so a key-up is harmless for an action down() did not
    // keep.
    held_.erase(std::remove_if(held_.begin(), held_.end(), [&](const auto& h) { return h.first == name; }), held_.end());
}

// Built afresh from the held entries at each call: when two keys hold the same action, letting one
// go leaves its state on through the other.
components::TDXInputStates HeldKeys::states() const {
    components::TDXInputStates s;
    for (const auto& [name, action] : held_)
        if (const std::optional<components::TDXInputState> state = front::heldState(action)) s.add(*state);
    return s;
}

}  // namespace hb::web
