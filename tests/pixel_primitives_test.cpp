// Pixel tests of the platform layer's drawing: filled rectangles, text, and
// the plain and turned image blits, on tiny surfaces where every pixel can
// be checked.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/ImageList.h"
#include "platform/Surface.h"

namespace hb::platform {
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

}  // namespace
}  // namespace hb::platform
