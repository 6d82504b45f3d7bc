/*
 * Turns browser key events into virtual-key codes, and the codes being held into the game's input
 * states. An event's two strings go through a chain of tests and two name tables where the first
 * match wins, so the order of the tests decides what ambiguous keys mean. A single binding table
 * then serves both the question of which keys the game claims and the polling of held states.
 */
#include "hosts/web/WebKeys.h"

namespace hb::web {

namespace {

struct Named {
    std::string_view name;
    uint16_t vk;
};

// Keys by the browser's `key` name.
constexpr Named kByKey[] = {
    {"Backspace", 8},  {"Tab", 9},        {"Enter", 13},       {"Shift", 16},      {"Control", 17},
    {"Alt", 18},       {"Pause", 19},     {"CapsLock", 20},    {"Escape", 27},     {"Esc", 27},
    {" ", 32},         {"PageUp", 33},    {"PageDown", 34},    {"End", 35},        {"Home", 36},
    {"ArrowLeft", 37}, {"ArrowUp", 38},   {"ArrowRight", 39},  {"ArrowDown", 40},  {"Left", 37},
    {"Up", 38},        {"Right", 39},     {"Down", 40},        {"Insert", 45},     {"Delete", 46},
};

// Keys by their place (`code`), for those whose `key` says too little.
constexpr Named kByCode[] = {
    {"NumpadMultiply", 106}, {"NumpadAdd", 107},  {"NumpadSubtract", 109}, {"NumpadDecimal", 110},
    {"NumpadDivide", 111},   {"NumpadEnter", 13}, {"Escape", 27},          {"ArrowLeft", 37},
    {"ArrowUp", 38},         {"ArrowRight", 39},  {"ArrowDown", 40},
};

bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
// Expects an ASCII letter: a lowercase one is shifted to its capital, whose character code is also
// its virtual-key code, so 'k' gives 75.
uint16_t upper(char c) { return static_cast<uint16_t>(c >= 'a' ? c - 'a' + 'A' : c); }

}  // namespace

uint16_t virtualKeyFor(std::string_view key, std::string_view code) {
    // The keypad digits, whatever NumLock makes of them.
    if (code.size() == 7 && code.substr(0, 6) == "Numpad" && code[6] >= '0' && code[6] <= '9')
        return static_cast<uint16_t>(96 + (code[6] - '0'));
    // The size test also turns away letters outside ASCII, which take several bytes in UTF-8; they
    // reach the place fallback at the end.
    if (key.size() == 1 && isLetter(key[0])) return upper(key[0]);
    if (key.size() == 1 && key[0] >= '0' && key[0] <= '9') return static_cast<uint16_t>(key[0]);
    // F1 to F12 are one run of codes.
    if (key.size() >= 2 && key.size() <= 3 && key[0] == 'F') {
        int n = 0;
        bool digits = true;
        for (char c : key.substr(1)) {
            if (c < '0' || c > '9') digits = false;
            else n = n * 10 + (c - '0');
        }
        // F5 gives 111 + 5 = 116. F13 and names such as "Fn" fall through to the tables.
        if (digits && n >= 1 && n <= 12) return static_cast<uint16_t>(111 + n);
    }
    // Place goes before name: with NumLock off the keypad's decimal key reports "Delete", which
    // the other table would turn into 46 instead of 110.
    for (const Named& k : kByCode)
        if (code == k.name) return k.vk;
    for (const Named& k : kByKey)
        if (key == k.name) return k.vk;
    // A layout without Latin letters or digits: the key's place.
    if (code.size() == 4 && code.substr(0, 3) == "Key" && isLetter(code[3])) return upper(code[3]);
    // Also catches shifted digits: "!" typed on Digit1 gives 49, the same code as "1", so press
    // and release agree whatever Shift does in between.
    if (code.size() == 6 && code.substr(0, 5) == "Digit" && code[5] >= '0' && code[5] <= '9') return static_cast<uint16_t>(code[5]);
    return 0;
}

namespace {

struct Binding {
    uint16_t vk;
    components::TDXInputState state;
};

// Codes here must stay below 256, the size of the held-key set that is tested with them.
constexpr Binding kBindings[] = {
    {'K', components::isUp},    {38, components::isUp},    {104, components::isUp},
    {'J', components::isDown},  {40, components::isDown},  {98, components::isDown},
    {'H', components::isLeft},  {37, components::isLeft},  {100, components::isLeft},
    {'L', components::isRight}, {39, components::isRight}, {102, components::isRight},
    {'Z', components::isButton1},
};

}  // namespace

bool isGameKey(uint16_t vk) {
    if (vk == 27 || vk == 'P' || vk == 'M' || vk == 112 || vk == 113) return true;
    for (const Binding& b : kBindings)
        if (b.vk == vk) return true;
    return false;
}

components::TDXInputStates HeldKeys::states() const {
    components::TDXInputStates s;
    // Each key has its own bit, so with K and the up arrow both held, letting go of one still
    // leaves up reported.
    for (const Binding& b : kBindings)
        if (held_.test(b.vk)) s.add(b.state);
    return s;
}

}  // namespace hb::web
