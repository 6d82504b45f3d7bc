// Vehicles and walkers: creating them, the lane spawner and its cooldown,
// the phase walkers, and the per-frame pass that sorts them by depth and
// moves, animates, draws, honks and removes one layer of them.
#include <cmath>
#include <utility>

#include "form/HighwayBorvale.h"
#include "rules/Traffic.h"

namespace hb {

namespace {

// A walker's image for the four animation values of its row (first,
// second, third, second image), by heading.
struct TAnimacaoCaminhante {
    uint8_t valores[4];
    uint8_t direita[4];
    uint8_t esquerda[4];
};
constexpr TAnimacaoCaminhante kAnimacoes[3] = {
    {{0, 8, 16, 24}, {6, 7, 8, 7}, {9, 10, 11, 10}},
    {{0, 16, 32, 48}, {12, 13, 14, 13}, {15, 16, 17, 16}},
    {{0, 8, 16, 24}, {18, 19, 20, 19}, {21, 22, 23, 22}},
};

void escolherquadro(TInimigo& s) {
    if (eveiculo(s.tipo)) {
        s.quadro = static_cast<uint8_t>(s.tipo - 1);
        return;
    }
    if (!ecaminhante(s.tipo)) return;
    const TAnimacaoCaminhante& a = kAnimacoes[s.tipo - 7];
    for (int j = 0; j < 4; ++j) {
        if (s.animacao != a.valores[j]) continue;
        if (indoparadireita(s.angulo)) s.quadro = a.direita[j];
        if (indoparaesquerda(s.angulo)) s.quadro = a.esquerda[j];
    }
}

}  // namespace

const TCaminhanteFase* caminhantedafase(uint8_t fase) {
    if (fase < 2 || fase > 6) return nullptr;
    return &kCaminhantes[fase - 2];
}

void TForm1::criainimigo(int32_t x, int32_t y, uint8_t tipo) {
    // A walker is never held back by the cooldown.
    if (ecaminhante(tipo)) g.esperainimigo = 0;
    if (g.esperainimigo != 0) return;
    TInimigo* livre = nullptr;
    for (TInimigo& s : g.inimigos) {
        if (s.tipo == 0) {
            livre = &s;
            break;
        }
    }
    if (livre == nullptr) return;
    TInimigo& s = *livre;
    s.x = x;
    s.y = y;
    s.tipo = tipo;
    s.animacao = 0;
    s.animacaomax = 0;
    s.buzina = 0;
    if (eveiculo(tipo)) {
        s.angulo = tipo <= 3 ? kAnguloDireita : kAnguloEsquerda;
        s.velocidade = g.fase + 7;
        s.animacaomax = 2;
        s.caixa = kCaixaVeiculo;
    } else if (tipo == 7 || tipo == 8) {
        s.angulo = tipo == 7 ? kAnguloDireita : kAnguloEsquerda;
        s.velocidade = tipo == 7 ? 2.0 : 1.0;
        s.animacaomax = tipo == 7 ? 32 : 64;
        s.caixa = kCaixaPedestre;
    } else if (tipo == 9) {
        s.angulo = kAnguloDireita;
        s.velocidade = 2.0;
        s.animacaomax = 32;
        s.caixa = kCaixaCachorro;
    }
    g.esperainimigo = 20;
}

void TForm1::gerartrafego() {
    const uint32_t r = Random(10);
    if (r != 0 || g.congelado) return;
    const TFaixa& f = kFaixas[Random(8)];
    const auto k = static_cast<uint8_t>(Random(3));
    criainimigo(f.x, f.y, static_cast<uint8_t>((f.paradireita ? 1 : 4) + k));
}

void contaresperainimigo(TJogo& g) {
    if (g.esperainimigo > 0 && !g.bonus) g.esperainimigo = static_cast<uint8_t>(g.esperainimigo - 1);
}

void TForm1::desenhainimigo(uint8_t camada) {
    // Depth sort: a plain exchange sort over all 20 slots, free ones with
    // their stale y. Equal y values are never exchanged, but the order among
    // them is not kept.
    // Slots already in order (as they are in most ticks) are exchanged by
    // none of its comparisons, so the sort is passed over for them.
    auto& v = g.inimigos;
    bool inOrder = true;
    for (int a = 0; a + 1 < kNumInimigos && inOrder; ++a) inOrder = v[a].y <= v[a + 1].y;
    if (!inOrder)
        for (int a = 0; a < kNumInimigos - 1; ++a)
            for (int b = a; b < kNumInimigos; ++b)
                if (v[a].y > v[b].y) std::swap(v[a], v[b]);

    const int contaimagens = DXImageListInimigos.Items.Count();
    for (TInimigo& s : v) {
        if (s.tipo == 0) continue;
        // Layer 1 lies on or above the character's line, layer 2 below it.
        if (camada == 1 && !(s.y <= g.jogadory)) continue;
        if (camada == 2 && !(s.y > g.jogadory)) continue;
        if (camada != 1 && camada != 2) continue;

        escolherquadro(s);

        // Vehicles and walkers are never farther than one step beyond the
        // removal bounds or the turn points, so these sums stay small.
        if (!g.congelado) {
            s.x += Round(std::cos(s.angulo) * s.velocidade);
            s.y -= Round(std::sin(s.angulo) * s.velocidade);
        }

        if (ecaminhante(s.tipo) && !g.congelado) {
            if (s.x > kViraEsquerda) s.angulo = kAnguloEsquerda;
            if (s.x < kViraDireita) s.angulo = kAnguloDireita;
        }

        if (s.animacaomax != 0 && !g.congelado) {
            s.animacao = static_cast<uint8_t>(s.animacao + 1);
            if (s.animacao > s.animacaomax) s.animacao = 0;
        }

        if (s.quadro < contaimagens) {
            if (ecaminhante(s.tipo)) DXImageListIcones.Items[0].Draw(DXDraw1.Surface, s.x - 18, s.y - 10, 0);
            components::TPictureCollectionItem& img = DXImageListInimigos.Items[s.quadro];
            img.Draw(DXDraw1.Surface, s.x - Round(img.Width() / 2.0), s.y - img.Height(), 0);
        }

        if (eveiculo(s.tipo)) {
            const int pneu = (s.animacao % 2 == 0) ? 4 : 5;
            DXImageListIcones.Items[pneu].Draw(DXDraw1.Surface, s.x - 59, s.y - 21, 0);
            DXImageListIcones.Items[pneu].Draw(DXDraw1.Surface, s.x + 35, s.y - 21, 0);

            // The horn: a rightward vehicle honks at a character up to 400
            // pixels ahead of it, a leftward one likewise, near its lane.
            if (s.buzina > 0) s.buzina = static_cast<uint8_t>(s.buzina - 1);
            const bool nafaixa = s.y - 40 < g.jogadory && g.jogadory < s.y + 3;
            if (indoparadireita(s.angulo) && s.buzina == 0 && s.x < g.jogadorx && g.jogadorx < s.x + 400 && nafaixa) {
                DXWaveList1.Items[assets::kBuzina1 + static_cast<int>(Random(2))].Play(false);
                s.buzina = 250;
            }
            if (indoparaesquerda(s.angulo) && s.buzina == 0 && s.x - 400 < g.jogadorx && g.jogadorx < s.x && nafaixa) {
                DXWaveList1.Items[assets::kBuzina1 + static_cast<int>(Random(2))].Play(false);
                s.buzina = 250;
            }
        }

        if (s.x < kSaidaEsquerda) s.tipo = 0;
        if (s.x > kSaidaDireita) s.tipo = 0;
    }
}

}  // namespace hb
