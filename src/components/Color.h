// A colour as the game passes it around, and the function that makes one.
#pragma once

#include <cstdint>

namespace hb::components {

// Red in bits 0-7, green in 8-15, blue in 16-23, 0 in the top byte.
using TColor = uint32_t;

constexpr TColor RGB(uint8_t r, uint8_t g, uint8_t b) {
    return static_cast<TColor>(r) | (static_cast<TColor>(g) << 8) | (static_cast<TColor>(b) << 16);
}

}  // namespace hb::components
