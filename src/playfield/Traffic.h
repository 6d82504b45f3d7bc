// The traffic's tables that other rules read.
#pragma once

#include <cstdint>

namespace hb {

// The walker that joins the field at the opening of a phase.
struct TCaminhanteFase {
    uint8_t tipo;
    int32_t x;
    int32_t y;
};

// The walker of phase `fase` (2 to 6), or null for a phase that adds none.
const TCaminhanteFase* caminhantedafase(uint8_t fase);

}  // namespace hb
