// Where a phase's four valuables lie on the top sidewalk, and the hitbox
// criaefeito gives each. The autopilot and the soak's checks read them too.
#pragma once

#include <cstdint>

#include "shell/Estado.h"

namespace hb {

inline constexpr int32_t kItensX[4] = {100, 300, 500, 700};
constexpr int32_t kItensY = 50;

inline constexpr TCaixa kCaixaItem{-17, -25, 17, 3};

}  // namespace hb
