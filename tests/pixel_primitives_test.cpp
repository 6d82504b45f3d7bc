// Pixel tests of the platform layer's drawing: filled rectangles, text, and
// the plain and turned image blits, on tiny surfaces where every pixel can
// be checked.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "components/Font.h"
#include "components/ImageList.h"
#include "components/Surface.h"

namespace hb::components {
namespace {

constexpr uint32_t kBack = 0x102030;  // the surfaces' background

void clear(TDirectDrawSurface& s, uint32_t px = kBack) {
    for (auto& p : s.pixels()) p = px;
}

// The surface as rows of characters: '.' for the background, the mapped
// character for a known pixel, '?' for anything else.
std::vector<std::string> picture(const TDirectDrawSurface& s, const std::vector<std::pair<uint32_t, char>>& legend) {
    std::vector<std::string> rows;
    for (int y = 0; y < s.Height(); ++y) {
        std::string row;
        for (int x = 0; x < s.Width(); ++x) {
            const uint32_t p = s.pixel(x, y);
            char ch = p == kBack ? '.' : '?';
            for (const auto& [px, c] : legend)
                if (p == px) ch = c;
            row += ch;
        }
        rows.push_back(row);
    }
    return rows;
}

// ---------------------------------------------------------------- FillRect

struct FillCase {
    const char* name;
    TRect rect;
    std::vector<std::string> expected;  // 6 x 4 surface, '#' filled
};

TEST(PixelFillRect, EdgesExclusiveEmptyAndClipped) {
    const std::vector<FillCase> cases = {
        {"inner", {1, 1, 4, 3}, {"......", ".###..", ".###..", "......"}},
        {"one pixel", {2, 1, 3, 2}, {"......", "..#...", "......", "......"}},
        {"empty width", {3, 1, 3, 3}, {"......", "......", "......", "......"}},
        {"empty height", {1, 2, 4, 2}, {"......", "......", "......", "......"}},
        {"reversed", {4, 3, 1, 1}, {"......", "......", "......", "......"}},
        {"past left", {-5, 1, 2, 2}, {"......", "##....", "......", "......"}},
        {"past right", {4, 0, 99, 1}, {"....##", "......", "......", "......"}},
        {"past top", {0, -9, 1, 2}, {"#.....", "#.....", "......", "......"}},
        {"past bottom", {5, 3, 6, 40}, {"......", "......", "......", ".....#"}},
        {"whole and more", {INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX}, {"######", "######", "######", "######"}},
        {"entirely left", {-10, 0, 0, 4}, {"......", "......", "......", "......"}},
        {"entirely below", {0, 4, 6, 9}, {"......", "......", "......", "......"}},
    };
    for (const auto& c : cases) {
        TDirectDrawSurface s(6, 4);
        clear(s);
        s.Canvas.Brush.SetColor(0x0000ff);  // red
        s.Canvas.FillRect(c.rect);
        EXPECT_EQ(picture(s, {{0xff0000, '#'}}), c.expected) << c.name;
        EXPECT_TRUE(s.Canvas.HoldsContext()) << c.name;
        s.Canvas.Release();
        EXPECT_FALSE(s.Canvas.HoldsContext()) << c.name;
    }
}

TEST(PixelFillRect, ClearBrushPaintsNothingAndColourMakesItSolidAgain) {
    TDirectDrawSurface s(4, 2);
    clear(s);
    s.Canvas.Brush.SetColor(0x00ff00);
    s.Canvas.Brush.SetStyle(TBrushStyle::bsClear);
    s.Canvas.FillRect({0, 0, 4, 2});
    EXPECT_EQ(picture(s, {}), (std::vector<std::string>{"....", "...."}));
    EXPECT_TRUE(s.Canvas.HoldsContext());
    s.Canvas.Brush.SetColor(0x00ff00);
    s.Canvas.FillRect({0, 0, 2, 1});
    EXPECT_EQ(picture(s, {{0x00ff00, 'g'}}), (std::vector<std::string>{"gg..", "...."}));
}

TEST(PixelSurface, ColourConversionAndNegativeSizes) {
    EXPECT_EQ(pixelFromColor(0x123456), 0x563412u);
    EXPECT_EQ(pixelFromColor(0xff000000u | 0x0000ff), 0xff0000u);  // the top byte is dropped
    TDirectDrawSurface empty(-5, 3);
    EXPECT_EQ(empty.Width(), 0);
    EXPECT_TRUE(empty.pixels().empty());
    empty.Canvas.Brush.SetColor(0);
    empty.Canvas.FillRect({0, 0, 10, 10});  // nothing to paint, nothing to crash
}

// ---------------------------------------------------------------- Draw

constexpr uint32_t kW = kColorKey;
constexpr uint32_t kA = 0xaa0000, kB = 0x00bb00, kC = 0x0000cc, kD = 0xdddd00;

// A 3 x 2 image: A W B / C D W (W is the colour key).
struct Lists {
    TDXImageList opaque{0, "Opaque", false};
    TDXImageList keyed{1, "Keyed", true};
    Lists() {
        const std::vector<uint8_t> rgb = {0xaa, 0, 0, 0xff, 0xff, 0xff, 0, 0xbb, 0, 0, 0, 0xcc, 0xdd, 0xdd, 0, 0xff, 0xff, 0xff};
        opaque.add(3, 2, rgb);
        keyed.add(3, 2, rgb);
    }
};

const std::vector<std::pair<uint32_t, char>> kLegend = {{kA, 'A'}, {kB, 'B'}, {kC, 'C'}, {kD, 'D'}, {kW, 'W'}};

TEST(PixelDraw, ColourKeySkippedOnlyInTransparentLists) {
    Lists l;
    TDirectDrawSurface s(5, 3);
    clear(s);
    l.opaque.Items[0].Draw(s, 1, 0, 0);
    EXPECT_EQ(picture(s, kLegend), (std::vector<std::string>{".AWB.", ".CDW.", "....."}));
    clear(s);
    l.keyed.Items[0].Draw(s, 1, 1, 0);
    EXPECT_EQ(picture(s, kLegend), (std::vector<std::string>{".....", ".A.B.", ".CD.."}));
}

TEST(PixelDraw, ClippedAtEveryEdge) {
    struct Case {
        int x, y;
        std::vector<std::string> expected;  // 4 x 3 surface
    };
    const std::vector<Case> cases = {
        {-1, 0, {"WB..", "DW..", "...."}},
        {-2, 1, {"....", "B...", "W..."}},
        {-3, 0, {"....", "....", "...."}},
        {2, 0, {"..AW", "..CD", "...."}},
        {4, 0, {"....", "....", "...."}},
        {0, -1, {"CDW.", "....", "...."}},
        {1, 2, {"....", "....", ".AWB"}},
        {0, 3, {"....", "....", "...."}},
        {INT32_MAX, INT32_MAX, {"....", "....", "...."}},
        {INT32_MIN, INT32_MIN, {"....", "....", "...."}},
        {INT32_MAX - 1, 0, {"....", "....", "...."}},
    };
    Lists l;
    for (const auto& c : cases) {
        TDirectDrawSurface s(4, 3);
        clear(s);
        l.opaque.Items[0].Draw(s, c.x, c.y, 0);
        EXPECT_EQ(picture(s, kLegend), c.expected) << c.x << "," << c.y;
    }
}

TEST(PixelDraw, TallImageAboveTheTopShowsItsLowerRows) {
    TDXImageList list{0, "Tiles", false};
    std::vector<uint8_t> rgb(static_cast<size_t>(2 * 47 * 3));
    for (int row = 0; row < 47; ++row)
        for (int col = 0; col < 2; ++col) rgb[static_cast<size_t>((row * 2 + col) * 3)] = static_cast<uint8_t>(row);
    list.add(2, 47, rgb);
    TDirectDrawSurface s(2, 40);
    clear(s);
    list.Items[0].Draw(s, 0, -20, 0);
    for (int y = 0; y < 27; ++y) EXPECT_EQ(s.pixel(0, y), static_cast<uint32_t>(20 + y) << 16) << y;
    for (int y = 27; y < 40; ++y) EXPECT_EQ(s.pixel(1, y), kBack) << y;
}

TEST(PixelDraw, OtherPatternsDrawNothingButEveryCallIsLogged) {
    Lists l;
    TickLog log;
    l.keyed.setLog(&log);
    TDirectDrawSurface s(4, 3);
    clear(s);
    l.keyed.Items[0].Draw(s, 0, 0, 1);
    l.keyed.Items[0].Draw(s, 500, -500, 0);  // off the surface, still recorded
    EXPECT_EQ(picture(s, kLegend), (std::vector<std::string>{"....", "....", "...."}));
    ASSERT_EQ(log.ops().size(), 2u);
    EXPECT_EQ(log.ops()[0].kind, DrawKind::Draw);
    EXPECT_EQ(log.ops()[0].list, 1);
    EXPECT_EQ(log.ops()[1].a[0], 500);
    EXPECT_EQ(log.ops()[1].a[1], -500);
}

TEST(PixelDraw, AddRefusesPixelsThatDoNotMatchTheSize) {
    TDXImageList list{0, "Bad", false};
    EXPECT_THROW(list.add(2, 2, std::vector<uint8_t>(11)), std::invalid_argument);
    EXPECT_THROW(list.add(-1, 2, {}), std::invalid_argument);
    EXPECT_EQ(list.Items.Count(), 0);
}

// ---------------------------------------------------------------- DrawRotate

// An image whose every pixel names its own column and row.
std::vector<uint8_t> numberedRgb(int w, int h) {
    std::vector<uint8_t> rgb;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            rgb.push_back(static_cast<uint8_t>(x & 0xff));
            rgb.push_back(static_cast<uint8_t>(y & 0xff));
            rgb.push_back(static_cast<uint8_t>(1 + (x >> 8)));
        }
    return rgb;
}

TEST(PixelDrawRotate, AngleZeroAboutTheMiddleEqualsDraw) {
    struct Case {
        int w, h, x, y;
    };
    // Positions inside, clipped at each edge, and an image wider than the
    // blit's column chunk.
    const std::vector<Case> cases = {{4, 2, 4, 3}, {4, 2, 0, 3}, {4, 2, 8, 3}, {4, 2, 4, 0}, {4, 2, 4, 6},
                                     {6, 4, -2, -1}, {2, 2, 1, 1}, {300, 2, 150, 2}, {300, 2, 170, 1}};
    for (bool transparent : {false, true}) {
        for (const auto& c : cases) {
            TDXImageList list{0, "L", transparent};
            std::vector<uint8_t> rgb = numberedRgb(c.w, c.h);
            for (size_t i = 0; i < 3; ++i) rgb[3 + i] = 0xff;  // one colour-key pixel
            list.add(c.w, c.h, rgb);
            TDirectDrawSurface want(c.w > 8 ? 320 : 8, 6), got(c.w > 8 ? 320 : 8, 6);
            clear(want);
            clear(got);
            list.Items[0].Draw(want, c.x - c.w / 2, c.y - c.h / 2, 0);
            for (int angle : {0, 256, -256, 512, INT32_MIN}) {
                clear(got);
                list.Items[0].DrawRotate(got, c.x, c.y, c.w, c.h, 0, 0.5, 0.5, angle);
                EXPECT_EQ(got.pixels(), want.pixels())
                    << c.w << "x" << c.h << " at " << c.x << "," << c.y << " angle " << angle << " transparent " << transparent;
            }
        }
    }
}

TEST(PixelDrawRotate, QuarterTurnsAboutTheTopLeftCorner) {
    struct Case {
        std::vector<int> angles;
        int x, y;
        std::vector<std::string> expected;  // 6 x 5 surface
    };
    // The 3 x 2 image A W B / C D W. A quarter turn (64) brings the top edge
    // to the right-hand side; the pivot, the image's top-left corner, lands
    // on (x, y).
    const std::vector<Case> cases = {
        {{0, 256}, 1, 1, {"......", ".AWB..", ".CDW..", "......", "......"}},
        {{64, -192, 320}, 3, 1, {"......", ".CA...", ".DW...", ".WB...", "......"}},
        {{128, -128}, 4, 3, {"......", ".WDC..", ".BWA..", "......", "......"}},
        {{192, -64}, 1, 4, {"......", ".BW...", ".WD...", ".AC...", "......"}},
        {{64}, 1, 0, {"A.....", "W.....", "B.....", "......", "......"}},  // clipped at the left
    };
    Lists l;
    for (const auto& c : cases) {
        for (int angle : c.angles) {
            TDirectDrawSurface s(6, 5);
            clear(s);
            l.opaque.Items[0].DrawRotate(s, c.x, c.y, 3, 2, 0, 0.0, 0.0, angle);
            EXPECT_EQ(picture(s, kLegend), c.expected) << "angle " << angle;
        }
    }
}

TEST(PixelDrawRotate, QuarterTurnSkipsTheColourKeyInTransparentLists) {
    Lists l;
    TDirectDrawSurface s(6, 5);
    clear(s);
    l.keyed.Items[0].DrawRotate(s, 3, 1, 3, 2, 0, 0.0, 0.0, 64);
    EXPECT_EQ(picture(s, kLegend), (std::vector<std::string>{"......", ".CA...", ".D....", "..B...", "......"}));
}

TEST(PixelDrawRotate, ScaledToTheGivenRectangle) {
    // A 33 x 109 image drawn at 32 x 108 loses one column and one row; a
    // 3 x 2 image drawn at 6 x 4 doubles every pixel.
    TDXImageList list{0, "L", false};
    list.add(33, 109, numberedRgb(33, 109));
    TDirectDrawSurface s(40, 120);
    clear(s);
    list.Items[0].DrawRotate(s, 2, 3, 32, 108, 0, 0.0, 0.0, 0);
    std::set<uint32_t> cols, rows;
    for (int y = 0; y < 120; ++y)
        for (int x = 0; x < 40; ++x) {
            const bool inside = x >= 2 && x < 34 && y >= 3 && y < 111;
            const uint32_t p = s.pixel(x, y);
            ASSERT_EQ(p != kBack, inside) << x << "," << y;
            if (!inside) continue;
            const uint32_t ix = (p >> 16) & 0xff, iy = (p >> 8) & 0xff;
            EXPECT_EQ(ix, static_cast<uint32_t>(std::floor((x - 2 + 0.5) * 33 / 32))) << x << "," << y;
            EXPECT_EQ(iy, static_cast<uint32_t>(std::floor((y - 3 + 0.5) * 109 / 108))) << x << "," << y;
            cols.insert(ix);
            rows.insert(iy);
        }
    EXPECT_EQ(cols.size(), 32u);
    EXPECT_EQ(rows.size(), 108u);
    EXPECT_EQ(*cols.rbegin(), 32u);
    EXPECT_EQ(*rows.rbegin(), 108u);

    Lists l;
    TDirectDrawSurface big(8, 5);
    clear(big);
    l.opaque.Items[0].DrawRotate(big, 1, 0, 6, 4, 0, 0.0, 0.0, 0);
    EXPECT_EQ(picture(big, kLegend), (std::vector<std::string>{".AAWWBB.", ".AAWWBB.", ".CCDDWW.", ".CCDDWW.", "........"}));
}

TEST(PixelDrawRotate, EighthTurnIsSymmetricAboutThePivot) {
    // A 4 x 4 square turned by 45 degrees about its middle covers the pixel
    // centres within 2·√2 of the pivot in the 1-norm: 12 pixels around
    // (4, 4), the same for every eighth turn and its negative.
    TDXImageList list{0, "L", false};
    list.add(4, 4, std::vector<uint8_t>(48, 0x40));
    for (int angle : {32, 96, 160, 224, -32}) {
        TDirectDrawSurface s(8, 8);
        clear(s);
        list.Items[0].DrawRotate(s, 4, 4, 4, 4, 0, 0.5, 0.5, angle);
        int count = 0;
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x) {
                const double a = x + 0.5 - 4, b = y + 0.5 - 4;
                const bool inside = std::fabs(a) + std::fabs(b) < 2.0 * std::sqrt(2.0);
                EXPECT_EQ(s.pixel(x, y) == 0x404040u, inside) << "angle " << angle << " at " << x << "," << y;
                count += s.pixel(x, y) == 0x404040u;
            }
        EXPECT_EQ(count, 12) << "angle " << angle;
    }
}

TEST(PixelDrawRotate, SmallTurnsMapBackToTheNearestPixel) {
    // Turning by one 256th of a turn keeps a 10 x 10 image's middle in
    // place: the pixel at the pivot still shows the image's middle pixel.
    TDXImageList list{0, "L", false};
    list.add(10, 10, numberedRgb(10, 10));
    for (int angle : {1, -1, 255, 3}) {
        TDirectDrawSurface s(20, 20);
        clear(s);
        list.Items[0].DrawRotate(s, 10, 10, 10, 10, 0, 0.5, 0.5, angle);
        EXPECT_EQ(s.pixel(10, 10), (5u << 16) | (5u << 8) | 1u) << angle;
        EXPECT_EQ(s.pixel(0, 0), kBack) << angle;
        EXPECT_EQ(s.pixel(19, 19), kBack) << angle;
    }
}

TEST(PixelDrawRotate, DegenerateAndAbsurdArgumentsDrawNothingButAreLogged) {
    struct Case {
        const char* name;
        int32_t x, y, w, h, pattern;
        double cx, cy;
        int32_t angle;
    };
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const std::vector<Case> cases = {
        {"zero width", 2, 2, 0, 2, 0, 0.5, 0.5, 0},
        {"zero height", 2, 2, 3, 0, 0, 0.5, 0.5, 64},
        {"negative width", 2, 2, -3, 2, 0, 0.5, 0.5, 10},
        {"other pattern", 2, 2, 3, 2, 1, 0.5, 0.5, 0},
        {"far right", INT32_MAX, 2, 3, 2, 0, 0.5, 0.5, 0},
        {"far left", INT32_MIN, 2, 3, 2, 0, 0.5, 0.5, 33},
        {"far below", 2, INT32_MAX, 3, 2, 0, 0.5, 0.5, 64},
        {"far above, huge", 2, INT32_MIN, INT32_MAX, 100, 0, 0.0, 0.0, 7},
        {"far corner, huge", INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX, 0, 0.0, 0.0, 0},
        {"huge pivot", 2, 2, 3, 2, 0, 1e300, -1e300, 5},
        {"infinite pivot", 2, 2, 3, 2, 0, inf, 0.5, 0},
        {"NaN pivot", 2, 2, 3, 2, 0, 0.5, nan, 20},
    };
    Lists l;
    TickLog log;
    l.opaque.setLog(&log);
    for (const auto& c : cases) {
        TDirectDrawSurface s(6, 5);
        clear(s);
        log.clear();
        l.opaque.Items[0].DrawRotate(s, c.x, c.y, c.w, c.h, c.pattern, c.cx, c.cy, c.angle);
        EXPECT_EQ(picture(s, kLegend), std::vector<std::string>(5, "......")) << c.name;
        ASSERT_EQ(log.ops().size(), 1u) << c.name;
        EXPECT_EQ(log.ops()[0].kind, DrawKind::DrawRotate) << c.name;
        EXPECT_EQ(log.ops()[0].a[4], c.angle) << c.name;
    }
}

TEST(PixelDrawRotate, HugeRectangleCoveringTheSurfaceStaysInBounds) {
    // The rectangle covers the whole surface; every pixel comes from the
    // image (a single colour) and nothing is written outside.
    TDXImageList list{0, "L", false};
    list.add(2, 2, std::vector<uint8_t>(12, 0x33));
    for (int angle : {0, 64, 17}) {
        TDirectDrawSurface s(6, 5);
        clear(s);
        list.Items[0].DrawRotate(s, 3, 2, INT32_MAX, INT32_MAX, 0, 0.5, 0.5, angle);
        for (uint32_t p : s.pixels()) EXPECT_EQ(p, 0x333333u) << angle;
    }
    // Half a turn about the top-left corner reaches up and left from a pivot
    // at the far end of the coordinate range, over the whole surface.
    TDirectDrawSurface s(6, 5);
    clear(s);
    list.Items[0].DrawRotate(s, INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX, 0, 0.0, 0.0, 128);
    for (uint32_t p : s.pixels()) EXPECT_EQ(p, 0x333333u);
}

// ---------------------------------------------------------------- Text

using test::courier;

TEST(PixelFont, EmHeightsOfPointSizes) {
    const std::vector<std::pair<int, int>> cases = {{75, 100}, {15, 20}, {80, 107}, {42, 56}, {9, 12},
                                                    {0, 0},    {-3, -4}, {INT32_MAX, INT32_MAX}, {INT32_MIN, INT32_MIN}};
    for (const auto& [points, em] : cases) EXPECT_EQ(FontFace::emPixels(points), em) << points;
}

TEST(PixelFont, MetricsAtTheGameSizes) {
    // Courier Prime: 2048 units to the em, every advance 1228 units wide
    // (0.6 em), ascent 1827 and descent 838 units.
    struct Case {
        int em, advance, ascent, cell;
        std::vector<std::pair<std::string, int>> widths;
    };
    const std::vector<Case> cases = {
        {20, 12, 18, 26, {{"HIGHWAY", 84}, {"UM JOGO DO ESTÚDIO BORVALE - 2026", 396}, {"APERTE Z PARA COMEÇAR", 252}}},
        {56, 34, 50, 73, {{"0000123", 238}, {"ÉÃÇÚ", 136}}},
        {100, 60, 89, 130, {{"HIGHWAY", 420}, {"CROSSING", 480}, {"BORVALE", 420}}},
        {107, 64, 95, 139, {{"FIM DO JOGO", 704}}},
    };
    const FontFace& f = courier();
    for (const auto& c : cases) {
        EXPECT_EQ(f.ascentPixels(c.em), c.ascent) << c.em;
        EXPECT_EQ(f.cellHeight(c.em), c.cell) << c.em;
        for (uint32_t cp = 32; cp < 256; ++cp) {
            // The soft hyphen has no advance; the micro sign is missing from
            // the face and shows its half-em "no glyph" box.
            if ((cp > 126 && cp < 160) || cp == 0xad || cp == 0xb5) continue;
            ASSERT_EQ(f.glyph(c.em, cp).advance, c.advance) << "em " << c.em << " code point " << cp;
        }
        for (const auto& [text, width] : c.widths) EXPECT_EQ(f.textWidth(c.em, text), width) << text;
        // The capital H stands on the baseline and is a little shorter than
        // the ascent, inside its advance.
        const Glyph& h = f.glyph(c.em, 'H');
        EXPECT_EQ(h.top + h.height, c.ascent) << c.em;
        EXPECT_GT(h.height, c.ascent / 2) << c.em;
        EXPECT_GE(h.left, 0) << c.em;
        EXPECT_LE(h.left + h.width, c.advance) << c.em;
        EXPECT_EQ(h.coverage.size(), static_cast<size_t>(h.width) * static_cast<size_t>(h.height));
        EXPECT_EQ(f.glyph(c.em, ' ').coverage.size(), 0u);
    }
    EXPECT_EQ(f.textWidth(20, ""), 0);
    EXPECT_EQ(f.textWidth(0, "HIGHWAY"), 0);
    EXPECT_EQ(f.textWidth(-5, "HIGHWAY"), 0);
}

TEST(PixelFont, AccentedCapitalsHaveTheirOwnGlyphs) {
    const FontFace& f = courier();
    for (uint32_t cp : {0xc9u, 0xc3u, 0xc7u, 0xdau}) {
        const Glyph& accented = f.glyph(56, cp);
        const Glyph& plain = f.glyph(56, cp == 0xc9 ? 'E' : cp == 0xc3 ? 'A' : cp == 0xc7 ? 'C' : 'U');
        EXPECT_NE(accented.coverage, plain.coverage) << cp;
        // The accent sits above the capital, the cedilla below the baseline.
        if (cp == 0xc7) {
            EXPECT_GT(accented.top + accented.height, plain.top + plain.height);
        } else {
            EXPECT_LT(accented.top, plain.top) << cp;
        }
    }
}

TEST(PixelFont, Utf8Decoding) {
    struct Case {
        std::string bytes;
        std::vector<uint32_t> codepoints;
    };
    const std::vector<Case> cases = {
        {"A\xc3\x89", {'A', 0xc9}},
        {"\xe2\x82\xac", {0x20ac}},
        {"\xf0\x9f\x98\x80", {0x1f600}},
        {"\xc3", {0xfffd}},                    // cut short
        {"\xc3" "A", {0xfffd, 'A'}},           // continuation missing
        {"\x80" "B", {0xfffd, 'B'}},           // stray continuation
        {"\xc0\xaf", {0xfffd, 0xfffd}},        // overlong
        {"\xed\xa0\x80", {0xfffd, 0xfffd, 0xfffd}},  // surrogate
        {"\xf4\x90\x80\x80", {0xfffd, 0xfffd, 0xfffd, 0xfffd}},  // past U+10FFFF
        {"\xff", {0xfffd}},
    };
    for (const auto& c : cases) {
        std::vector<uint32_t> got;
        for (size_t i = 0; i < c.bytes.size();) got.push_back(nextCodepoint(c.bytes, i));
        EXPECT_EQ(got, c.codepoints) << c.bytes;
    }
    size_t end = 1;
    EXPECT_EQ(nextCodepoint("A", end), 0xfffdu);
    EXPECT_EQ(end, 1u);
}

// One glyph's coverage at a surface pixel, for text drawn with its cell's
// top-left corner at (x, y); 0 outside the bitmap.
int coverageAt(const Glyph& g, int x, int y, int px, int py) {
    const int gx = px - x - g.left, gy = py - y - g.top;
    if (gx < 0 || gy < 0 || gx >= g.width || gy >= g.height) return 0;
    return g.coverage[static_cast<size_t>(gy) * static_cast<size_t>(g.width) + static_cast<size_t>(gx)];
}

uint32_t blend(uint32_t src, uint32_t dst, int a) {
    uint32_t out = 0;
    for (int shift : {16, 8, 0}) {
        const uint32_t s = (src >> shift) & 0xff, d = (dst >> shift) & 0xff;
        out |= ((s * static_cast<uint32_t>(a) + d * static_cast<uint32_t>(255 - a) + 127) / 255) << shift;
    }
    return out;
}

struct TextSurface {
    TDirectDrawSurface s;
    TextSurface(int w, int h, int points, TColor colour) : s(w, h) {
        clear(s);
        s.Canvas.SetFontFace(&courier());
        s.Canvas.Font.Size = points;
        s.Canvas.Font.Color = colour;
        s.Canvas.Brush.SetStyle(TBrushStyle::bsClear);
    }
};

TEST(PixelText, GlyphsBlendedAtTheCellsTopLeftOverAClearBackground) {
    // "HI" at 15 points (em 20) drawn at (3, 2) in red: every pixel is the
    // background blended with the red at the glyphs' coverage, the second
    // glyph one advance (12 pixels) on. Between and around the glyphs the
    // background stays as it was.
    TextSurface t(30, 30, 15, 0x0000ff);
    t.s.Canvas.TextOut(3, 2, "HI");
    const Glyph& h = courier().glyph(20, 'H');
    const Glyph& i = courier().glyph(20, 'I');
    int inked = 0, kept = 0;
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 30; ++x) {
            const int a = std::max(coverageAt(h, 3, 2, x, y), coverageAt(i, 15, 2, x, y));
            EXPECT_EQ(t.s.pixel(x, y), blend(0xff0000, kBack, a)) << x << "," << y;
            inked += a == 255;
            kept += a == 0;
        }
    EXPECT_GT(inked, 5);
    EXPECT_GT(kept, 600);
    // The glyphs stand on the baseline, 18 pixels below the top line.
    EXPECT_EQ(h.top + h.height, 18);
    EXPECT_TRUE(t.s.Canvas.HoldsContext());
}

TEST(PixelText, SolidBrushPaintsTheCellFirst) {
    TextSurface t(40, 34, 15, 0xffffff);
    t.s.Canvas.Brush.SetColor(0x00ff00);
    t.s.Canvas.TextOut(2, 3, "I");
    const Glyph& g = courier().glyph(20, 'I');
    for (int y = 0; y < 34; ++y)
        for (int x = 0; x < 40; ++x) {
            const bool cell = x >= 2 && x < 14 && y >= 3 && y < 3 + 26;
            const uint32_t under = cell ? 0x00ff00u : kBack;
            EXPECT_EQ(t.s.pixel(x, y), blend(0xffffff, under, coverageAt(g, 2, 3, x, y))) << x << "," << y;
        }
}

TEST(PixelText, ClippedAtEveryEdgeLikeAWindowOntoALargerSurface) {
    // Text drawn partly off a small surface shows exactly the part that a
    // larger surface shows through the same window.
    const int points = 42;  // em 56
    const int margin = 100;
    TextSurface big(3 * margin, 3 * margin, points, 0x00ffff);
    big.s.Canvas.TextOut(margin - 30, margin - 20, "ÉAg");
    for (const auto& [x, y] : std::vector<std::pair<int, int>>{{-30, -20}, {-60, 10}, {30, -40}, {10, 30}, {-10, -10}}) {
        const int w = 60, h = 50;
        TextSurface small(w, h, points, 0x00ffff);
        small.s.Canvas.TextOut(x, y, "ÉAg");
        TextSurface ref(3 * margin, 3 * margin, points, 0x00ffff);
        ref.s.Canvas.TextOut(margin + x, margin + y, "ÉAg");
        bool any = false;
        for (int py = 0; py < h; ++py)
            for (int px = 0; px < w; ++px) {
                ASSERT_EQ(small.s.pixel(px, py), ref.s.pixel(margin + px, margin + py)) << x << "," << y << " at " << px << "," << py;
                any = any || small.s.pixel(px, py) != kBack;
            }
        EXPECT_TRUE(any) << x << "," << y;
    }
    for (const auto& [x, y] : std::vector<std::pair<int, int>>{
             {INT32_MAX, 0}, {INT32_MIN, 0}, {0, INT32_MAX}, {0, INT32_MIN}, {INT32_MAX, INT32_MAX}, {INT32_MAX - 5, INT32_MIN}}) {
        TextSurface small(20, 20, points, 0x00ffff);
        small.s.Canvas.TextOut(x, y, "ÉAg ÉAg");
        EXPECT_EQ(picture(small.s, {}), std::vector<std::string>(20, std::string(20, '.'))) << x << "," << y;
    }
}

TEST(PixelText, NothingDrawnForEmptyTextZeroSizeOrNoFace) {
    struct Case {
        const char* name;
        std::string text;
        int points;
        bool face;
    };
    const std::vector<Case> cases = {{"empty", "", 15, true}, {"size 0", "HI", 0, true}, {"negative size", "HI", -15, true},
                                     {"no face", "HI", 15, false}};
    for (const auto& c : cases) {
        for (bool solid : {false, true}) {
            TextSurface t(20, 20, c.points, 0xffffff);
            if (!c.face) t.s.Canvas.SetFontFace(nullptr);
            if (solid) t.s.Canvas.Brush.SetColor(0x00ff00);
            t.s.Canvas.TextOut(1, 1, c.text);
            EXPECT_EQ(picture(t.s, {}), std::vector<std::string>(20, std::string(20, '.'))) << c.name;
            EXPECT_TRUE(t.s.Canvas.HoldsContext()) << c.name;
            if (!c.face) {
                EXPECT_EQ(t.s.Canvas.TextWidth("HI"), 0);
            }
        }
    }
}

TEST(PixelText, HugeFontSizesStayBounded) {
    TextSurface t(30, 30, INT32_MAX, 0xffffff);
    EXPECT_GT(t.s.Canvas.TextWidth("H"), 0);
    t.s.Canvas.TextOut(-100, -100, "H");  // rendered at the largest em the face keeps
}

// ---------------------------------------------------------------- The game's primitives

// A game form whose surface has Courier Prime and a known background.
struct FormWithFont : hb::test::Harness {
    FormWithFont() {
        form->DXDraw1.Surface.Canvas.SetFontFace(&courier());
        clear(form->DXDraw1.Surface);
    }
    TDirectDrawSurface& surface() { return form->DXDraw1.Surface; }
};

TEST(PixelPrimitives, TextoAlignsDrawsAShadowAndLeavesTheBrushClear) {
    // texto's offset d: 'c' centres with d = Round(width / 2), halves to
    // even; 'e' ends the text at x; any other character starts it at x.
    // At 9 points (em 12) each glyph advances 7 pixels, so widths are odd.
    struct Case {
        std::string text;
        char align;
        uint8_t points;
        TColor colour;
        int d;
    };
    const std::vector<Case> cases = {
        {"A", 'c', 9, 0x00ffff, 4},       // 3.5 -> 4
        {"AAA", 'c', 9, 0x00ffff, 10},    // 10.5 -> 10
        {"AAAAA", 'c', 9, 0x00ffff, 18},  // 17.5 -> 18
        {"HIGHWAY", 'c', 15, 0xff00ff, 42},
        {"HI", 'e', 15, 0xffffff, 24},
        {"HI", 'd', 15, 0xffffff, 0},
        {"HI", '-', 15, 0xffffff, 0},
        {"ÉÃ", 'c', 42, 0x00ff00, 34},
        {"BLACK", 'e', 15, 0x000000, 60},  // black text over its own black shadow
    };
    for (const auto& c : cases) {
        FormWithFont f;
        f.form->texto(200, 100, c.text, c.align, c.points, c.colour);
        EXPECT_EQ(f.surface().Canvas.Brush.Style(), TBrushStyle::bsClear);
        EXPECT_FALSE(f.surface().Canvas.HoldsContext());

        // The same drawing made by hand: the shadow in black one pixel
        // right and down, then the text.
        TextSurface want(800, 600, c.points, 0);
        want.s.Canvas.TextOut(200 - c.d + 1, 101, c.text);
        want.s.Canvas.Font.Color = c.colour;
        want.s.Canvas.TextOut(200 - c.d, 100, c.text);
        EXPECT_TRUE(f.surface().pixels() == want.s.pixels()) << c.text << " '" << c.align << "'";

        // The shadow lies one pixel right of and below the text, so the
        // lowest inked row and the rightmost inked column are shadow alone:
        // black blended over the background, never lighter than it.
        int left = 800, right = -1, bottom = -1;
        for (int y = 0; y < 600; ++y)
            for (int x = 0; x < 800; ++x)
                if (f.surface().pixel(x, y) != kBack) {
                    left = std::min(left, x);
                    right = std::max(right, x);
                    bottom = std::max(bottom, y);
                }
        ASSERT_GE(right, 0) << c.text;
        EXPECT_GE(left, 200 - c.d) << c.text;
        const auto darkened = [](uint32_t p) {
            return ((p >> 16) & 0xff) <= ((kBack >> 16) & 0xff) && ((p >> 8) & 0xff) <= ((kBack >> 8) & 0xff) &&
                   (p & 0xff) <= (kBack & 0xff);
        };
        for (int x = 0; x < 800; ++x) EXPECT_TRUE(darkened(f.surface().pixel(x, bottom))) << c.text << " at " << x;
        for (int y = 0; y < 600; ++y) EXPECT_TRUE(darkened(f.surface().pixel(right, y))) << c.text << " at " << y;
    }
}

TEST(PixelPrimitives, BarraAfterTextoFillsSolid) {
    FormWithFont f;
    f.form->texto(10, 10, "HI", 'c', 15, 0xffffff);
    ASSERT_EQ(f.surface().Canvas.Brush.Style(), TBrushStyle::bsClear);
    f.form->barra(300, 200, 310, 205, 0x0000ff);
    EXPECT_FALSE(f.surface().Canvas.HoldsContext());
    for (int y = 198; y < 207; ++y)
        for (int x = 298; x < 312; ++x) {
            const bool inside = x >= 300 && x < 310 && y >= 200 && y < 205;
            EXPECT_EQ(f.surface().pixel(x, y), inside ? 0xff0000u : kBack) << x << "," << y;
        }
}

}  // namespace
}  // namespace hb::components
