// Checks of the generated pictures and sounds against what the game relies
// on: sizes and formats, the colour key, mirrored partners, car wheel
// arches under the tyres, seamless scenery, clean sound edges, determinism.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "assetgen.h"
#include "assets/Catalogue.h"

namespace {

using hb::assetgen::Image;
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
    return std::string(hb::assets::listSpec(l).name) + " " + std::to_string(i) + " " +
           std::string(hb::assets::listSpec(l).images[static_cast<size_t>(i)].name);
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

Image mirrored(const Image& src) {
    Image out = src;
    for (int y = 0; y < src.height; ++y)
        for (int x = 0; x < src.width; ++x)
            for (int k = 0; k < 3; ++k)
                out.rgb[(static_cast<size_t>(y) * src.width + x) * 3 + k] =
                    src.rgb[(static_cast<size_t>(y) * src.width + (src.width - 1 - x)) * 3 + k];
    return out;
}

// ---------------------------------------------------------------- images

TEST(AssetgenImages, EveryImageHasItsCatalogueSizeAndBufferLength) {
    for (auto [l, i] : allImages()) {
        const auto& want = hb::assets::listSpec(l).images[static_cast<size_t>(i)];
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
        if (!hb::assets::listSpec(l).transparent) continue;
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
        if (!hb::assets::listSpec(l).transparent) continue;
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
        EXPECT_TRUE(sameImage(painted(c.list, c.left), mirrored(painted(c.list, c.right))))
            << label(c.list, c.left) << " vs " << label(c.list, c.right);
}

// The last car heading left is two columns wider than its partner: it is the
// partner mirrored with one background column added on each side.
TEST(AssetgenImages, WideLeftCarIsThePaddedMirrorOfTheThirdCar) {
    const Image& wide = painted(ListId::Inimigos, 5);
    const Image m = mirrored(painted(ListId::Inimigos, 2));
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

TEST(AssetgenImages, ShadowIsASolidDarkEllipse) {
    const Image& im = painted(ListId::Icones, 0);
    for (int y = 0; y < im.height; ++y)
        for (int x = 0; x < im.width; ++x) {
            const Px p = at(im, x, y);
            if (p == Px{255, 255, 255}) continue;
            EXPECT_LT(p.r + p.g + p.b, 90) << x << "," << y;
        }
    EXPECT_FALSE(isKey(im, im.width / 2, im.height / 2));
    EXPECT_FALSE(isKey(im, 1, im.height / 2));
    EXPECT_TRUE(isKey(im, 0, 0));
    EXPECT_TRUE(isKey(im, im.width - 1, im.height - 1));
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
