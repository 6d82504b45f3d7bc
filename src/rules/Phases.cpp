// The rules that tie the play field into a game: extra lives, the phase
// opening, the time-bonus tally, the next phase and the running time bar.
#include <cstdint>

#include "form/HighwayBorvale.h"
#include "state/Estado.h"
#include "rules/Traffic.h"

namespace hb {

void TForm1::vidaextra() {
    // The thresholds are 5000, 10000, ... while they fit in 32 bits. The
    // next one after the last that fits is beyond any score, so the
    // threshold stops at the top of its range, which no score passes:
    // wrapping round would give a life on every tick from then on.
    constexpr uint32_t kTop = UINT32_MAX;
    if (g.pontos < g.proximavida || g.proximavida == kTop) return;
    g.proximavida = g.proximavida <= kTop - 5000 ? g.proximavida + 5000 : kTop;
    if (g.vidas < 255) g.vidas = static_cast<uint8_t>(g.vidas + 1);
    DXWaveList1.Items[assets::kOuro].Play(false);
}

void TForm1::abrirfase() {
    if (g.esperafase > 0) {
        if (g.esperafase == 380) {
            DXWaveList1.Items[assets::kIntroducao].Play(false);
            if (const TCaminhanteFase* c = caminhantedafase(g.fase)) criainimigo(c->x, c->y, c->tipo);
            report(GameEvent::PhaseOpened);
        }
        g.esperafase = static_cast<int16_t>(g.esperafase - 1);
        g.congelado = true;
    }
    if (g.esperafase <= 0) g.congelado = false;
}

void TForm1::contarbonus() {
    if (!g.bonus) return;
    if (g.tempo > 0) {
        g.tempo = static_cast<int16_t>(g.tempo - 5);
        if (g.fase <= 3)
            g.pontos += 1;
        else if (g.fase <= 6)
            g.pontos += 2;
        else
            g.pontos += 3;
        g.congelado = true;
        // Whole multiples of 3, negative ones included.
        if (g.tempo % 3 == 0) DXWaveList1.Items[assets::kContagem].Play(false);
    }
    if (g.tempo <= 0) {
        g.tempo = 0;
        g.bonus = false;
        g.congelado = false;
        reiniciarjogador(g);
    }
}

void TForm1::avancarfase() {
    int emuso = 0;
    for (const TEfeito& e : g.efeitos)
        if (e.tipo != 0) ++emuso;
    if (g.bonus || emuso != 0) return;
    g.fase = static_cast<uint8_t>(g.fase + 1);
    for (int32_t x : kItensX) {
        const auto k = static_cast<uint8_t>(Random(5) + 1);
        criaefeito(x, kItensY, k);
    }
    g.esperafase = 380;
    g.protecao = 0;
}

void contartempo(TJogo& g) {
    if (g.tempo > 0 && g.estado == kAndando && !g.congelado) g.tempo = static_cast<int16_t>(g.tempo - 1);
}

}  // namespace hb
