// The surface redraws only what changed, and every pixel still ends as
// drawing each call as it came would leave it: the kept background (tiles
// drawn again only in the blocks touched since), the kept frame (a frame
// the same as the last is not drawn again), the colour-key runs and the
// glyph spans. Each case draws the same calls on a surface that keeps
// nothing (setCaching(false)) and compares every pixel, every frame.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <random>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "TestSupport.h"
#include "assets/AssetStore.h"
#include "run/Autopilot.h"
#include "components/Font.h"
#include "components/ImageList.h"
#include "components/Surface.h"

namespace hb::components {
namespace {

// A picture whose every pixel is different and not the key, with the key
// where `keyAt` says.
std::vector<uint8_t> patterned(int w, int h, uint8_t salt, const std::function<bool(int, int)>& keyAt) {
    std::vector<uint8_t> rgb;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const bool key = keyAt(x, y);
            rgb.push_back(key ? 0xff : static_cast<uint8_t>(x * 7 + salt));
            rgb.push_back(key ? 0xff : static_cast<uint8_t>(y * 5 + salt));
            rgb.push_back(key ? 0xff : salt);
        }
    return rgb;
}

// The fixtures: two opaque tiles, a keyed sprite with holes and a keyed
// wheel (a ring) for turning.
struct Pictures {
    TDXImageList tiles{0, "Tiles", false};
    TDXImageList sprites{1, "Sprites", true};
    Pictures() {
        tiles.add(20, 13, patterned(20, 13, 11, [](int, int) { return false; }));
        tiles.add(9, 30, patterned(9, 30, 97, [](int, int) { return false; }));
        sprites.add(11, 7, patterned(11, 7, 40, [](int x, int y) { return (x + y) % 4 == 0 || x == 5; }));
        sprites.add(9, 9, patterned(9, 9, 150, [](int x, int y) {
                        const int dx = x - 4, dy = y - 4;
                        return dx * dx + dy * dy < 5 || dx * dx + dy * dy > 16;
                    }));
    }
};

// A surface that keeps its background and frames, and one that keeps
// nothing, drawn with the same calls.
struct Pair {
    TDirectDrawSurface cached, plain;
    Pair(int w, int h) : cached(w, h), plain(w, h) { plain.setCaching(false); }
    void both(const std::function<void(TDirectDrawSurface&)>& draw) {
        draw(cached);
        draw(plain);
    }
    ::testing::AssertionResult same(const std::string& what) const {
        const auto& a = cached.pixels();
        const auto& b = plain.pixels();
        for (size_t i = 0; i < a.size(); ++i)
            if (a[i] != b[i])
                return ::testing::AssertionFailure() << what << ": pixel (" << i % static_cast<size_t>(cached.Width()) << ", "
                                                     << i / static_cast<size_t>(cached.Width()) << ") is " << std::hex << a[i]
                                                     << ", drawn as it came " << b[i];
        return ::testing::AssertionSuccess();
    }
};

// The background of the fixtures: tiles across a 64 x 48 surface (4 x 3
// blocks), overlapping each other and cut at every edge.
void scenery(Pictures& p, TDirectDrawSurface& s, int shift = 0) {
    s.beginBackground();
    for (int y = -5; y < 48; y += 12)
        for (int x = -7 + shift; x < 70; x += 18) p.tiles.Items[0].Draw(s, x, y, 0);
    p.tiles.Items[1].Draw(s, 58, 30, 0);   // past the right and the bottom edge
    p.tiles.Items[1].Draw(s, -4, -20, 0);  // past the left and the top edge
    s.endBackground();
}

// One frame of the play screen's order: the background, then what moves.
struct Frame {
    std::function<void(TDirectDrawSurface&, int)> moving;
    int frames;
};

TEST(PixelCache, TheBackgroundDrawnAgainOnlyWhereSomethingMovedIsTheWholeDrawing) {
    Pictures p;
    struct Case {
        const char* what;
        Frame f;
    };
    const std::vector<Case> cases = {
        {"a sprite moving across block edges, one pixel a frame",
         {[&](TDirectDrawSurface& s, int i) { p.sprites.Items[0].Draw(s, 3 + i, 10 + i / 3, 0); }, 50}},
        {"a sprite moving by whole blocks and more",
         {[&](TDirectDrawSurface& s, int i) { p.sprites.Items[0].Draw(s, (i * 17) % 70 - 5, (i * 13) % 50 - 4, 0); }, 30}},
        {"a sprite leaving the screen at the right and coming back at the left",
         {[&](TDirectDrawSurface& s, int i) { p.sprites.Items[0].Draw(s, 40 + 3 * i - (i > 12 ? 100 : 0), 20, 0); }, 30}},
        {"a sprite leaving at the bottom and the top",
         {[&](TDirectDrawSurface& s, int i) { p.sprites.Items[0].Draw(s, 30, i < 10 ? 30 + 3 * i : -30 + 3 * (i - 10), 0); }, 25}},
        {"a sprite that leaves and stays away",
         {[&](TDirectDrawSurface& s, int i) {
              if (i < 5) p.sprites.Items[0].Draw(s, 50 + 4 * i, 40, 0);
          },
          12}},
        {"a tile drawn over the background outside it, moving",
         {[&](TDirectDrawSurface& s, int i) { p.tiles.Items[1].Draw(s, i * 5 - 10, 5, 0); }, 18}},
        {"a filled bar and a sprite on it, like the scoreboard",
         {[&](TDirectDrawSurface& s, int i) {
              s.Canvas.Brush.SetColor(0x000000);
              s.Canvas.FillRect({0, 40, 64, 48});
              s.Canvas.Brush.SetColor(0x00ff00);
              s.Canvas.FillRect({60 - i, 42, 60, 46});
              p.sprites.Items[0].Draw(s, 2 * i, 38, 0);
          },
          20}},
        {"a turning wheel crossing blocks",
         {[&](TDirectDrawSurface& s, int i) { p.sprites.Items[1].DrawRotate(s, 5 + 3 * i, 24, 14, 14, 0, 0.5, 0.5, i * 23); }, 24}},
        {"a turned tile, opaque, at the edge",
         {[&](TDirectDrawSurface& s, int i) { p.tiles.Items[0].DrawRotate(s, 62, 46, 20, 13, 0, 0.25, 0.75, i * 9 + 5); }, 16}},
        {"pixels written straight into a row",
         {[&](TDirectDrawSurface& s, int i) { s.row(7 + i % 30)[(i * 11) % 64] = 0x123456; }, 20}},
    };
    for (const Case& c : cases) {
        Pair pair(64, 48);
        for (int i = 0; i < c.f.frames; ++i) {
            pair.both([&](TDirectDrawSurface& s) {
                scenery(p, s);
                c.f.moving(s, i);
                s.endFrame();
            });
            ASSERT_TRUE(pair.same(std::string(c.what) + ", frame " + std::to_string(i)));
        }
    }
}

TEST(PixelCache, ABackgroundThatChangesOrHasTextIsDrawnAsItComes) {
    Pictures p;
    Pair pair(64, 48);
    for (int i = 0; i < 20; ++i) {
        pair.both([&](TDirectDrawSurface& s) {
            // Every fifth frame the tiles move; every seventh the background
            // has one call more, or one fewer.
            scenery(p, s, i % 5 == 4 ? 3 : 0);
            if (i % 7 == 3) {
                s.beginBackground();
                for (int y = -5; y < 48; y += 12)
                    for (int x = -7; x < 70; x += 18) p.tiles.Items[0].Draw(s, x, y, 0);
                s.endBackground();
            }
            p.sprites.Items[0].Draw(s, 4 * i, 10, 0);
            s.endFrame();
        });
        ASSERT_TRUE(pair.same("frame " + std::to_string(i)));
    }
}

TEST(PixelCache, ReadingInTheMiddleOfAHeldBackPassSeesWhatIsDrawnSoFar) {
    Pictures p;
    Pair pair(64, 48);
    for (int i = 0; i < 6; ++i) {
        pair.both([&](TDirectDrawSurface& s) {
            s.beginBackground();
            p.tiles.Items[0].Draw(s, 0, 0, 0);
            p.tiles.Items[1].Draw(s, 30, 0, 0);
            s.endBackground();
            p.sprites.Items[0].Draw(s, i * 9, 3, 0);
        });
        ASSERT_TRUE(pair.same("frame " + std::to_string(i)));
        // The next pass, read after its first call.
        pair.both([&](TDirectDrawSurface& s) {
            s.beginBackground();
            p.tiles.Items[0].Draw(s, 0, 0, 0);
        });
        ASSERT_TRUE(pair.same("a pass read half way, frame " + std::to_string(i)));
        pair.both([&](TDirectDrawSurface& s) {
            p.tiles.Items[1].Draw(s, 30, 0, 0);
            s.endBackground();
        });
        ASSERT_TRUE(pair.same("the pass ended, frame " + std::to_string(i)));
    }
}

using test::courier;

// A title-like frame: the whole surface cleared, big text, pictures.
void titleFrame(Pictures& p, TDirectDrawSurface& s, TColor colour, int spriteX) {
    s.Canvas.SetFontFace(&courier());
    s.Canvas.Brush.SetColor(0x000000);
    s.Canvas.FillRect({0, 0, 96, 64});
    s.Canvas.Brush.SetStyle(TBrushStyle::bsClear);
    s.Canvas.Font.Size = 30;
    s.Canvas.Font.Color = 0;
    s.Canvas.TextOut(3, 1, "BÇ");
    s.Canvas.Font.Color = colour;
    s.Canvas.TextOut(2, 0, "BÇ");
    p.sprites.Items[0].Draw(s, spriteX, 50, 0);
    s.Canvas.Font.Size = 8;
    s.Canvas.TextOut(50, 40, "ok");
}

TEST(PixelCache, AFrameLikeTheLastIsNotDrawnAgainAndAnyChangeIs) {
    Pictures p;
    Pair pair(96, 64);
    struct Step {
        TColor colour;
        int spriteX;
        bool unchanged;  // the same calls as the frame before
    };
    const std::vector<Step> steps = {
        {0x3050c0, 10, false}, {0x3050c0, 10, true}, {0x3050c0, 10, true}, {0x40a020, 10, false},
        {0x40a020, 10, true},  {0x40a020, 90, false}, {0x40a020, 90, true}, {0x3050c0, 10, false},
    };
    for (size_t i = 0; i < steps.size(); ++i) {
        const uint64_t before = pair.cached.stamp();
        pair.both([&](TDirectDrawSurface& s) {
            titleFrame(p, s, steps[i].colour, steps[i].spriteX);
            s.endFrame();
        });
        ASSERT_TRUE(pair.same("frame " + std::to_string(i)));
        EXPECT_EQ(pair.cached.stamp() == before, steps[i].unchanged) << "frame " << i;
    }
    // Pixels written beside the frames: the next frame is drawn whole.
    pair.both([&](TDirectDrawSurface& s) { s.row(3)[5] = 0xabcdef; });
    pair.both([&](TDirectDrawSurface& s) {
        titleFrame(p, s, 0x3050c0, 10);
        s.endFrame();
    });
    ASSERT_TRUE(pair.same("after a pixel written beside the frames"));
    // A frame that stops short of the last one's calls, and one read half way.
    pair.both([&](TDirectDrawSurface& s) {
        s.Canvas.Brush.SetColor(0x000000);
        s.Canvas.FillRect({0, 0, 96, 64});
        s.endFrame();
    });
    ASSERT_TRUE(pair.same("a shorter frame"));
    pair.both([&](TDirectDrawSurface& s) {
        s.Canvas.Brush.SetColor(0x000000);
        s.Canvas.FillRect({0, 0, 96, 64});
    });
    ASSERT_TRUE(pair.same("read after the clear"));
    pair.both([&](TDirectDrawSurface& s) {
        titleFrame(p, s, 0x3050c0, 10);
        s.endFrame();
    });
    ASSERT_TRUE(pair.same("the frame after"));
}

TEST(PixelCache, BlocksChangedAreStampedAndOthersNot) {
    TDirectDrawSurface s(64, 48);
    ASSERT_EQ(s.blockColumns(), 4);
    ASSERT_EQ(s.blockRows(), 3);
    const uint64_t since = s.stamp();
    for (int by = 0; by < 3; ++by)
        for (int bx = 0; bx < 4; ++bx) EXPECT_FALSE(s.changedSince(bx, by, since));
    s.Canvas.Brush.SetColor(0xff);
    s.Canvas.FillRect({15, 16, 17, 17});  // the last column of block (0, 1), the first of (1, 1)
    for (int by = 0; by < 3; ++by)
        for (int bx = 0; bx < 4; ++bx) EXPECT_EQ(s.changedSince(bx, by, since), by == 1 && bx <= 1) << bx << "," << by;
    const uint64_t later = s.stamp();
    s.Canvas.FillRect({-100, 47, 200, 900});  // the bottom row, clipped
    for (int bx = 0; bx < 4; ++bx) {
        EXPECT_TRUE(s.changedSince(bx, 2, later));
        EXPECT_FALSE(s.changedSince(bx, 1, later));
    }
    const uint64_t last = s.stamp();
    s.Canvas.FillRect({64, 0, 90, 48});  // off the surface: nothing
    EXPECT_EQ(s.stamp(), last);
    s.writeRegion(20, 10, 20, 40);  // empty: nothing
    EXPECT_EQ(s.stamp(), last);
    s.writeRegion(20, 10, 33, 17);  // written straight into a region: its blocks only
    for (int by = 0; by < 3; ++by)
        for (int bx = 0; bx < 4; ++bx) EXPECT_EQ(s.changedSince(bx, by, last), by <= 1 && (bx == 1 || bx == 2)) << bx << "," << by;
    const uint64_t region = s.stamp();
    (void)s.pixels();  // written straight: every block
    for (int by = 0; by < 3; ++by)
        for (int bx = 0; bx < 4; ++bx) EXPECT_TRUE(s.changedSince(bx, by, region));
    TDirectDrawSurface other(64, 48);
    EXPECT_NE(other.serial(), s.serial());
}

// Over the kept background a frame is drawn only in the blocks whose
// picture changed: a sprite standing still, a bar and a text drawn again
// the same leave their blocks unstamped, a moving sprite stamps the blocks
// it leaves and the ones it reaches, and a frame like the last none.
TEST(PixelCache, OverTheBackgroundOnlyTheBlocksThatChangeAreDrawnAgain) {
    Pictures p;
    TDirectDrawSurface s(64, 48);
    const auto frame = [&](int movingX) {
        scenery(p, s);
        p.sprites.Items[0].Draw(s, 2, 2, 0);  // stands still in block (0, 0)
        s.Canvas.Brush.SetColor(0x000000);
        s.Canvas.FillRect({0, 40, 64, 48});  // a bar along the bottom band
        p.sprites.Items[0].Draw(s, movingX, 20, 0);  // moves along the middle band
        s.endFrame();
    };
    frame(20);
    frame(20);
    uint64_t since = s.stamp();
    frame(20);
    for (int by = 0; by < 3; ++by)
        for (int bx = 0; bx < 4; ++bx) EXPECT_FALSE(s.changedSince(bx, by, since)) << "the same frame: " << bx << "," << by;
    since = s.stamp();
    frame(36);  // from columns 20..30 (blocks 1) to 36..46 (blocks 2)
    for (int by = 0; by < 3; ++by)
        for (int bx = 0; bx < 4; ++bx)
            EXPECT_EQ(s.changedSince(bx, by, since), by == 1 && (bx == 1 || bx == 2)) << "the sprite moved: " << bx << "," << by;
}

TEST(PixelCache, AFillOverBlocksAlreadyOfItsValueWritesOnlyWhereSomethingElseWas) {
    Pictures p;
    Pair pair(64, 48);
    const auto bar = [](TDirectDrawSurface& s, TColor c, TRect r) {
        s.Canvas.Brush.SetColor(c);
        s.Canvas.FillRect(r);
    };
    pair.both([&](TDirectDrawSurface& s) { bar(s, 0x000000, {0, 8, 64, 48}); });
    // The same bar again: every block it covers whole is black already, and
    // the blocks it cuts (rows 8 to 15) are filled again, unchanged.
    uint64_t since = pair.cached.stamp();
    pair.both([&](TDirectDrawSurface& s) { bar(s, 0x000000, {0, 16, 64, 48}); });
    EXPECT_EQ(pair.cached.stamp(), since) << "nothing to write";
    ASSERT_TRUE(pair.same("the bar again"));
    // A sprite on it, then the bar: only the sprite's blocks are written.
    pair.both([&](TDirectDrawSurface& s) { p.sprites.Items[0].Draw(s, 20, 30, 0); });
    since = pair.cached.stamp();
    pair.both([&](TDirectDrawSurface& s) { bar(s, 0x000000, {0, 16, 64, 48}); });
    ASSERT_TRUE(pair.same("the bar over the sprite"));
    for (int by = 0; by < 3; ++by)
        for (int bx = 0; bx < 4; ++bx)
            EXPECT_EQ(pair.cached.changedSince(bx, by, since), (by == 1 || by == 2) && bx == 1) << bx << "," << by;
    // Another colour, or pixels written beside: drawn again.
    pair.both([&](TDirectDrawSurface& s) { bar(s, 0x00ff00, {0, 16, 64, 48}); });
    ASSERT_TRUE(pair.same("a green bar"));
    pair.both([&](TDirectDrawSurface& s) { s.row(40)[50] = 0x123456; });
    pair.both([&](TDirectDrawSurface& s) { bar(s, 0x00ff00, {0, 16, 64, 48}); });
    ASSERT_TRUE(pair.same("the green bar over a pixel written beside it"));
    EXPECT_EQ(pair.cached.pixel(50, 40), pixelFromColor(0x00ff00));
}

TEST(PixelCache, ACopyOfAFrameWithACardOverItCopiesOnlyWhatDiffers) {
    Pictures p;
    TDirectDrawSurface game(64, 48), composed(64, 48), other(64, 48);
    const auto card = [](TDirectDrawSurface& s) {
        s.Canvas.Brush.SetColor(0x202020);
        s.Canvas.FillRect({20, 18, 44, 30});  // blocks 1 and 2 of block row 1
    };
    for (int i = 0; i < 12; ++i) {
        SCOPED_TRACE(i);
        scenery(p, game);
        p.sprites.Items[0].Draw(game, i < 6 ? 2 + 5 * i : 2, 35, 0);  // moves, then stands
        game.endFrame();
        const uint64_t before = composed.stamp();
        composed.copyFrom(game);
        ASSERT_EQ(std::as_const(composed).pixels(), std::as_const(game).pixels());
        // Once the sprite stands, only the card's blocks differ from the frame.
        if (i >= 7) {
            for (int by = 0; by < 3; ++by)
                for (int bx = 0; bx < 4; ++bx)
                    EXPECT_EQ(composed.changedSince(bx, by, before), by == 1 && (bx == 1 || bx == 2)) << bx << "," << by;
        }
        card(composed);
    }
    // Another surface copied over it, then the game's again.
    other.Canvas.Brush.SetColor(0x0000ff);
    other.Canvas.FillRect({0, 0, 64, 48});
    composed.copyFrom(other);
    ASSERT_EQ(std::as_const(composed).pixels(), std::as_const(other).pixels());
    composed.copyFrom(game);
    ASSERT_EQ(std::as_const(composed).pixels(), std::as_const(game).pixels());
    // Of another size: the part both have.
    TDirectDrawSurface small(5, 3);
    composed.copyFrom(small);
    EXPECT_EQ(std::as_const(composed).pixels().size(), size_t{64 * 48});
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x) ASSERT_EQ(composed.pixel(x, y), x < 5 && y < 3 ? 0u : game.pixel(x, y)) << x << "," << y;
}

TEST(PixelCache, ACopySaysWhichRowsOfABlockItWroteAndDrawingSaysAllOfThem) {
    // 64 x 40: the last block row has 8 rows.
    TDirectDrawSurface from(64, 40), to(64, 40);
    const auto dot = [](TDirectDrawSurface& s, int x, int y, TColor c) {
        s.Canvas.Brush.SetColor(c);
        s.Canvas.FillRect({x, y, x + 1, y + 1});
    };
    const auto rowsOf = [&](int bx, int by, uint64_t since) {
        const BlockRows r = to.changedRowsSince(bx, by, since);
        return std::make_pair(r.top, r.bottom);
    };
    using Rows = std::pair<int, int>;
    const Rows none{0, 0}, whole{0, 16};

    // Both black: a copy finds nothing to write, and stamps nothing.
    uint64_t since = to.stamp();
    to.copyFrom(from);
    for (int by = 0; by < 3; ++by)
        for (int bx = 0; bx < 4; ++bx) EXPECT_EQ(rowsOf(bx, by, since), none) << bx << "," << by;

    dot(from, 20, 5, 0xff0000);   // block 1,0: rows 5 and 9
    dot(from, 27, 9, 0xff0000);
    dot(from, 3, 18, 0x00ff00);   // block 0,1: rows 2 to 4
    dot(from, 3, 20, 0x00ff00);
    dot(from, 40, 39, 0xffffff);  // block 2,2: its last row, 7
    dot(from, 60, 30, 0x000000);  // block 3,1, drawn black on black: no change
    since = to.stamp();
    to.copyFrom(from);
    ASSERT_EQ(std::as_const(to).pixels(), std::as_const(from).pixels());
    const struct {
        int bx, by;
        Rows rows;
    } cases[] = {
        {1, 0, {5, 10}}, {0, 1, {2, 5}}, {2, 2, {7, 8}}, {3, 1, none}, {0, 0, none}, {3, 2, none},
    };
    for (const auto& c : cases) EXPECT_EQ(rowsOf(c.bx, c.by, since), c.rows) << c.bx << "," << c.by;

    // Drawn on after the copy: every row of the block, for a reader from
    // before the copy and from after it alike; the last block row has 8.
    const uint64_t afterCopy = to.stamp();
    dot(to, 21, 6, 0x0000ff);
    dot(to, 50, 33, 0x0000ff);
    EXPECT_EQ(rowsOf(1, 0, since), whole);
    EXPECT_EQ(rowsOf(1, 0, afterCopy), whole);
    EXPECT_EQ(rowsOf(3, 2, afterCopy), (Rows{0, 8}));
    EXPECT_EQ(rowsOf(0, 1, afterCopy), none);
    EXPECT_EQ(rowsOf(0, 1, since), (Rows{2, 5})) << "the copy is still all that changed it";

    // Two copies since a reader's stamp: all the rows, as the first copy's
    // are not known any more; the rows of the second for a reader between.
    const uint64_t beforeBoth = to.stamp();
    to.copyFrom(from);  // puts back blocks 1,0 and 3,2
    EXPECT_EQ(rowsOf(1, 0, beforeBoth), (Rows{6, 7}));
    EXPECT_EQ(rowsOf(3, 2, beforeBoth), (Rows{1, 2}));
    dot(from, 5, 37, 0xffff00);  // block 0,2, row 5
    const uint64_t between = to.stamp();
    to.copyFrom(from);
    dot(from, 6, 34, 0xffff00);  // block 0,2, row 2
    const uint64_t beforeSecond = to.stamp();
    to.copyFrom(from);
    EXPECT_EQ(rowsOf(0, 2, between), (Rows{0, 8}));
    EXPECT_EQ(rowsOf(0, 2, beforeSecond), (Rows{2, 3}));
    ASSERT_EQ(std::as_const(to).pixels(), std::as_const(from).pixels());
}

// ---------------------------------------------------------------- key runs

// The colour-key copy as one pixel at a time.
void keyedByPixel(const TPictureCollectionItem& item, TDirectDrawSurface& s, int x, int y) {
    for (int sy = 0; sy < item.Height(); ++sy)
        for (int sx = 0; sx < item.Width(); ++sx) {
            const int64_t dx = int64_t{x} + sx, dy = int64_t{y} + sy;
            if (dx < 0 || dy < 0 || dx >= s.Width() || dy >= s.Height()) continue;
            const uint32_t p = item.pixel(sx, sy);
            if (p != kColorKey) s.row(static_cast<int>(dy))[dx] = p;
        }
}

TEST(PixelKeyRuns, AKeyedDrawCopiesTheRunsAndLeavesTheRestAtEveryPlace) {
    std::mt19937 random(5);
    TDXImageList list{0, "Keyed", true};
    struct Shape {
        int w, h;
        int keyEvery;  // 1: all key, 0: none
    };
    for (const Shape& shape : std::vector<Shape>{{13, 9, 3}, {7, 5, 1}, {6, 4, 0}, {1, 1, 2}, {33, 3, 5}}) {
        std::vector<uint8_t> rgb;
        for (int i = 0; i < shape.w * shape.h; ++i) {
            const bool key = shape.keyEvery == 1 || (shape.keyEvery > 1 && random() % static_cast<unsigned>(shape.keyEvery) == 0);
            for (int c = 0; c < 3; ++c) rgb.push_back(key ? 0xff : static_cast<uint8_t>(random() % 200));
        }
        list.add(shape.w, shape.h, rgb);
    }
    for (int index = 0; index < list.Items.Count(); ++index) {
        TPictureCollectionItem& item = list.Items[index];
        for (int y = -item.Height() - 1; y <= 12; ++y)
            for (int x = -item.Width() - 1; x <= 20; ++x) {
                TDirectDrawSurface got(20, 12), want(20, 12);
                for (size_t i = 0; i < got.pixels().size(); ++i) got.pixels()[i] = want.pixels()[i] = static_cast<uint32_t>(i * 2654435761u) & 0xffffff;
                item.Draw(got, x, y, 0);
                keyedByPixel(item, want, x, y);
                ASSERT_EQ(got.pixels(), want.pixels()) << "picture " << index << " at " << x << "," << y;
            }
    }
}

// ---------------------------------------------------------------- glyph spans

// A glyph's coverage blended one pixel at a time: (src·a + dst·(255 − a)) / 255, rounded.
uint32_t blendByPixel(uint32_t dst, uint32_t src, uint32_t a) {
    uint32_t out = 0;
    for (int shift : {0, 8, 16}) {
        const uint32_t v = ((src >> shift) & 0xff) * a + ((dst >> shift) & 0xff) * (255 - a);
        out |= ((2 * v + 255) / 510) << shift;
    }
    return out;
}

TEST(PixelGlyphSpans, SpansCoverEveryInkedPixelOnceAndTextBlendsAsPixelByPixel) {
    const FontFace& face = courier();
    for (int em : {9, 20, 100}) {
        for (uint32_t cp : {uint32_t{'A'}, uint32_t{'g'}, uint32_t{0xc7}, uint32_t{'.'}, uint32_t{' '}}) {
            const Glyph& g = face.glyph(em, cp);
            ASSERT_EQ(g.rowSpans.size(), static_cast<size_t>(g.height) + 1);
            for (int y = 0; y < g.height; ++y) {
                std::vector<int> seen(static_cast<size_t>(g.width), 0);
                for (uint32_t k = g.rowSpans[static_cast<size_t>(y)]; k < g.rowSpans[static_cast<size_t>(y) + 1]; ++k) {
                    const GlyphSpan& s = g.spans[k];
                    for (int x = s.x; x < s.x + s.length; ++x) {
                        const uint8_t a = g.coverage[static_cast<size_t>(y * g.width + x)];
                        EXPECT_EQ(a == 255, s.full) << em << " " << cp << " " << x << "," << y;
                        ++seen[static_cast<size_t>(x)];
                    }
                }
                for (int x = 0; x < g.width; ++x)
                    EXPECT_EQ(seen[static_cast<size_t>(x)], g.coverage[static_cast<size_t>(y * g.width + x)] != 0 ? 1 : 0);
            }
        }
    }
    // One glyph drawn at places cut by every edge, over a varied surface.
    const Glyph& g = face.glyph(FontFace::emPixels(20), 'G');
    for (int x : {-12, -3, 0, 5, 18}) {
        for (int y : {-20, -8, 0, 4, 14}) {
            TDirectDrawSurface got(24, 22), want(24, 22);
            for (size_t i = 0; i < got.pixels().size(); ++i) got.pixels()[i] = want.pixels()[i] = static_cast<uint32_t>(i * 40503u) & 0xffffff;
            got.Canvas.SetFontFace(&face);
            got.Canvas.Brush.SetStyle(TBrushStyle::bsClear);
            got.Canvas.Font.Size = 20;
            got.Canvas.Font.Color = 0x20c0f0;
            got.Canvas.TextOut(x, y, "G");
            const uint32_t src = pixelFromColor(0x20c0f0);
            // Ink running past the bottom by at most an eighth of the em is lifted onto the surface.
            const int em = FontFace::emPixels(20);
            const int over = std::max(0, y + g.top + g.height - 22);
            const int lift = over <= em / 8 && y + g.top - over >= 0 ? over : 0;
            for (int gy = 0; gy < g.height; ++gy)
                for (int gx = 0; gx < g.width; ++gx) {
                    const int px = x + g.left + gx, py = y + g.top + gy - lift;
                    const uint8_t a = g.coverage[static_cast<size_t>(gy * g.width + gx)];
                    if (px < 0 || py < 0 || px >= 24 || py >= 22 || a == 0) continue;
                    want.row(py)[px] = blendByPixel(want.pixel(px, py), src, a);
                }
            ASSERT_EQ(got.pixels(), want.pixels()) << x << "," << y;
        }
    }
}

// ---------------------------------------------------------------- whole games

TEST(PixelCacheGame, EveryFrameOfAWholeGameIsTheFrameDrawnAsItCame) {
    AssetSet set;
    std::string error;
    if (!assets::loadEmbeddedAssets(set, error)) set = test::plainAssets();
    AssetSet copy = set;
    test::Harness cached(99, false, std::move(set)), plain(99, false, std::move(copy));
    for (test::Harness* h : {&cached, &plain}) h->form->DXDraw1.Surface.Canvas.SetFontFace(&courier());
    plain.form->DXDraw1.Surface.setCaching(false);
    Autopilot a, b;
    const auto& shown = std::as_const(cached.form->DXDraw1.Surface);
    const auto& truth = std::as_const(plain.form->DXDraw1.Surface);
    // What a presenter sends from the stamps alone, of the game's surface
    // and of a copy of it made each frame (as the front hands the window
    // its frame): every change is stamped, and the picture sent is the frame.
    test::SentPicture direct, ofCopy;
    TDirectDrawSurface composed;
    int titleFrames = 0, titleFramesSent = 0;
    // Played into the second phase, then the last life goes: the end of
    // the game, the title again, and a new game.
    bool ended = false;
    int titleTicks = 0, after = 0;
    for (int tick = 0; tick < 6000 && after < 100; ++tick) {
        TJogo& g = cached.g();
        if (!ended && g.tela == kTelaJogo && g.fase >= 2 && g.estado == kAndando && !g.congelado && g.contador == 0) {
            for (test::Harness* h : {&cached, &plain}) {
                h->g().vidas = 0;
                h->g().estado = kDerrubado;
            }
            ended = true;
        }
        // The title for a while (its frames repeat), then Z and a new game.
        const bool onTitle = ended && cached.g().tela == kTelaTitulo && titleTicks < 100;
        const TDXInputStates pa = a.decide(cached.g()), pb = b.decide(plain.g());
        cached.tick(onTitle ? TDXInputStates{} : pa);
        plain.tick(onTitle ? TDXInputStates{} : pb);
        titleTicks += onTitle;
        after += titleTicks == 100 && cached.g().tela == kTelaJogo;
        ASSERT_EQ(shown.pixels(), truth.pixels()) << "tick " << tick << ", screen " << int{cached.g().tela};
        direct.present(shown);
        ASSERT_TRUE(direct.shows(truth)) << "tick " << tick << ": the game's surface, as sent";
        composed.copyFrom(shown);
        const bool sent = !ofCopy.present(composed).empty();
        ASSERT_TRUE(ofCopy.shows(truth)) << "tick " << tick << ": its copy, as sent";
        titleFrames += onTitle;
        titleFramesSent += onTitle && sent;
    }
    EXPECT_EQ(after, 100) << "the game should have ended, the title shown and a new game begun";
    // The title repeats most of its frames: those send nothing.
    EXPECT_LT(titleFramesSent * 3, titleFrames) << titleFramesSent << " of " << titleFrames;
}

}  // namespace
}  // namespace hb::components

namespace hb {
namespace {

// What the game writes, warmed ahead: every glyph of every text the game
// draws on the title, in play and at the end of a game is rendered before
// the first tick, and glyphs it never writes are not.
TEST(FontWarming, TheGamesTextsAreRenderedAheadAndNothingElse) {
    std::ifstream in("/usr/share/fonts/opentype/courier-prime/Courier Prime.otf", std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto face = components::FontFace::load(bytes.data(), bytes.size());
    ASSERT_TRUE(face);
    face->warmGameTexts();

    // The form draws without a face: its texts are only noted in the log,
    // and the warmed face renders nothing more.
    test::Harness h(4242);
    Autopilot pilot;
    std::set<std::pair<int, uint32_t>> written;
    bool ended = false;
    int titles = 0;
    for (int tick = 0; tick < 8000 && titles < 20; ++tick) {
        TJogo& g = h.g();
        if (!ended && g.tela == kTelaJogo && g.fase >= 2 && g.estado == kAndando && !g.congelado && g.contador == 0) {
            g.vidas = 0;
            g.estado = kDerrubado;
            ended = true;
        }
        const bool onTitle = ended && g.tela == kTelaTitulo;
        h.tick(onTitle ? components::TDXInputStates{} : pilot.decide(g));
        titles += onTitle;
        for (const components::DrawOp& op : h.log.ops()) {
            if (op.kind != components::DrawKind::Texto) continue;
            const std::string_view text = op.frase();
            for (size_t i = 0; i < text.size();) written.insert({op.tamanho, components::nextCodepoint(text, i)});
        }
    }
    ASSERT_TRUE(ended);
    ASSERT_GT(titles, 0);
    std::set<int> sizes;
    for (const auto& [points, cp] : written) {
        sizes.insert(points);
        EXPECT_TRUE(face->isRendered(components::FontFace::emPixels(points), cp)) << points << " points, U+" << std::hex << cp;
    }
    EXPECT_EQ(sizes, (std::set<int>{15, 42, 75, 80}));
    for (int points : {15, 42, 75, 80})
        EXPECT_FALSE(face->isRendered(components::FontFace::emPixels(points), 'q')) << points << " points";
}

}  // namespace
}  // namespace hb
