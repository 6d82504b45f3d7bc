// The fixed parts of every play-screen picture: the road from tiles, and
// the scoreboard with the life icons, the score and the time bar.
#include "form/HighwayBorvale.h"

namespace hb {

void TForm1::desenhacenario() {
    // Per column: the two top sidewalk rows, the upper carriageway, the
    // median, the lower carriageway and the bottom sidewalk.
    struct TLinha {
        int tile;
        int32_t y;
    };
    constexpr TLinha kLinhas[8] = {{1, -20}, {1, 21}, {0, 68}, {0, 168}, {1, 268}, {0, 315}, {0, 415}, {1, 515}};
    // The same tiles every tick: the surface keeps them as its background
    // and draws again only where something else was drawn since.
    DXDraw1.Surface.beginBackground();
    for (int i = 0; i < 8; ++i) {
        const int32_t x = 100 * i;
        for (const TLinha& l : kLinhas) DXImageListCenario.Items[l.tile].Draw(DXDraw1.Surface, x, l.y, 0);
    }
    DXDraw1.Surface.endBackground();
}

void TForm1::desenhaplacar() {
    barra(0, 555, 800, 600, RGB(0, 0, 0));

    // At most six life icons, all in the pose that the cycle gives.
    int icone = 1;
    int32_t esquerda = 15;
    if (g.ciclo >= 15 && g.ciclo <= 19) {
        icone = 2;
        esquerda = 10;
    } else if (g.ciclo >= 20 && g.ciclo <= 34) {
        icone = 3;
        esquerda = 20;
    } else if (g.ciclo >= 35 && g.ciclo <= 39) {
        icone = 2;
        esquerda = 10;
    }
    for (int i = 0; i <= g.vidas - 1; ++i) {
        if (i > 5) break;
        DXImageListIcones.Items[icone].Draw(DXDraw1.Surface, 60 * i + esquerda, 480, 0);
    }

    // The score in decimal, unsigned, written into a buffer on the stack.
    char digitos[10];
    int n = 0;
    uint32_t p = g.pontos;
    char invertido[10];
    do {
        invertido[n++] = static_cast<char>('0' + p % 10);
        p /= 10;
    } while (p != 0);
    for (int i = 0; i < n; ++i) digitos[i] = invertido[n - 1 - i];
    texto(370, 550, std::string_view(digitos, static_cast<size_t>(n)), '-', 42, RGB(255, 255, 255));

    TColor cor = RGB(0, 255, 0);
    if (g.tempo < 500) cor = RGB(255, 255, 0);
    if (g.tempo < 250) cor = RGB(255, 0, 0);
    barra(780 - Round(g.tempo / 5.0), 565, 780, 585, cor);
}

}  // namespace hb
