// The text rasteriser: one OpenType face read with stb_truetype, glyph
// coverage bitmaps rendered once per (em height, code point) and kept.
#include "components/Font.h"

#include <array>
#include <cmath>
#include <limits>
#include <unordered_map>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wall"
#pragma GCC diagnostic ignored "-Wextra"
#pragma GCC diagnostic ignored "-Wconversion"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wimplicit-fallthrough"
#define STBTT_STATIC
#define STB_TRUETYPE_IMPLEMENTATION
#include <stb/stb_truetype.h>
#pragma GCC diagnostic pop

namespace hb::components {

namespace {

// Larger em heights are rendered at this one: a glyph bitmap stays a few
// megabytes at most and the rasteriser's integer sizes stay far from their
// limits, whatever font size a caller sets.
constexpr int kMaxEmPx = 1024;

constexpr uint32_t kReplacement = 0xfffd;

// Nearest whole number, halves to even (the default rounding mode), held
// inside the int range.
int roundToInt(double v) {
    if (!(v > -2147483648.5)) return std::numeric_limits<int>::min();
    if (v >= 2147483647.5) return std::numeric_limits<int>::max();
    return static_cast<int>(std::nearbyint(v));
}

int clampEm(int emPx) { return emPx > kMaxEmPx ? kMaxEmPx : emPx; }

bool cachedAsLatin(uint32_t cp) { return cp < 256; }

}  // namespace

// Everything known about the face at one em height.
struct SizeCache {
    int em = 0;
    float scale = 0.0f;
    int ascent = 0;      // baseline below the cell's top line, in pixels
    int cellHeight = 0;  // ascent plus descent, in pixels
    std::array<Glyph, 256> latin{};
    std::array<bool, 256> haveLatin{};
    std::unordered_map<uint32_t, Glyph> others;  // node-based: references stay valid
};

struct FontFace::Impl {
    stbtt_fontinfo info{};
    int ascentUnits = 0;
    int descentUnits = 0;  // negative, below the baseline
    mutable std::vector<std::unique_ptr<SizeCache>> sizes;
    mutable SizeCache* last = nullptr;

    SizeCache& sizeCache(int em) const {
        if (last != nullptr && last->em == em) return *last;
        for (auto& s : sizes) {
            if (s->em == em) {
                last = s.get();
                return *s;
            }
        }
        auto s = std::make_unique<SizeCache>();
        s->em = em;
        s->scale = stbtt_ScaleForMappingEmToPixels(&info, static_cast<float>(em));
        s->ascent = roundToInt(static_cast<double>(ascentUnits) * s->scale);
        s->cellHeight = roundToInt(static_cast<double>(ascentUnits - descentUnits) * s->scale);
        last = s.get();
        sizes.push_back(std::move(s));
        return *last;
    }

    void render(const SizeCache& sc, uint32_t cp, Glyph& g) const {
        const int index = stbtt_FindGlyphIndex(&info, static_cast<int>(cp));
        int advanceUnits = 0, lsb = 0;
        stbtt_GetGlyphHMetrics(&info, index, &advanceUnits, &lsb);
        g.advance = roundToInt(static_cast<double>(advanceUnits) * sc.scale);
        int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
        stbtt_GetGlyphBitmapBox(&info, index, sc.scale, sc.scale, &x0, &y0, &x1, &y1);
        g.width = x1 > x0 ? x1 - x0 : 0;
        g.height = y1 > y0 ? y1 - y0 : 0;
        g.left = x0;
        g.top = sc.ascent + y0;
        g.coverage.assign(static_cast<size_t>(g.width) * static_cast<size_t>(g.height), 0);
        if (g.width > 0 && g.height > 0)
            stbtt_MakeGlyphBitmap(&info, g.coverage.data(), g.width, g.height, g.width, sc.scale, sc.scale, index);
        else
            g.width = g.height = 0;
        findSpans(g);
    }
};

FontFace::FontFace() : impl_(std::make_unique<Impl>()) {}
FontFace::~FontFace() = default;

std::unique_ptr<FontFace> FontFace::load(const uint8_t* data, size_t size) {
    // The face's tables are read in place; a file too small to hold the
    // table directory is refused before the reader looks at it.
    if (data == nullptr || size < 12 || size > static_cast<size_t>(std::numeric_limits<int>::max())) return nullptr;
    const int offset = stbtt_GetFontOffsetForIndex(data, 0);
    if (offset < 0) return nullptr;
    std::unique_ptr<FontFace> face(new FontFace());
    if (stbtt_InitFont(&face->impl_->info, data, offset) == 0) return nullptr;
    // The cell's top line is the hhea ascent above the baseline (the same
    // value as the OS/2 table's Windows ascent in Courier Prime); the cell
    // reaches the hhea descent below it.
    int ascent = 0, descent = 0, lineGap = 0;
    stbtt_GetFontVMetrics(&face->impl_->info, &ascent, &descent, &lineGap);
    face->impl_->ascentUnits = ascent;
    face->impl_->descentUnits = descent;
    return face;
}

int FontFace::emPixels(int points) { return roundToInt(static_cast<double>(points) * 96.0 / 72.0); }

const Glyph& FontFace::glyph(int emPx, uint32_t codepoint) const {
    static const Glyph kNone{};
    if (emPx <= 0) return kNone;
    if (codepoint > 0x10ffff) codepoint = kReplacement;
    SizeCache& sc = impl_->sizeCache(clampEm(emPx));
    if (cachedAsLatin(codepoint)) {
        Glyph& g = sc.latin[codepoint];
        if (!sc.haveLatin[codepoint]) {
            impl_->render(sc, codepoint, g);
            sc.haveLatin[codepoint] = true;
        }
        return g;
    }
    auto it = sc.others.find(codepoint);
    if (it != sc.others.end()) return it->second;
    Glyph& g = sc.others[codepoint];
    impl_->render(sc, codepoint, g);
    return g;
}

void FontFace::warm(int emPx) const {
    if (emPx <= 0) return;
    for (uint32_t cp = 32; cp <= 126; ++cp) glyph(emPx, cp);
    for (uint32_t cp = 160; cp <= 255; ++cp) glyph(emPx, cp);
    glyph(emPx, kReplacement);
}

void FontFace::warm(int emPx, std::string_view utf8) const {
    if (emPx <= 0) return;
    for (size_t i = 0; i < utf8.size();) glyph(emPx, nextCodepoint(utf8, i));
}

void FontFace::warmGameTexts() const {
    // Each size the game writes in with the characters of its texts at that
    // size: the title's words and its two lines of small print, the score's
    // digits, and the end of a game.
    struct Texts {
        int points;
        std::string_view characters;
    };
    static constexpr Texts kTexts[] = {
        {75, "HIGHWAY CROSSING BORVALE"},
        {15, "UM JOGO DO ESTÚDIO BORVALE - 2026 APERTE Z PARA COMEÇAR"},
        {42, "0123456789"},
        {80, "FIM DO JOGO"},
    };
    for (const Texts& t : kTexts) warm(emPixels(t.points), t.characters);
}

bool FontFace::isRendered(int emPx, uint32_t codepoint) const {
    if (emPx <= 0) return true;  // no glyphs to render
    const int em = clampEm(emPx);
    for (const auto& s : impl_->sizes) {
        if (s->em != em) continue;
        if (cachedAsLatin(codepoint)) return s->haveLatin[codepoint];
        return s->others.count(codepoint) != 0;
    }
    return false;
}

void findSpans(Glyph& g) {
    g.spans.clear();
    g.rowSpans.assign(static_cast<size_t>(g.height) + 1, 0);
    // Room for every span first: a span starts wherever the kind of
    // coverage changes from one pixel to the next.
    size_t starts = 0;
    for (int y = 0; y < g.height; ++y) {
        const uint8_t* cov = g.coverage.data() + static_cast<size_t>(y) * static_cast<size_t>(g.width);
        int before = 0;  // 0 empty, 1 partial, 2 full
        for (int x = 0; x < g.width; ++x) {
            const int kind = cov[x] == 0 ? 0 : cov[x] == 255 ? 2 : 1;
            starts += kind != 0 && kind != before;
            before = kind;
        }
    }
    g.spans.reserve(starts);
    for (int y = 0; y < g.height; ++y) {
        const uint8_t* cov = g.coverage.data() + static_cast<size_t>(y) * static_cast<size_t>(g.width);
        for (int x = 0; x < g.width;) {
            const uint8_t a = cov[x];
            if (a == 0) {
                ++x;
                continue;
            }
            const bool full = a == 255;
            int end = x + 1;
            while (end < g.width && cov[end] != 0 && (cov[end] == 255) == full) ++end;
            g.spans.push_back({x, end - x, full});
            x = end;
        }
        g.rowSpans[static_cast<size_t>(y) + 1] = static_cast<uint32_t>(g.spans.size());
    }
}

int FontFace::textWidth(int emPx, std::string_view utf8) const {
    if (emPx <= 0) return 0;
    int64_t width = 0;
    for (size_t i = 0; i < utf8.size();) {
        width += glyph(emPx, nextCodepoint(utf8, i)).advance;
        if (width > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
    }
    return static_cast<int>(width);
}

int FontFace::ascentPixels(int emPx) const {
    if (emPx <= 0) return 0;
    return impl_->sizeCache(clampEm(emPx)).ascent;
}

int FontFace::cellHeight(int emPx) const {
    if (emPx <= 0) return 0;
    return impl_->sizeCache(clampEm(emPx)).cellHeight;
}

uint32_t nextCodepoint(std::string_view s, size_t& i) {
    if (i >= s.size()) {
        i = s.size();
        return kReplacement;
    }
    const auto byte = [&](size_t k) { return static_cast<uint32_t>(static_cast<unsigned char>(s[k])); };
    const uint32_t b0 = byte(i);
    if (b0 < 0x80) {
        ++i;
        return b0;
    }
    // Lead byte: how many continuation bytes follow, the smallest code
    // point that needs this length (shorter forms are refused) and the
    // payload bits of the lead.
    size_t extra = 0;
    uint32_t cp = 0, minimum = 0;
    if ((b0 & 0xe0) == 0xc0) {
        extra = 1, cp = b0 & 0x1f, minimum = 0x80;
    } else if ((b0 & 0xf0) == 0xe0) {
        extra = 2, cp = b0 & 0x0f, minimum = 0x800;
    } else if ((b0 & 0xf8) == 0xf0) {
        extra = 3, cp = b0 & 0x07, minimum = 0x10000;
    } else {
        ++i;
        return kReplacement;
    }
    if (s.size() - i <= extra) {
        ++i;
        return kReplacement;
    }
    for (size_t k = 1; k <= extra; ++k) {
        const uint32_t b = byte(i + k);
        if ((b & 0xc0) != 0x80) {
            ++i;
            return kReplacement;
        }
        cp = (cp << 6) | (b & 0x3f);
    }
    if (cp < minimum || cp > 0x10ffff || (cp >= 0xd800 && cp <= 0xdfff)) {
        ++i;
        return kReplacement;
    }
    i += extra + 1;
    return cp;
}

}  // namespace hb::components
