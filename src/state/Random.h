// The game's random generator: a 32-bit linear congruential generator, so
// that the same seed and input give the same game on every machine.
#pragma once

#include <cstdint>

namespace hb {

struct TRandom {
    uint32_t RandSeed = 0;
    // A whole number from 0 to n - 1. The state moves on first.
    uint32_t Random(uint32_t n) {
        RandSeed = RandSeed * 134775813u + 1u;
        return static_cast<uint32_t>((static_cast<uint64_t>(RandSeed) * n) >> 32);
    }
};

}  // namespace hb
