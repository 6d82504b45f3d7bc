// The player's character: one step, the steering from the direction states,
// the per-frame update and drawing (walk, throw, knock-down, wait, blink),
// and the reset that puts it back at the start.
#include "form/HighwayBorvale.h"
#include "rules/Player.h"

namespace hb {

using components::isDown;
using components::isLeft;
using components::isRight;
using components::isUp;

namespace {

// The walking image by facing (rows 1 up, 2 right, 3 down, 4 left) and by
// the four step-counter values at which it changes (0, 6, 12, 18).
constexpr uint8_t kQuadroAndando[4][4] = {
    {0, 1, 0, 2},
    {3, 4, 3, 5},
    {9, 10, 9, 11},
    {6, 7, 6, 8},
};

}  // namespace

void TForm1::mover(int32_t dx, int32_t dy) {
    g.jogadorx += dx;
    g.jogadory += dy;
    // Later tests win: the vertical part decides when both are set.
    if (dx < 0) g.direcao = kEsquerda;
    if (dx > 0) g.direcao = kDireita;
    if (dy < 0) g.direcao = kCima;
    if (dy > 0) g.direcao = kBaixo;
    g.contador = static_cast<uint8_t>(g.contador + 1);
    if (g.contador > 24) g.contador = 0;
}

void TForm1::controlarjogador() {
    if (g.estado != kAndando || g.congelado) return;
    DXInput1.Update();
    const components::TDXInputStates& s = DXInput1.States;
    const int32_t passo = g.passo;
    // Up or down takes priority; left and right are then not looked at.
    if (s.contains(isUp) || s.contains(isDown)) {
        if (s.contains(isUp)) mover(0, -passo);
        if (s.contains(isDown)) mover(0, passo);
    } else {
        if (s.contains(isLeft)) mover(-passo, 0);
        if (s.contains(isRight)) mover(passo, 0);
    }
    if (!s.contains(isUp) && !s.contains(isDown) && !s.contains(isLeft) && !s.contains(isRight)) g.contador = 0;
    if (g.jogadorx < kLimiteEsquerdo) g.jogadorx = kLimiteEsquerdo;
    if (g.jogadorx > kLimiteDireito) g.jogadorx = kLimiteDireito;
    if (g.jogadory > kLimiteBase) g.jogadory = kLimiteBase;
    if (g.jogadory < kLimiteTopo) g.jogadory = kLimiteTopo;
}

void TForm1::desenhaborvale() {
    g.caixajogador = kCaixaJogador;

    if (g.estado == kAndando) {
        const uint8_t c = g.contador;
        if ((c == 0 || c == 6 || c == 12 || c == 18) && g.direcao >= 1 && g.direcao <= 4)
            g.quadro = kQuadroAndando[g.direcao - 1][c / 6];
    }

    if (g.estado == kAtropelado) {
        g.quadro = 12;
        g.impulso -= g.gravidade;
        g.altura += g.impulso;
        if (g.altura < 0) g.altura = 0;
        // Pushed along the vehicle's way and spinning; no bounds apply, so
        // jogadorx and giro stay doubles however long this goes on.
        if (g.direcao == kDireita) {
            g.jogadorx -= 18;
            g.giro -= 10;
        }
        if (g.direcao == kEsquerda) {
            g.jogadorx += 18;
            g.giro += 10;
        }
    }

    if (g.estado == kDerrubado) {
        if (g.contador % 10 == 0) g.quadro = (g.quadro == 13) ? 14 : 13;
    }

    if (g.estado == kAtropelado || g.estado == kDerrubado) {
        g.contador = static_cast<uint8_t>(g.contador + 1);
        if (g.contador >= 150 && g.vidas > 0) {
            reiniciarjogador(g);
            g.vidas = static_cast<uint8_t>(g.vidas - 1);
        }
    }

    if (g.protecao > 0) g.protecao = static_cast<uint8_t>(g.protecao - 1);

    g.ajustey = 0;
    if (g.direcao == kCima) g.ajustey = -3;
    if (g.direcao == kBaixo) g.ajustey = -5;
    if (g.estado == kDerrubado) g.ajustey = -22;

    if (g.quadro >= DXImageListBorvale.Items.Count() || g.bonus) return;

    DXImageListIcones.Items[0].Draw(DXDraw1.Surface, Round(g.jogadorx - 20), Round(g.jogadory - 7), 0);

    // Blinking while protected: drawn only on even cycles.
    if (g.protecao > 0 && g.ciclo % 2 != 0) return;

    components::TPictureCollectionItem& img = DXImageListBorvale.Items[g.quadro];
    const int32_t hw = Round(img.Width() / 2.0);
    const int32_t hh = Round(img.Height() / 2.0);
    const int32_t x = Round(g.jogadorx);
    const int32_t y = Round(g.jogadory - hh - g.ajustey - g.altura);
    img.DrawRotate(DXDraw1.Surface, x, y, 2 * hw, 2 * hh, 0, 0.5, 0.5, Round(g.giro));
}

void colocarnoinicio(TJogo& g) {
    g.estado = kAndando;
    g.jogadorx = kInicioX;
    g.jogadory = kInicioY;
    g.direcao = kCima;
    g.giro = 0;
    g.contador = 0;
    g.tempo = 1000;
}

void reiniciarjogador(TJogo& g) {
    colocarnoinicio(g);
    g.impulso = 0;
    g.altura = 0;
    g.quadro = 0;
    g.protecao = 40;
}

}  // namespace hb
