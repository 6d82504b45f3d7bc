// The road and the scoreboard: tile order, life icons by cycle, the score's
// digits, the time bar's colour and width, and a few pixels where the
// picture itself is the rule.
#include "playfield_support.h"

namespace hb {
namespace {

using test::Campo;

using Cenario = Campo;

constexpr TColor kVerde = RGB(0, 255, 0);
constexpr TColor kAmarelo = RGB(255, 255, 0);
constexpr TColor kVermelho = RGB(255, 0, 0);

TEST_F(Cenario, RoadIsEightColumnsOfEightTiles) {
    f.desenhacenario();
    std::vector<std::string> quer;
    const struct {
        int tile;
        int y;
    } linhas[8] = {{1, -20}, {1, 21}, {0, 68}, {0, 168}, {1, 268}, {0, 315}, {0, 415}, {1, 515}};
    for (int i = 0; i < 8; ++i)
        for (const auto& l : linhas) quer.push_back("Draw Cenario " + std::to_string(l.tile) + " " + std::to_string(100 * i) + " " + std::to_string(l.y));
    EXPECT_EQ(desenhos(), quer);
}

// The operations of desenhaplacar of one kind, in order.
std::vector<std::string> so(const std::vector<std::string>& d, const std::string& prefixo) {
    std::vector<std::string> out;
    for (const auto& s : d)
        if (s.rfind(prefixo, 0) == 0) out.push_back(s);
    return out;
}

TEST_F(Cenario, LifeIconsFollowTheCycle) {
    struct Caso {
        uint8_t ciclo;
        int icone;
        int esquerda;
    };
    const Caso casos[] = {{0, 1, 15},  {14, 1, 15}, {15, 2, 10}, {19, 2, 10}, {20, 3, 20},
                          {34, 3, 20}, {35, 2, 10}, {39, 2, 10}};
    for (const Caso& c : casos) {
        g.ciclo = c.ciclo;
        g.vidas = 3;
        h.log.clear();
        f.desenhaplacar();
        std::vector<std::string> quer;
        for (int i = 0; i < 3; ++i)
            quer.push_back("Draw Icones " + std::to_string(c.icone) + " " + std::to_string(60 * i + c.esquerda) + " 480");
        EXPECT_EQ(so(desenhos(), "Draw"), quer) << int{c.ciclo};
    }
}

TEST_F(Cenario, AtMostSixLifeIcons) {
    struct Caso {
        uint8_t vidas;
        size_t icones;
    };
    for (const Caso c : {Caso{0, 0}, Caso{1, 1}, Caso{5, 5}, Caso{6, 6}, Caso{7, 6}, Caso{255, 6}}) {
        g.vidas = c.vidas;
        g.ciclo = 20;
        h.log.clear();
        f.desenhaplacar();
        const auto icones = so(desenhos(), "Draw");
        EXPECT_EQ(icones.size(), c.icones) << int{c.vidas};
        if (c.icones == 6) {
            EXPECT_EQ(icones.back(), "Draw Icones 3 320 480");
        }
        // The band, the score and the time bar are drawn whatever the lives.
        EXPECT_EQ(desenhos().front(), "barra 0 555 800 600 0");
        EXPECT_EQ(so(desenhos(), "texto").size(), 1u);
    }
}

TEST_F(Cenario, ScoreIsItsUnsignedDecimalDigits) {
    struct Caso {
        uint32_t pontos;
        const char* texto;
    };
    const Caso casos[] = {{0, "texto 370 550 '0' - 42 16777215"},
                          {250, "texto 370 550 '250' - 42 16777215"},
                          {1000000, "texto 370 550 '1000000' - 42 16777215"},
                          {2147483648u, "texto 370 550 '2147483648' - 42 16777215"},
                          {4294967295u, "texto 370 550 '4294967295' - 42 16777215"}};
    for (const Caso& c : casos) {
        g.pontos = c.pontos;
        h.log.clear();
        f.desenhaplacar();
        EXPECT_EQ(so(desenhos(), "texto"), (std::vector<std::string>{c.texto}));
    }
}

TEST_F(Cenario, TimeBarColourAndWidth) {
    struct Caso {
        int16_t tempo;
        int32_t esquerda;
        TColor cor;
    };
    const Caso casos[] = {{1000, 580, kVerde},  {500, 680, kVerde},   {499, 680, kAmarelo}, {250, 730, kAmarelo},
                          {249, 730, kVermelho}, {3, 779, kVermelho}, {2, 780, kVermelho}, {0, 780, kVermelho}};
    for (const Caso& c : casos) {
        g.tempo = c.tempo;
        h.log.clear();
        f.desenhaplacar();
        const auto barras = so(desenhos(), "barra");
        ASSERT_EQ(barras.size(), 2u);
        EXPECT_EQ(barras[1], "barra " + std::to_string(c.esquerda) + " 565 780 585 " + std::to_string(c.cor)) << c.tempo;
        // The time bar is the last thing drawn.
        EXPECT_EQ(desenhos().back(), barras[1]);
    }
}

// --- Pixels ----------------------------------------------------------------

uint32_t px(TColor c) { return components::pixelFromColor(c); }

TEST_F(Cenario, TimeBarColumnsOnTheSurface) {
    struct Caso {
        int16_t tempo;
        int primeira;  // first bar column; the bar ends at 779
        TColor cor;
    };
    for (const Caso c : {Caso{1000, 580, kVerde}, Caso{499, 680, kAmarelo}, Caso{249, 730, kVermelho}, Caso{3, 779, kVermelho},
                         Caso{2, 780, kVermelho}}) {
        g.tempo = c.tempo;
        g.vidas = 0;
        g.pontos = 0;
        f.desenhaplacar();
        const auto& s = f.DXDraw1.Surface;
        for (int y = 560; y < 590; ++y) {
            for (int x = 560; x < 800; ++x) {
                const bool nabarra = y >= 565 && y < 585 && x >= c.primeira && x < 780;
                ASSERT_EQ(s.pixel(x, y), nabarra ? px(c.cor) : px(RGB(0, 0, 0))) << c.tempo << " at " << x << "," << y;
            }
        }
    }
}

TEST_F(Cenario, ScoreboardBandCoversRows555To599) {
    g.vidas = 0;
    g.pontos = 0;
    f.desenhacenario();
    f.desenhaplacar();
    const auto& s = f.DXDraw1.Surface;
    const uint32_t negro = px(RGB(0, 0, 0));
    // Left of the score nothing but the band lies on those rows; the
    // scenery shows right above them.
    for (int x = 0; x < 360; ++x) {
        EXPECT_NE(s.pixel(x, 554), negro) << x;
        for (int y = 555; y < 600; ++y) ASSERT_EQ(s.pixel(x, y), negro) << x << "," << y;
    }
}

TEST_F(Cenario, SceneryCoversEveryRowAboveTheBand) {
    // Plain tiles are mid grey: after the scenery no pixel of rows 0 to 561
    // keeps what was there before.
    auto& s = f.DXDraw1.Surface;
    std::fill(s.pixels().begin(), s.pixels().end(), 0x123456u);
    f.desenhacenario();
    for (int y = 0; y < 600; ++y)
        for (int x = 0; x < 800; ++x) ASSERT_EQ(s.pixel(x, y) == 0x123456u, y >= 562) << x << "," << y;
}

}  // namespace
}  // namespace hb
