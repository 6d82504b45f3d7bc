// Hitboxes and the hits: the one overlap test between an object's box and
// the character's, and the per-frame test of the character against every
// vehicle and walker.
#include "form/HighwayBorvale.h"
#include "rules/Traffic.h"

namespace hb {

bool sobrepoe(int32_t ox, int32_t oy, const TCaixa& o, double px, double py, const TCaixa& p) {
    // The object's edges are whole numbers; the character's are its double
    // anchor plus the offsets, compared without rounding. The sums are made
    // in 64 bits: the anchors in use are small, but no input can overflow.
    const auto borda = [](int32_t a, int32_t d) { return static_cast<double>(int64_t{a} + int64_t{d}); };
    if (!(borda(ox, o.dir) > px + p.esq)) return false;
    if (!(borda(oy, o.base) > py + p.topo)) return false;
    if (!(borda(ox, o.esq) < px + p.dir)) return false;
    if (!(borda(oy, o.topo) < py + p.base)) return false;
    return true;
}

void TForm1::colisao() {
    for (const TInimigo& s : g.inimigos) {
        if (s.tipo == 0 || g.estado != kAndando || g.protecao != 0) continue;
        if (!sobrepoe(s.x, s.y, s.caixa, g.jogadorx, g.jogadory, g.caixajogador)) continue;
        if (eveiculo(s.tipo)) {
            g.estado = kAtropelado;
            g.impulso = 15.0;
            DXWaveList1.Items[assets::kBatida].Play(false);
            const uint32_t r = Random(10);
            DXWaveList1.Items[r < 5 ? assets::kGrito01 : assets::kGrito02].Play(false);
            // Thrown the way the vehicle drives.
            if (indoparadireita(s.angulo)) g.direcao = kEsquerda;
            if (indoparaesquerda(s.angulo)) g.direcao = kDireita;
        } else if (ecaminhante(s.tipo)) {
            g.estado = kDerrubado;
            DXWaveList1.Items[assets::kGrito01].Play(false);
        }
    }
}

}  // namespace hb
