// The scoreboard's digits stand on the bottom rows of the screen: the
// widest score, drawn where the game draws it, keeps all of its ink on the
// 800 x 600 surface, while the drawing call records the position it was
// given.
#include "playfield_support.h"


#include "components/Font.h"

namespace hb {
namespace {

using test::Campo;

using Placar = Campo;

using test::courier;

TEST_F(Placar, TheWidestScoreKeepsAllItsInkOnTheScreen) {
    const char* const kWidest = "4294967295";
    g.pontos = 4294967295u;
    g.vidas = 0;
    g.tempo = 0;  // no time bar over the digits
    // the test harness has no font of its own: the game's face, as the
    // program's start-up gives it
    f.DXDraw1.Surface.Canvas.SetFontFace(&courier());
    f.desenhaplacar();
    ASSERT_EQ(desenhos()[1], std::string("texto 370 550 '") + kWidest + "' - 42 16777215");

    // On the black band the shadow is black too: every pixel the white
    // digits cover at all is not black. Their count is the glyphs' inked
    // pixels, so none is lost past an edge; monospaced digits do not
    // overlap.
    const auto& s = f.DXDraw1.Surface;
    ASSERT_EQ(s.Width(), 800);
    ASSERT_EQ(s.Height(), 600);
    const components::FontFace& face = courier();
    const int em = components::FontFace::emPixels(42);
    int inked = 0;
    for (const char* c = kWidest; *c != '\0'; ++c)
        for (uint8_t a : face.glyph(em, static_cast<uint32_t>(*c)).coverage) inked += a != 0;
    const uint32_t negro = components::pixelFromColor(RGB(0, 0, 0));
    int shown = 0, lowest = 0, rightmost = 0;
    for (int y = 555; y < 600; ++y)
        for (int x = 360; x < 800; ++x)
            if (s.pixel(x, y) != negro) {
                ++shown;
                lowest = std::max(lowest, y);
                rightmost = std::max(rightmost, x);
            }
    EXPECT_EQ(shown, inked) << "ink rows down to " << lowest;
    EXPECT_EQ(lowest, 599) << "the digits still stand on the bottom row";
    EXPECT_LT(rightmost, 370 + face.textWidth(em, kWidest));
}

}  // namespace
}  // namespace hb
