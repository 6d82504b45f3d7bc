// The character's box and the places the rules put it: where it starts and
// where steering keeps it. The autopilot and the soak's checks read them
// too.
#pragma once

#include <cstdint>

#include "state/Estado.h"

namespace hb {

// The hitbox desenhaborvale gives the character on every play frame.
inline constexpr TCaixa kCaixaJogador{-15, -13, 15, 2};

// Where a new game and every new life start.
constexpr int32_t kInicioX = 400;
constexpr int32_t kInicioY = 530;

// Steering keeps the walking character within these, bounds included.
constexpr int32_t kLimiteEsquerdo = 20;
constexpr int32_t kLimiteDireito = 780;
constexpr int32_t kLimiteTopo = 10;
constexpr int32_t kLimiteBase = 540;

}  // namespace hb
