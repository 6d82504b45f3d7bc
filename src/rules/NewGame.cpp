#include <cmath>
#include <cstdint>

#include "form/HighwayBorvale.h"
#include "state/Estado.h"

namespace hb {

int32_t Round(double v) {
    if (!(v > -2147483648.5)) return INT32_MIN;  // also catches NaN
    if (v >= 2147483647.5) return INT32_MAX;
    return static_cast<int32_t>(std::nearbyint(v));
}

void zerardadosjogador(TJogo& g) {
    g.vidas = 3;
    colocarnoinicio(g);
    g.passo = 3;
    g.pontos = 0;
    g.protecao = 0;
}

void zerardadosjogo(TJogo& g) {
    g.fase = 1;
    g.gravidade = 0.8;
    g.bonus = false;
    g.congelado = false;
    g.esperafase = 380;
    g.proximavida = 5000;
    zerardadosjogador(g);
}

void TForm1::iniciarjogo() {
    g.tela = kTelaJogo;
    zerardadosjogo(g);
    // A new game is new: the items a lost game left lying are cleared, so
    // that its four new items always find their slots.
    for (TEfeito& e : g.efeitos) e.tipo = 0;
    for (int32_t x : kItensX) {
        const auto k = static_cast<uint8_t>(Random(5) + 1);
        criaefeito(x, kItensY, k);
    }
    for (TInimigo& i : g.inimigos) i.tipo = 0;
    fimrelatado_ = false;
    report(GameEvent::GameStarted);
}

void TForm1::criaefeito(int32_t x, int32_t y, uint8_t tipo) {
    for (TEfeito& e : g.efeitos) {
        if (e.tipo != 0) continue;
        e.x = x;
        e.y = y;
        e.tipo = tipo;
        e.caixa = kCaixaItem;
        return;
    }
}

}  // namespace hb
