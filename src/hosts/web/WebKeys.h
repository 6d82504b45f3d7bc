// Key codes for the web page: the browser's key events (their `key` and
// `code` strings) turned into the Windows virtual-key codes the form's key
// handler compares against, and the input states the held keys show.
#pragma once

#include <bitset>
#include <cstdint>
#include <string_view>

#include "components/Input.h"

namespace hb::web {

// The virtual-key code of a key event; 0 for a key we have no code for.
// Letters and digits follow the layout (`key`), falling back to the key's
// place (`code`) on layouts without Latin letters; the keypad digits are
// told apart by `code`, so they give 96-105 whatever the NumLock state.
uint16_t virtualKeyFor(std::string_view key, std::string_view code);

// True for the keys the game answers (the bound keys and Esc, P, F1, M, F2): the
// page keeps the browser from acting on them (scrolling, its help page).
bool isGameKey(uint16_t vk);

// The held keys, by virtual-key code, and the states they show: arrows,
// K J H L and the keypad 8 2 4 6 walk; Z is the first button.
class HeldKeys {
public:
    void down(uint16_t vk) {
        if (vk != 0 && vk < held_.size()) held_.set(vk);
    }
    void up(uint16_t vk) {
        if (vk != 0 && vk < held_.size()) held_.reset(vk);
    }
    void clear() { held_.reset(); }
    components::TDXInputStates states() const;

private:
    std::bitset<256> held_;
};

}  // namespace hb::web
