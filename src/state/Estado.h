// The game state: every variable of the game at its exact width, and the two
// fixed pools of slot records. One plain struct, held by the form, so that a
// test can run several independent games side by side.
#pragma once

#include <array>
#include <cstdint>

#include "components/Color.h"

namespace hb {

using components::RGB;
using components::TColor;

// A hitbox as four offsets from an anchor point.
struct TCaixa {
    int32_t esq = 0;
    int32_t topo = 0;
    int32_t dir = 0;
    int32_t base = 0;
    bool operator==(const TCaixa&) const = default;
};

// One vehicle or walker slot. tipo 0 means the slot is free.
struct TInimigo {
    int32_t x = 0;
    int32_t y = 0;
    TCaixa caixa;
    uint8_t tipo = 0;
    uint8_t quadro = 0;
    uint8_t animacao = 0;
    uint8_t animacaomax = 0;
    uint8_t buzina = 0;
    double angulo = 0.0;
    double velocidade = 0.0;
    bool operator==(const TInimigo&) const = default;
};

// One collectible item slot. tipo 0 means the slot is free.
struct TEfeito {
    int32_t x = 0;
    int32_t y = 0;
    TCaixa caixa;
    uint8_t tipo = 0;
    uint8_t quadro = 0;
    bool operator==(const TEfeito&) const = default;
};

// Where a game's four valuables are laid out on the top sidewalk, and the
// hitbox criaefeito gives each. The autopilot and the soak's checks read
// them too.
inline constexpr int32_t kItensX[4] = {100, 300, 500, 700};
constexpr int32_t kItensY = 50;
inline constexpr TCaixa kCaixaItem{-17, -25, 17, 3};

constexpr int kNumInimigos = 20;
constexpr int kNumEfeitos = 10;

// Screens of `tela`.
constexpr uint8_t kTelaTitulo = 1;
constexpr uint8_t kTelaJogo = 2;

// States of `estado`.
constexpr uint8_t kAndando = 1;    // walking
constexpr uint8_t kAtropelado = 2; // thrown by a vehicle
constexpr uint8_t kDerrubado = 3;  // knocked down by a walker

// Facings of `direcao`.
constexpr uint8_t kCima = 1;
constexpr uint8_t kDireita = 2;
constexpr uint8_t kBaixo = 3;
constexpr uint8_t kEsquerda = 4;

// Every variable of the game, in the order of declaration (the trace lists
// them in this order too). Everything is zero when the program is loaded;
// FormCreate then sets the start-up values.
struct TJogo {
    uint8_t tela = 0;
    uint8_t fase = 0;
    double jogadorx = 0.0;
    double jogadory = 0.0;
    double altura = 0.0;
    TCaixa caixajogador;
    double impulso = 0.0;
    double giro = 0.0;
    uint8_t estado = 0;
    uint8_t direcao = 0;
    uint8_t contador = 0;
    uint8_t quadro = 0;
    uint8_t passo = 0;
    uint8_t vidas = 0;
    uint8_t protecao = 0;
    int8_t ajustey = 0;
    uint32_t pontos = 0;
    int16_t tempo = 0;
    bool botaoanterior = false;
    std::array<TInimigo, kNumInimigos> inimigos{};
    std::array<TEfeito, kNumEfeitos> efeitos{};
    uint8_t esperainimigo = 0;
    int16_t esperafase = 0;
    uint8_t ciclo = 0;
    uint8_t ciclomax = 0;
    double gravidade = 0.0;
    bool bonus = false;
    bool congelado = false;
    bool trapaca = false;
    uint32_t proximavida = 0;
    TColor cor1 = 0;
    TColor cor2 = 0;
    TColor cor3 = 0;
    bool operator==(const TJogo&) const = default;
};

// The resets that are procedures over the game state alone.
// A new player: three lives, no score, at the start.
void zerardadosjogador(TJogo& g);
// A new game at phase 1, with a new player: what FormCreate sets before the
// first title screen and iniciarjogo again for every game.
void zerardadosjogo(TJogo& g);

}  // namespace hb
