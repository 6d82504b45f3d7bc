// Checks of the generated pictures and sounds against what the game relies
// on: sizes and formats, the colour key, mirrored partners, car wheel
// arches under the tyres, seamless scenery, clean sound edges, determinism;
// and against faults found in review: figures that change size as they
// walk, a shadow that reads as a hole, a crash drowned by the scream, DC
// offsets, a hit's sounds summing past full scale and a tally tick as loud
// as the chime.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "assetgen.h"
#include "assets/Catalogue.h"
#include "figures.h"
#include "raster.h"

namespace {

using hb::assetgen::Image;
using hb::assetgen::mirrorImage;
using hb::assetgen::paintImage;
using hb::assetgen::synthWave;
using hb::assetgen::Wave;
using hb::assets::ListId;

struct Px {
    int r, g, b;
    bool operator==(const Px&) const = default;
};

Px at(const Image& im, int x, int y) {
    const size_t i = (static_cast<size_t>(y) * im.width + x) * 3;
    return {im.rgb[i], im.rgb[i + 1], im.rgb[i + 2]};
}
bool isKey(const Image& im, int x, int y) { return at(im, x, y) == Px{255, 255, 255}; }

std::string label(ListId l, int i) {
    return std::string(hb::assets::listEntry(l).name) + " " + std::to_string(i) + " " +
           std::string(hb::assets::listEntry(l).images[static_cast<size_t>(i)].name);
}

// Every (list, index) pair of the catalogue.
std::vector<std::pair<ListId, int>> allImages() {
    std::vector<std::pair<ListId, int>> v;
    for (const auto& l : hb::assets::kLists)
        for (size_t i = 0; i < l.images.size(); ++i) v.emplace_back(l.id, static_cast<int>(i));
    return v;
}

// Painting is deterministic, so paint each image once for the whole suite.
const Image& painted(ListId l, int i) {
    static std::vector<std::vector<Image>> cache = [] {
        std::vector<std::vector<Image>> c(hb::assets::kNumLists);
        for (const auto& ls : hb::assets::kLists)
            for (size_t k = 0; k < ls.images.size(); ++k)
                c[static_cast<size_t>(ls.id)].push_back(paintImage(ls.id, static_cast<int>(k)));
        return c;
    }();
    return cache[static_cast<size_t>(l)][static_cast<size_t>(i)];
}

bool sameImage(const Image& a, const Image& b) {
    return a.width == b.width && a.height == b.height && a.rgb == b.rgb;
}

// ---------------------------------------------------------------- images

// The generator paints a left-facing picture as the mirror of its partner:
// every row's pixels in the opposite order, each pixel's three bytes kept
// together and in their order, the size unchanged. The partners' checks
// below rest on it.
TEST(AssetgenImages, MirrorImageReversesEveryRowsPixels) {
    for (const int width : {1, 2, 5}) {
        Image src;
        src.width = width;
        src.height = 3;
        for (int i = 0; i < width * src.height * 3; ++i) src.rgb.push_back(static_cast<uint8_t>(7 + i * 5));
        const Image m = mirrorImage(src);
        ASSERT_EQ(m.width, src.width);
        ASSERT_EQ(m.height, src.height);
        ASSERT_EQ(m.rgb.size(), src.rgb.size());
        for (int y = 0; y < src.height; ++y)
            for (int x = 0; x < width; ++x) EXPECT_EQ(at(m, x, y), at(src, width - 1 - x, y)) << width << ": " << x << "," << y;
    }
}

TEST(AssetgenImages, EveryImageHasItsCatalogueSizeAndBufferLength) {
    for (auto [l, i] : allImages()) {
        const auto& want = hb::assets::listEntry(l).images[static_cast<size_t>(i)];
        const Image& im = painted(l, i);
        EXPECT_EQ(im.width, want.width) << label(l, i);
        EXPECT_EQ(im.height, want.height) << label(l, i);
        EXPECT_EQ(im.rgb.size(), static_cast<size_t>(want.width) * want.height * 3) << label(l, i);
    }
}

TEST(AssetgenImages, PaintingTwiceGivesIdenticalBytes) {
    for (auto [l, i] : allImages()) EXPECT_TRUE(sameImage(paintImage(l, i), painted(l, i))) << label(l, i);
    for (size_t w = 0; w < hb::assets::kWaves.size(); ++w)
        EXPECT_EQ(synthWave(static_cast<int>(w)).pcm, synthWave(static_cast<int>(w)).pcm) << w;
}

TEST(AssetgenImages, OutOfRangeIndicesAreRejected) {
    EXPECT_THROW(paintImage(ListId::Icones, 11), std::out_of_range);
    EXPECT_THROW(paintImage(ListId::Cenario, -1), std::out_of_range);
    EXPECT_THROW(synthWave(8), std::out_of_range);
}

// The colour key only ever appears as background: a flood fill of white
// from the border reaches every white pixel, so no sprite has a see-through
// hole or a pure white highlight.
TEST(AssetgenImages, ColourKeyOnlyOutsideTheSilhouettes) {
    for (auto [l, i] : allImages()) {
        if (!hb::assets::listEntry(l).transparent) continue;
        const Image& im = painted(l, i);
        const int w = im.width, h = im.height;
        std::vector<uint8_t> seen(static_cast<size_t>(w) * h, 0);
        std::vector<int> stack;
        auto push = [&](int x, int y) {
            const size_t k = static_cast<size_t>(y) * w + x;
            if (!seen[k] && isKey(im, x, y)) {
                seen[k] = 1;
                stack.push_back(static_cast<int>(k));
            }
        };
        for (int x = 0; x < w; ++x) push(x, 0), push(x, h - 1);
        for (int y = 0; y < h; ++y) push(0, y), push(w - 1, y);
        while (!stack.empty()) {
            const int k = stack.back();
            stack.pop_back();
            const int x = k % w, y = k / w;
            if (x > 0) push(x - 1, y);
            if (x + 1 < w) push(x + 1, y);
            if (y > 0) push(x, y - 1);
            if (y + 1 < h) push(x, y + 1);
        }
        int enclosed = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                if (isKey(im, x, y) && !seen[static_cast<size_t>(y) * w + x]) ++enclosed;
        EXPECT_EQ(enclosed, 0) << label(l, i);
    }
}

// Sprites stand on the anchor at the bottom middle: something is painted on
// the last row (except Borvale flying through the air, the cars, which stand
// on the tyres the game draws, and icons), no part is cut off at the other
// edges (whatever touches them is the dark outline, not a fill colour), and
// no picture is blank.
TEST(AssetgenImages, SpritesStandOnTheBottomRowAndAreNotCut) {
    for (auto [l, i] : allImages()) {
        if (!hb::assets::listEntry(l).transparent) continue;
        const Image& im = painted(l, i);
        int bottom = 0, opaque = 0;
        for (int x = 0; x < im.width; ++x) bottom += !isKey(im, x, im.height - 1);
        for (int y = 0; y < im.height; ++y)
            for (int x = 0; x < im.width; ++x) opaque += !isKey(im, x, y);
        EXPECT_GT(opaque, im.width * im.height / 8) << label(l, i);
        const bool standing = (l == ListId::Borvale && i != 12) || (l == ListId::Inimigos && i >= 6) ||
                              (l == ListId::Icones && i >= 1 && i <= 3);
        if (standing) {
            EXPECT_GT(bottom, 0) << label(l, i);
        }
        if (l == ListId::Icones && i == 0) continue;  // the shadow has no outline
        auto dark = [&](int x, int y) {
            const Px p = at(im, x, y);
            return isKey(im, x, y) || p.r + p.g + p.b < 150;
        };
        for (int x = 0; x < im.width; ++x) EXPECT_TRUE(dark(x, 0)) << label(l, i) << " top row, column " << x;
        for (int y = 0; y < im.height; ++y) {
            EXPECT_TRUE(dark(0, y)) << label(l, i) << " left column, row " << y;
            EXPECT_TRUE(dark(im.width - 1, y)) << label(l, i) << " right column, row " << y;
        }
    }
}

TEST(AssetgenImages, SceneryIsOpaqueTextureNotColourKey) {
    for (int i = 0; i < 3; ++i) {
        const Image& im = painted(ListId::Cenario, i);
        int key = 0;
        for (int y = 0; y < im.height; ++y)
            for (int x = 0; x < im.width; ++x) key += isKey(im, x, y);
        EXPECT_EQ(key, 0) << i;
    }
}

// Mean absolute difference between two columns.
double columnDiff(const Image& im, int xa, int xb) {
    double s = 0;
    for (int y = 0; y < im.height; ++y) {
        const Px a = at(im, xa, y), b = at(im, xb, y);
        s += std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b);
    }
    return s / im.height;
}
double rowDiff(const Image& im, int ya, int yb) {
    double s = 0;
    for (int x = 0; x < im.width; ++x) {
        const Px a = at(im, x, ya), b = at(im, x, yb);
        s += std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b);
    }
    return s / im.width;
}

// Tiles laid side by side continue across the seam: the step from the last
// column to the first is no bigger than a typical step inside the tile. The
// paving repeats every half tile, so there the seam must match the step at
// the middle joint.
TEST(AssetgenImages, SceneryTilesAreSeamless) {
    struct Case {
        int index;
        bool vertical;  // also tiles top to bottom
        int period;     // 0: irregular texture
    };
    for (const Case c : {Case{0, true, 0}, Case{1, false, 50}, Case{2, true, 0}}) {
        const Image& im = painted(ListId::Cenario, c.index);
        double inner = 0;
        for (int x = 0; x + 1 < im.width; ++x) inner += columnDiff(im, x, x + 1);
        inner /= im.width - 1;
        if (c.period == 0) {
            EXPECT_LE(columnDiff(im, im.width - 1, 0), inner * 1.6 + 2.0) << "side by side, tile " << c.index;
        } else {
            EXPECT_LE(columnDiff(im, im.width - 1, 0), columnDiff(im, c.period - 1, c.period) * 1.25 + 2.0)
                << "side by side, tile " << c.index;
        }
        if (c.vertical) {
            double innerRows = 0;
            for (int y = 0; y + 1 < im.height; ++y) innerRows += rowDiff(im, y, y + 1);
            innerRows /= im.height - 1;
            EXPECT_LE(rowDiff(im, im.height - 1, 0), innerRows * 1.6 + 2.0) << "stacked, tile " << c.index;
        }
    }
}

TEST(AssetgenImages, AsphaltHasALightDashAcrossItsMiddleOnly) {
    const Image& im = painted(ListId::Cenario, 0);
    auto lum = [&](int x, int y) {
        const Px p = at(im, x, y);
        return (p.r + p.g + p.b) / 3;
    };
    EXPECT_GT(lum(50, 50), 180);  // the dash
    EXPECT_LT(lum(50, 10), 140);  // asphalt above and below
    EXPECT_LT(lum(50, 90), 140);
    for (int y = 0; y < im.height; ++y) EXPECT_LT(lum(0, y), 140) << "the dash stops short of the edge, row " << y;
}

TEST(AssetgenImages, PavingKerbIsBelowTheRowsShownAtTheTopOfTheScreen) {
    // rows 20..40 show at the top of the screen: they are slab, brighter
    // than the kerb's front face in the last rows
    const Image& im = painted(ListId::Cenario, 1);
    auto rowLum = [&](int y) {
        double s = 0;
        for (int x = 0; x < im.width; ++x) {
            const Px p = at(im, x, y);
            s += (p.r + p.g + p.b) / 3.0;
        }
        return s / im.width;
    };
    const double front = rowLum(im.height - 1);
    for (int y = 21; y <= 39; ++y) EXPECT_GT(rowLum(y), front + 30) << y;
}

struct MirrorCase {
    ListId list;
    int left, right;
};

TEST(AssetgenImages, LeftFacingImagesMirrorTheirRightFacingPartners) {
    const std::vector<MirrorCase> cases{
        {ListId::Borvale, 6, 3},    {ListId::Borvale, 7, 4},    {ListId::Borvale, 8, 5},
        {ListId::Inimigos, 3, 0},   {ListId::Inimigos, 4, 1},   {ListId::Inimigos, 9, 6},
        {ListId::Inimigos, 10, 7},  {ListId::Inimigos, 11, 8},  {ListId::Inimigos, 15, 12},
        {ListId::Inimigos, 16, 13}, {ListId::Inimigos, 17, 14}, {ListId::Inimigos, 21, 18},
        {ListId::Inimigos, 22, 19}, {ListId::Inimigos, 23, 20},
    };
    for (const MirrorCase& c : cases)
        EXPECT_TRUE(sameImage(painted(c.list, c.left), mirrorImage(painted(c.list, c.right))))
            << label(c.list, c.left) << " vs " << label(c.list, c.right);
}

// The last car heading left is two columns wider than its partner: it is the
// partner mirrored with one background column added on each side.
TEST(AssetgenImages, WideLeftCarIsThePaddedMirrorOfTheThirdCar) {
    const Image& wide = painted(ListId::Inimigos, 5);
    const Image m = mirrorImage(painted(ListId::Inimigos, 2));
    ASSERT_EQ(wide.height, m.height);
    ASSERT_EQ(wide.width, m.width + 2);
    for (int y = 0; y < wide.height; ++y) {
        EXPECT_TRUE(isKey(wide, 0, y)) << y;
        EXPECT_TRUE(isKey(wide, wide.width - 1, y)) << y;
        for (int x = 0; x < m.width; ++x) ASSERT_EQ(at(wide, x + 1, y), at(m, x, y)) << x << "," << y;
    }
}

// The game anchors a car at the bottom middle (half columns round to even)
// and draws the tyres at fixed offsets from it.
TEST(AssetgenImages, TyreRectanglesFollowTheAnchorRule) {
    struct Case {
        int w, ax;
    };
    for (const Case c : {Case{159, 80}, Case{151, 76}, Case{158, 79}, Case{160, 80}}) {
        const auto t = hb::assetgen::tyreRects(c.w, 69);
        ASSERT_EQ(t.size(), 2u);
        EXPECT_EQ(t[0].x, c.ax - 59) << c.w;
        EXPECT_EQ(t[1].x, c.ax + 35) << c.w;
        for (const auto& r : t) {
            EXPECT_EQ(r.y, 69 - 21);
            EXPECT_EQ(r.w, 21);
            EXPECT_EQ(r.h, 14);
        }
    }
}

// Under every tyre there is the dark arch, never background, so the tyre's
// transparent corners show the car; and the car body (or arch) surrounds the
// tyre above and beside it.
TEST(AssetgenImages, WheelArchesLieUnderTheTyresOfEveryCar) {
    for (int i = 0; i < 6; ++i) {
        const Image& im = painted(ListId::Inimigos, i);
        for (const auto& t : hb::assetgen::tyreRects(im.width, im.height)) {
            ASSERT_GE(t.x - 1, 0);
            ASSERT_LE(t.x + t.w + 1, im.width);
            int dark = 0, total = 0;
            for (int y = t.y; y < t.y + t.h; ++y)
                for (int x = t.x; x < t.x + t.w; ++x) {
                    EXPECT_FALSE(isKey(im, x, y)) << label(ListId::Inimigos, i) << " at " << x << "," << y;
                    const Px p = at(im, x, y);
                    dark += (p.r + p.g + p.b) < 200;
                    ++total;
                }
            EXPECT_GT(dark, total * 9 / 10) << label(ListId::Inimigos, i) << " arch is dark";
            // above the tyre: body or arch for the full tyre width
            for (int x = t.x; x < t.x + t.w; ++x)
                for (int y = t.y - 3; y < t.y; ++y)
                    EXPECT_FALSE(isKey(im, x, y)) << label(ListId::Inimigos, i) << " above tyre " << x << "," << y;
            // beside the tyre's upper half: not background
            for (int y = t.y; y < t.y + t.h / 2; ++y) {
                EXPECT_FALSE(isKey(im, t.x - 1, y)) << label(ListId::Inimigos, i) << " left of tyre row " << y;
                EXPECT_FALSE(isKey(im, t.x + t.w, y)) << label(ListId::Inimigos, i) << " right of tyre row " << y;
            }
        }
    }
}

TEST(AssetgenImages, TheTwoTyreFramesShareAnOutlineButDifferInside) {
    const Image& a = painted(ListId::Icones, 4);
    const Image& b = painted(ListId::Icones, 5);
    int differ = 0;
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x) {
            EXPECT_EQ(isKey(a, x, y), isKey(b, x, y)) << x << "," << y;
            differ += !(at(a, x, y) == at(b, x, y));
        }
    EXPECT_GT(differ, 4);
}

// Walking frames that the game alternates must differ enough to read as
// motion, and share the same body height.
TEST(AssetgenImages, AnimationFramesDiffer) {
    struct Case {
        ListId list;
        int a, b;
    };
    const std::vector<Case> cases{{ListId::Borvale, 0, 1},  {ListId::Borvale, 0, 2},  {ListId::Borvale, 1, 2},
                                  {ListId::Borvale, 3, 4},  {ListId::Borvale, 9, 10}, {ListId::Borvale, 10, 11},
                                  {ListId::Borvale, 13, 14}, {ListId::Icones, 1, 2},  {ListId::Icones, 2, 3},
                                  {ListId::Icones, 1, 3}};
    for (const Case& c : cases) {
        const Image& a = painted(c.list, c.a);
        const Image& b = painted(c.list, c.b);
        if (a.width != b.width || a.height != b.height) continue;  // different sizes differ anyway
        int differ = 0;
        for (int y = 0; y < a.height; ++y)
            for (int x = 0; x < a.width; ++x) differ += isKey(a, x, y) != isKey(b, x, y);
        EXPECT_GT(differ, 60) << label(c.list, c.a) << " vs " << label(c.list, c.b);
    }
}

// ---------------------------------------------------------------- figures

// The box around everything that is not colour key.
struct InkBox {
    int x0, y0, x1, y1, count;
    int height() const { return y1 - y0 + 1; }
};
InkBox inkBox(const Image& im) {
    InkBox b{im.width, im.height, -1, -1, 0};
    for (int y = 0; y < im.height; ++y)
        for (int x = 0; x < im.width; ++x) {
            if (isKey(im, x, y)) continue;
            b.x0 = std::min(b.x0, x);
            b.y0 = std::min(b.y0, y);
            b.x1 = std::max(b.x1, x);
            b.y1 = std::max(b.y1, y);
            ++b.count;
        }
    return b;
}

// The frames of one view are drawn at one scale: the figure is as tall
// (within 4 px) in every frame, and his feet stand on the bottom row, so
// his head does not jump as the frames alternate.
TEST(AssetgenFigures, EveryFrameOfAViewHasTheSameFigureHeight) {
    struct View {
        const char* name;
        ListId list;
        std::vector<int> frames;
    };
    const std::vector<View> views{
        {"Borvale from behind", ListId::Borvale, {0, 1, 2}},
        {"Borvale heading right", ListId::Borvale, {3, 4, 5}},
        {"Borvale heading left", ListId::Borvale, {6, 7, 8}},
        {"Borvale from the front", ListId::Borvale, {9, 10, 11}},
    };
    for (const View& v : views) {
        int lo = 1 << 30, hi = 0;
        for (int i : v.frames) {
            const Image& im = painted(v.list, i);
            const InkBox b = inkBox(im);
            EXPECT_EQ(b.y1, im.height - 1) << label(v.list, i) << ": the feet on the bottom row";
            lo = std::min(lo, b.height());
            hi = std::max(hi, b.height());
        }
        EXPECT_LE(hi - lo, 4) << v.name << ": figure heights from " << lo << " to " << hi;
        // and the figure fills its picture: one scale for the view, but not
        // a small one
        EXPECT_GE(lo, painted(v.list, v.frames[0]).height - 8) << v.name;
    }
}

// Walking up and down shows the frames 0, 1, 0, 2 (from behind 0..2, from
// the front 9..11): the strides must read at 1x against the passing frame.
// In a stride one foot is lifted well off the ground (10 pixels; strides
// that lifted it 7 and swung the hands 6 apart read as sliding), the other
// stands on the bottom row, and the arms swing: one hand hangs 8 pixels or
// more lower than the other. The two strides are opposite steps; in the passing frame both feet
// are down and the hands level.
TEST(AssetgenFigures, TheStridesUpAndDownReadAsSteps) {
    const hb::assetgen::Ramp skin = hb::assetgen::ramp(hb::assetgen::borvaleLook().skin);
    auto isSkin = [&](const Px& p) {
        for (const hb::assetgen::Rgb& c : {skin.hi, skin.mid, skin.lo})
            if (p == Px{c.r, c.g, c.b}) return true;
        return false;
    };
    // the lowest ink row and the lowest skin row (a hand) of each half
    struct Half {
        int foot = -1, hand = -1;
    };
    auto halves = [&](const Image& im) {
        std::array<Half, 2> hv;
        for (int y = 0; y < im.height; ++y)
            for (int x = 0; x < im.width; ++x) {
                if (isKey(im, x, y) || x == im.width / 2) continue;
                Half& h = hv[x < im.width / 2 ? 0 : 1];
                h.foot = y;
                if (isSkin(at(im, x, y))) h.hand = y;
            }
        return hv;
    };
    for (int first : {0, 9}) {
        const Image& passing = painted(ListId::Borvale, first);
        const auto p = halves(passing);
        const std::string view = first == 0 ? "from behind" : "from the front";
        for (const Half& h : p) EXPECT_EQ(h.foot, passing.height - 1) << view << ": both feet down when passing";
        EXPECT_LE(std::abs(p[0].hand - p[1].hand), 1) << view << ": the hands level when passing";
        for (int stride : {1, 2}) {
            const Image& im = painted(ListId::Borvale, first + stride);
            const auto hv = halves(im);
            const int lifted = stride == 1 ? 0 : 1;  // frame 1 lifts the screen-left foot
            EXPECT_EQ(hv[1 - lifted].foot, im.height - 1) << view << " stride " << stride << ": one foot down";
            EXPECT_LE(hv[lifted].foot, im.height - 1 - 10) << view << " stride " << stride << ": the other lifted";
            // the hand on the lifted foot's side swings back, hanging low;
            // the other swings forward, foreshortened and higher
            EXPECT_GE(hv[lifted].hand - hv[1 - lifted].hand, 8) << view << " stride " << stride << ": the arms swing";
        }
    }
}

// The dog keeps one body as it trots: its three frames (and their mirrors)
// hold about the same amount of ink although their boxes differ in size.
TEST(AssetgenFigures, TheDogKeepsItsSizeAcrossItsFrames) {
    for (const std::vector<int>& frames : {std::vector<int>{18, 19, 20}, std::vector<int>{21, 22, 23}}) {
        int lo = 1 << 30, hi = 0, hlo = 1 << 30, hhi = 0;
        for (int i : frames) {
            const InkBox b = inkBox(painted(ListId::Inimigos, i));
            lo = std::min(lo, b.count);
            hi = std::max(hi, b.count);
            hlo = std::min(hlo, b.height());
            hhi = std::max(hhi, b.height());
        }
        EXPECT_LE(hi, lo * 1.25) << "dog frames from " << frames[0] << ": ink from " << lo << " to " << hi;
        EXPECT_LE(hhi - hlo, 4) << "dog frames from " << frames[0] << ": heights from " << hlo << " to " << hhi;
    }
}

// Value (luma) of a colour, 0..255.
double luma(int r, int g, int b) { return 0.299 * r + 0.587 * g + 0.114 * b; }

// In greyscale Borvale's jeans must not melt into the road: their tone is
// clearly lighter than the asphalt's average.
TEST(AssetgenFigures, TheJeansStandApartFromTheAsphaltInValue) {
    const Image& road = painted(ListId::Cenario, 0);
    double sum = 0;
    int n = 0;
    for (int y = 0; y < road.height; ++y)
        for (int x = 0; x < road.width; ++x) {
            if (y >= 44 && y < 56) continue;  // not the lane dash
            const Px p = at(road, x, y);
            sum += luma(p.r, p.g, p.b);
            ++n;
        }
    const hb::assetgen::Rgb jeans = hb::assetgen::borvaleLook().legs;
    EXPECT_GE(luma(jeans.r, jeans.g, jeans.b), 1.25 * sum / n);
}

// The items on the far sidewalk read at a glance at 1x: each fills most of
// its picture (all drawn at the one scale of their boxes), is ringed by the
// dark outline wherever it meets the colour key, and has a highlight.
TEST(AssetgenImages, TheItemsHaveAFullSilhouetteAnOutlineAndAHighlight) {
    for (int i = 6; i <= 10; ++i) {
        const Image& im = painted(ListId::Icones, i);
        const InkBox b = inkBox(im);
        EXPECT_GE(b.x1 - b.x0 + 1, im.width * 9 / 10) << label(ListId::Icones, i);
        EXPECT_GE(b.height(), im.height * 85 / 100) << label(ListId::Icones, i);
        double brightest = 0;
        for (int y = 0; y < im.height; ++y)
            for (int x = 0; x < im.width; ++x) {
                if (isKey(im, x, y)) continue;
                const Px p = at(im, x, y);
                brightest = std::max(brightest, luma(p.r, p.g, p.b));
                const bool edge = x == 0 || y == 0 || x + 1 == im.width || y + 1 == im.height || isKey(im, x - 1, y) ||
                                  isKey(im, x + 1, y) || isKey(im, x, y - 1) || isKey(im, x, y + 1);
                if (edge) {
                    EXPECT_LT(p.r + p.g + p.b, 150) << label(ListId::Icones, i) << " at " << x << "," << y;
                }
            }
        EXPECT_GT(brightest, 200.0) << label(ListId::Icones, i) << ": a highlight";
    }
}

// The shadow under people and dogs is a clean ellipse (every pixel well
// inside it painted, none outside it, no gaps in its rim) whose edge is
// soft: solid rings of tone, lighter outward step by small step, from a
// dark middle to a rim just darker than the road, so it neither reads as a
// hole nor makes a light halo on the asphalt.
TEST(AssetgenImages, TheShadowIsACleanEllipseWithASoftRim) {
    const Image& im = painted(ListId::Icones, 0);
    const int w = im.width, h = im.height;
    auto radius = [&](int x, int y) {
        const double dx = (x + 0.5 - w / 2.0) / (w / 2.0), dy = (y + 0.5 - h / 2.0) / (h / 2.0);
        return std::sqrt(dx * dx + dy * dy);
    };
    auto value = [&](int x, int y) {
        const Px p = at(im, x, y);
        return luma(p.r, p.g, p.b);
    };
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            if (radius(x, y) <= 0.95) {
                EXPECT_FALSE(isKey(im, x, y)) << "a gap inside at " << x << "," << y;
            } else if (radius(x, y) > 1.0) {
                EXPECT_TRUE(isKey(im, x, y)) << "paint outside at " << x << "," << y;
            }
        }
    EXPECT_FALSE(isKey(im, w / 2, h / 2));
    EXPECT_FALSE(isKey(im, 1, h / 2));
    EXPECT_TRUE(isKey(im, 0, 0));
    EXPECT_TRUE(isKey(im, w - 1, h - 1));

    // From the middle outward along every row and every column the tone
    // only lightens, by steps of at most two rings (a steep stretch of the
    // rim is thinner than a pixel), and ends on a light rim everywhere: no
    // part of the edge is the hard dark middle against the ground.
    const int cx = w / 2, cy = h / 2;
    auto walk = [&](int x, int y, int sx, int sy) {
        double last = value(x, y);
        for (x += sx, y += sy; x >= 0 && y >= 0 && x < w && y < h && !isKey(im, x, y); x += sx, y += sy) {
            const double v = value(x, y);
            EXPECT_GE(v, last - 0.5) << "darker outward at " << x << "," << y;
            EXPECT_LE(v - last, 36.0) << "a hard step at " << x << "," << y;
            last = v;
        }
        EXPECT_GE(last, value(cx, cy) + 30.0) << "a hard edge at " << x - sx << "," << y - sy;
    };
    for (int y = 0; y < h; ++y)
        if (!isKey(im, cx, y)) walk(cx, y, 1, 0), walk(cx - 1, y, -1, 0);
    for (int x = 0; x < w; ++x)
        if (!isKey(im, x, cy)) walk(x, cy, 0, 1), walk(x, cy - 1, 0, -1);

    // a few tones: a dark middle, a rim under the road's average value
    std::vector<double> tones;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (!isKey(im, x, y) && std::find(tones.begin(), tones.end(), value(x, y)) == tones.end())
                tones.push_back(value(x, y));
    EXPECT_GE(tones.size(), 3u) << "rings of tone";
    EXPECT_LT(value(cx, cy), 40.0) << "a dark middle";
    const Image& road = painted(ListId::Cenario, 0);
    double sum = 0;
    for (int y = 0; y < road.height; ++y)
        for (int x = 0; x < road.width; ++x) {
            const Px p = at(road, x, y);
            sum += luma(p.r, p.g, p.b);
        }
    const double roadValue = sum / (road.width * road.height);
    EXPECT_LT(*std::max_element(tones.begin(), tones.end()), roadValue) << "no light halo on the road";
    EXPECT_GT(*std::max_element(tones.begin(), tones.end()), value(cx, cy) + 30.0) << "a rim lighter than the middle";
}

// The game alternates the two tyre frames as a car drives: enough pixels
// change clearly in value between them that the wheel is seen to turn.
TEST(AssetgenImages, TheTyreVisiblyTurnsBetweenItsFrames) {
    const Image& a = painted(ListId::Icones, 4);
    const Image& b = painted(ListId::Icones, 5);
    int changed = 0, opaque = 0;
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x) {
            if (isKey(a, x, y)) continue;
            ++opaque;
            const Px p = at(a, x, y), q = at(b, x, y);
            changed += std::fabs(luma(p.r, p.g, p.b) - luma(q.r, q.g, q.b)) >= 40.0;
        }
    EXPECT_GE(changed, opaque / 8) << changed << " of " << opaque << " pixels change clearly";
}

// ---------------------------------------------------------------- sounds

int sampleAt(const Wave& w, size_t i) {
    if (w.bitsPerSample == 8) return static_cast<int>(w.pcm[i]) - 128;
    return static_cast<int16_t>(static_cast<uint16_t>(w.pcm[2 * i] | (w.pcm[2 * i + 1] << 8)));
}

TEST(AssetgenSounds, EveryWaveHasItsCatalogueFormatAndLength) {
    for (size_t i = 0; i < hb::assets::kWaves.size(); ++i) {
        const auto& want = hb::assets::kWaves[i];
        const Wave w = synthWave(static_cast<int>(i));
        EXPECT_EQ(w.bitsPerSample, want.bitsPerSample) << want.name;
        EXPECT_EQ(w.sampleRate, want.sampleRate) << want.name;
        EXPECT_EQ(w.pcm.size(), static_cast<size_t>(want.samples) * (want.bitsPerSample / 8)) << want.name;
    }
}

TEST(AssetgenSounds, NoClippingNoEdgeClicksAndAudibleLevels) {
    for (size_t i = 0; i < hb::assets::kWaves.size(); ++i) {
        const auto& want = hb::assets::kWaves[i];
        const Wave w = synthWave(static_cast<int>(i));
        const size_t n = static_cast<size_t>(want.samples);
        const int full = w.bitsPerSample == 8 ? 128 : 32768;
        int peak = 0;
        for (size_t k = 0; k < n; ++k) peak = std::max(peak, std::abs(sampleAt(w, k)));
        if (w.bitsPerSample == 8) {
            for (size_t k = 0; k < n; ++k) {
                ASSERT_GT(w.pcm[k], 0) << want.name << " sample " << k;
                ASSERT_LT(w.pcm[k], 255) << want.name << " sample " << k;
            }
        } else {
            EXPECT_LT(peak, 32767) << want.name;
        }
        EXPECT_EQ(sampleAt(w, 0), 0) << want.name;
        EXPECT_EQ(sampleAt(w, n - 1), 0) << want.name;
        // over the first and last millisecond the level grows no faster than
        // a straight ramp from silence: a faded edge, not a click
        const size_t edge = static_cast<size_t>(want.sampleRate / 1000);
        for (size_t k = 0; k < edge; ++k) {
            const int bound = static_cast<int>(full * static_cast<double>(k) / edge) + 1;
            EXPECT_LE(std::abs(sampleAt(w, k)), bound) << want.name << " start " << k;
            EXPECT_LE(std::abs(sampleAt(w, n - 1 - k)), bound) << want.name << " end " << k;
        }
    }
}

double rmsOf(const Wave& w) {
    const size_t n = w.bitsPerSample == 8 ? w.pcm.size() : w.pcm.size() / 2;
    const double full = w.bitsPerSample == 8 ? 128.0 : 32768.0;
    double s = 0;
    for (size_t k = 0; k < n; ++k) {
        const double v = sampleAt(w, k) / full;
        s += v * v;
    }
    return std::sqrt(s / static_cast<double>(n));
}

// No sound drowns the others: loudness within a factor of four of each
// other, and the long jingle not louder than the horn.
TEST(AssetgenSounds, LoudnessIsBalanced) {
    std::vector<double> rms;
    for (size_t i = 0; i < hb::assets::kWaves.size(); ++i) rms.push_back(rmsOf(synthWave(static_cast<int>(i))));
    const double lo = *std::min_element(rms.begin(), rms.end());
    const double hi = *std::max_element(rms.begin(), rms.end());
    EXPECT_LT(hi, lo * 4.0) << "quietest " << lo << " loudest " << hi;
    EXPECT_GT(lo, 0.08) << "every sound is clearly audible";
    EXPECT_LE(rms[7], rms[0]);
}

// The two screams are voiced: most of their energy repeats at the pitch
// period, which white noise would not.
TEST(AssetgenSounds, ScreamsArePitchedVoicesNotNoise) {
    for (int idx : {3, 4}) {
        const Wave w = synthWave(idx);
        const size_t n = w.pcm.size();
        const size_t mid = n / 3, len = 1024;
        double best = 0;
        double e = 0;
        for (size_t k = 0; k < len; ++k) e += std::pow(sampleAt(w, mid + k), 2);
        for (size_t lag = 20; lag < 120; ++lag) {
            double c = 0;
            for (size_t k = 0; k < len; ++k) c += sampleAt(w, mid + k) * sampleAt(w, mid + k + lag);
            best = std::max(best, c / e);
        }
        EXPECT_GT(best, 0.5) << hb::assets::kWaves[static_cast<size_t>(idx)].name;
    }
}

// Samples as fractions of full scale.
std::vector<double> samplesOf(const Wave& w) {
    const size_t n = w.bitsPerSample == 8 ? w.pcm.size() : w.pcm.size() / 2;
    const double full = w.bitsPerSample == 8 ? 128.0 : 32768.0;
    std::vector<double> v(n);
    for (size_t k = 0; k < n; ++k) v[k] = sampleAt(w, k) / full;
    return v;
}

TEST(AssetgenSounds, NoSoundHasADcOffset) {
    for (size_t i = 0; i < hb::assets::kWaves.size(); ++i) {
        const std::vector<double> v = samplesOf(synthWave(static_cast<int>(i)));
        double mean = 0;
        for (double x : v) mean += x;
        mean /= static_cast<double>(v.size());
        EXPECT_LE(std::fabs(mean), 0.005) << hb::assets::kWaves[i].name;
    }
}

// The tally's tick repeats every few ticks while a bonus counts up, often
// under the pickup chime: it stays at least 3 dB below the chime both by
// peak and by RMS, and by RMS below both horns.
TEST(AssetgenSounds, TheTallyTickSitsBelowTheChimeAndTheHorns) {
    const Wave count = synthWave(hb::assets::kContagem), chime = synthWave(hb::assets::kOuro);
    auto peakOf = [](const Wave& w) {
        double m = 0;
        for (double v : samplesOf(w)) m = std::max(m, std::fabs(v));
        return m;
    };
    auto db = [](double ratio) { return 20.0 * std::log10(ratio); };
    EXPECT_LE(db(peakOf(count) / peakOf(chime)), -3.0) << "by peak";
    EXPECT_LE(db(rmsOf(count) / rmsOf(chime)), -3.0) << "by RMS";
    for (int horn : {hb::assets::kBuzina1, hb::assets::kBuzina2})
        EXPECT_LT(rmsOf(count), rmsOf(synthWave(horn))) << hb::assets::kWaves[static_cast<size_t>(horn)].name;
}

// A second-order Butterworth high-pass (the usual biquad), to measure what
// the ear hears above the thump.
std::vector<double> highPass(const std::vector<double>& x, double fc, double rate) {
    const double w0 = 2.0 * 3.14159265358979323846 * fc / rate, alpha = std::sin(w0) / (2.0 * std::sqrt(0.5));
    const double c = std::cos(w0), a0 = 1.0 + alpha;
    const double b0 = (1.0 + c) / 2.0 / a0, b1 = -(1.0 + c) / a0, b2 = b0;
    const double a1 = -2.0 * c / a0, a2 = (1.0 - alpha) / a0;
    std::vector<double> y(x.size());
    double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    for (size_t k = 0; k < x.size(); ++k) {
        y[k] = b0 * x[k] + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
        x2 = x1, x1 = x[k], y2 = y1, y1 = y[k];
    }
    return y;
}

double dbfsRms(const std::vector<double>& v) {
    double e = 0;
    for (double x : v) e += x * x;
    return 10.0 * std::log10(e / static_cast<double>(v.size()));
}

// The crash is the game's key moment and starts with a scream: above the
// low thump it must be loud, at least -17 dBFS RMS over its length.
TEST(AssetgenSounds, TheCrashIsLoudAboveItsThump) {
    const Wave w = synthWave(2);
    const double db = dbfsRms(highPass(samplesOf(w), 200.0, w.sampleRate));
    EXPECT_GE(db, -17.0) << "RMS above 200 Hz";
}

// At a vehicle hit the crash and a scream start on the same tick and a horn
// one tick (15 ms) later. Summed as a mixer sums them, the samples stay
// below full scale: for either scream, either horn, and any start of the
// horn from the same tick to two ticks later (where within a tick the mixer
// starts a sound is up to it).
TEST(AssetgenSounds, AVehicleHitsSoundsTogetherStayBelowFullScale) {
    const std::vector<double> crash = samplesOf(synthWave(2));
    const int rate = hb::assets::kWaves[2].sampleRate;
    const int tick = rate * 15 / 1000;
    for (int scream : {3, 4}) {
        for (int horn : {0, 1}) {
            ASSERT_EQ(hb::assets::kWaves[static_cast<size_t>(scream)].sampleRate, rate);
            ASSERT_EQ(hb::assets::kWaves[static_cast<size_t>(horn)].sampleRate, rate);
            const std::vector<double> s = samplesOf(synthWave(scream)), h = samplesOf(synthWave(horn));
            double peak = 0;
            int worst = 0;
            for (int offset = 0; offset <= 2 * tick; ++offset) {
                const size_t n = std::max({crash.size(), s.size(), h.size() + static_cast<size_t>(offset)});
                for (size_t k = 0; k < n; ++k) {
                    double v = 0;
                    if (k < crash.size()) v += crash[k];
                    if (k < s.size()) v += s[k];
                    if (k >= static_cast<size_t>(offset) && k - offset < h.size()) v += h[k - offset];
                    if (std::fabs(v) > peak) peak = std::fabs(v), worst = offset;
                }
            }
            EXPECT_LT(peak, 127.0 / 128.0) << hb::assets::kWaves[static_cast<size_t>(scream)].name << " with "
                                            << hb::assets::kWaves[static_cast<size_t>(horn)].name
                                            << ", horn " << worst << " samples later";
        }
    }
}

TEST(AssetgenSounds, TheTwoHornsDiffer) {
    const Wave a = synthWave(0), b = synthWave(1);
    // count zero crossings over the first 0.3 s: different pitch content
    auto crossings = [](const Wave& w) {
        int c = 0;
        for (size_t k = 200; k < 6615; ++k) c += (sampleAt(w, k) >= 0) != (sampleAt(w, k + 1) >= 0);
        return c;
    };
    EXPECT_GT(std::abs(crossings(a) - crossings(b)), 40);
}

}  // namespace
