/*
 * Paints filled bars and shadowed text on the surface's one shared canvas, each call going first
 * to the log, if there is one, with its arguments as given.
 */
#include "form/HighwayBorvale.h"

namespace hb {

using components::TBrushStyle;

void TForm1::barra(int32_t x1, int32_t y1, int32_t x2, int32_t y2, TColor cor) {
    if (platform_.log != nullptr) platform_.log->barra(x1, y1, x2, y2, cor);
    components::TCanvas& canvas = DXDraw1.Surface.Canvas;
    canvas.Brush.SetColor(cor);
    canvas.FillRect({x1, y1, x2, y2});
    canvas.Release();
}

void TForm1::texto(int32_t x, int32_t y, std::string_view frase, char alinhamento, uint8_t tamanho, TColor cor) {
    if (platform_.log != nullptr) platform_.log->texto(x, y, frase, alinhamento, tamanho, cor);
    components::TCanvas& canvas = DXDraw1.Surface.Canvas;
    canvas.Brush.SetStyle(TBrushStyle::bsClear);
    canvas.Font.Size = tamanho;
    canvas.Font.Color = RGB(0, 0, 0);
    canvas.Font.Name = "Courier";
    int32_t d = 0;
    // With a text 100 wide and x 400, 'c' starts it at 350 and 'e' at 300, so it ends at x; any
    // other value, such as the score's '-', starts it at x.
    if (alinhamento == 'c') d = Round(canvas.TextWidth(frase) / 2.0);
    if (alinhamento == 'e') d = canvas.TextWidth(frase);
    // The black shadow goes down first, one pixel right and below, so that the coloured text lies
    // over it.
    canvas.TextOut(x - d + 1, y + 1, frase);
    canvas.Font.Color = cor;
    canvas.TextOut(x - d, y, frase);
    canvas.Release();
}

}  // namespace hb
