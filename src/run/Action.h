// What a player can do, whatever key, button or touch does it: the host
// turns its devices' events into these (through the one key map of the
// players' layer), and they are all that crosses from a host into a run.
//
// Up, Down, Left, Right and Start are held: the game reads them once a
// tick (see LiveInput); their presses also reach the players' layer (a
// watched replay's speed). Pause, Quit and Cheat are the game's own keys
// (P, Esc, F1); Mute and Help are the players' layer's (the sound, the
// controls card).
#pragma once

#include <cstdint>

namespace hb::run {

enum class Action { Up, Down, Left, Right, Start, Pause, Quit, Cheat, Mute, Help };
constexpr int kActionCount = 10;

// The key code the game's own key handler takes for an action: P (80) for
// Pause, Esc (27) for Quit, F1 (112) for Cheat; 0 for the others.
constexpr uint16_t gameKeyCode(Action a) {
    switch (a) {
        case Action::Pause: return 80;
        case Action::Quit: return 27;
        case Action::Cheat: return 112;
        default: return 0;
    }
}

}  // namespace hb::run
