// The valuables on the top sidewalk: drawing them and picking them up.
#include "form/HighwayBorvale.h"

namespace hb {

void TForm1::desenhaefeito() {
    for (TEfeito& e : g.efeitos) {
        if (e.tipo == 0) continue;
        e.quadro = static_cast<uint8_t>(e.tipo + 5);
        if (e.quadro >= DXImageListIcones.Items.Count()) continue;
        components::TPictureCollectionItem& img = DXImageListIcones.Items[e.quadro];
        // Bottom edge on the anchor, centred on it.
        img.Draw(DXDraw1.Surface, e.x - Round(img.Width() / 2.0), e.y - img.Height(), 0);
    }
}

void TForm1::pegaritem() {
    // Every item touched in the frame is taken, each with its own points and
    // sound; protection and the freeze do not matter here.
    for (TEfeito& e : g.efeitos) {
        if (e.tipo == 0 || g.estado != kAndando) continue;
        if (!sobrepoe(e.x, e.y, e.caixa, g.jogadorx, g.jogadory, g.caixajogador)) continue;
        g.pontos += 250;
        DXWaveList1.Items[assets::kOuro].Play(false);
        g.bonus = true;
        e.tipo = 0;
    }
}

}  // namespace hb
