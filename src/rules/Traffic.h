// The traffic's tables and kinds: the lanes, the hitboxes vehicles and
// walkers get when they are made, their headings and the walkers' turn
// points, and the walker each phase adds. The rules in Traffic.cpp and
// Collisions.cpp read them, and so do the autopilot and the soak's checks.
#pragma once

#include <cstdint>

#include "state/Estado.h"

namespace hb {

// Kinds of `tipo`: 1-3 vehicles heading right, 4-6 heading left, 7 the
// woman, 8 the man, 9 the dog.
constexpr bool eveiculo(uint8_t tipo) { return tipo >= 1 && tipo <= 6; }
constexpr bool ecaminhante(uint8_t tipo) { return tipo >= 7 && tipo <= 9; }

// The headings a vehicle or walker is given, and the ranges that count as
// going right or left.
constexpr double kAnguloDireita = 0.0;
constexpr double kAnguloEsquerda = 3.14;  // the double nearest to 3.14, not pi
constexpr bool indoparadireita(double angulo) { return angulo > -0.7 && angulo < 0.7; }
constexpr bool indoparaesquerda(double angulo) { return angulo > 2.3 && angulo < 3.9; }

// Walkers turn left beyond this x and right below that one.
constexpr int32_t kViraEsquerda = 750;
constexpr int32_t kViraDireita = 50;

// A vehicle is removed once it stands beyond these.
constexpr int32_t kSaidaEsquerda = -100;
constexpr int32_t kSaidaDireita = 900;

// The eight lanes, by the value of Random(8): the line a vehicle drives
// on, where it enters, and whether it heads right (kinds 1-3) or left
// (kinds 4-6).
struct TFaixa {
    int32_t y;
    int32_t x;
    bool paradireita;
};
inline constexpr TFaixa kFaixas[8] = {
    {263, -80, true}, {210, -80, true}, {165, 880, false}, {110, 880, false},
    {510, -80, true}, {455, -80, true}, {405, 880, false}, {350, 880, false},
};

// The hitboxes criainimigo gives.
inline constexpr TCaixa kCaixaVeiculo{-70, -32, 70, -10};
inline constexpr TCaixa kCaixaPedestre{-17, -18, 17, -5};  // the woman and the man
inline constexpr TCaixa kCaixaCachorro{-22, -14, 22, 0};

// The walker that joins the field at the opening of a phase.
struct TCaminhanteFase {
    uint8_t tipo;
    int32_t x;
    int32_t y;
};
inline constexpr TCaminhanteFase kCaminhantes[5] = {
    {7, 100, 302},  // phase 2: on the median
    {8, 600, 285},  // phase 3: on the median
    {9, 600, 173},  // phase 4: on the upper carriageway
    {9, 300, 415},  // phase 5: on the lower carriageway
    {9, 200, 50},   // phase 6: on the top sidewalk
};

// The walker of phase `fase` (2 to 6), or null for a phase that adds none.
const TCaminhanteFase* caminhantedafase(uint8_t fase);

}  // namespace hb
