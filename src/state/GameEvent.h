// What the game makes happen that the program around it wants to know, each
// reported by the one rule that decides it (see the form's IGameEvents).
#pragma once

#include <cstdint>

namespace hb {

enum class GameEvent : uint8_t {
    GameStarted,  // Z on the title started a game (iniciarjogo)
    PhaseOpened,  // a phase's opening began: its tune plays, the field holds still (abrirfase)
    GameEnded,    // "FIM DO JOGO" showed for the first time in this game (fimdejogo)
    CheatLife,    // F1 gave a spare life (FormKeyDown)
};

}  // namespace hb
