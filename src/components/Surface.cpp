// The canvas: filled rectangles and antialiased text on the 32-bit surface,
// clipped at every edge. Positions are widened to 64 bits before any sum so
// that coordinates near the ends of the int32 range cannot overflow.
#include "components/Surface.h"

#include <algorithm>
#include <cstdint>

namespace hb::components {

namespace {

// Fills [left, right) x [top, bottom), clipped to the surface.
void fillClipped(TDirectDrawSurface& s, int64_t left, int64_t top, int64_t right, int64_t bottom, uint32_t px) {
    const int64_t l = std::max<int64_t>(left, 0);
    const int64_t t = std::max<int64_t>(top, 0);
    const int64_t r = std::min<int64_t>(right, s.Width());
    const int64_t b = std::min<int64_t>(bottom, s.Height());
    if (r <= l || b <= t) return;
    const size_t n = static_cast<size_t>(r - l);
    for (int64_t y = t; y < b; ++y) std::fill_n(s.row(static_cast<int>(y)) + l, n, px);
}

// The three channels of a pixel in separate 16-bit lanes of a 64-bit word
// (blue, red, green from the bottom), so one multiply scales all three.
inline uint64_t spread(uint32_t p) { return (p & 0x00ff00ffu) | (uint64_t{p & 0x0000ff00u} << 24); }
inline uint32_t gather(uint64_t lanes) {
    return static_cast<uint32_t>(lanes & 0x00ff00ffu) | static_cast<uint32_t>((lanes >> 24) & 0x0000ff00u);
}

// Blends a glyph's coverage in colour `px` with its bitmap's top-left
// corner at (gx, gy). Each channel becomes (src·a + dst·(255 − a)) / 255,
// rounded, in integers: the same bytes on every machine. The division is
// (t + 128 + ((t + 128) >> 8)) >> 8, exact for t up to 255·255, and no lane
// ever carries into the next.
void blendGlyph(TDirectDrawSurface& s, const Glyph& g, int64_t gx, int64_t gy, uint32_t px) {
    if (g.width <= 0 || g.height <= 0) return;
    const int64_t x0 = std::max<int64_t>(gx, 0);
    const int64_t y0 = std::max<int64_t>(gy, 0);
    const int64_t x1 = std::min<int64_t>(gx + g.width, s.Width());
    const int64_t y1 = std::min<int64_t>(gy + g.height, s.Height());
    if (x1 <= x0 || y1 <= y0) return;
    constexpr uint64_t kLanes = 0x000000ff00ff00ffull;
    constexpr uint64_t kHalf = 0x0000008000800080ull;
    const uint64_t src = spread(px);
    for (int64_t y = y0; y < y1; ++y) {
        uint32_t* dst = s.row(static_cast<int>(y));
        const uint8_t* cov = g.coverage.data() + static_cast<size_t>(y - gy) * static_cast<size_t>(g.width);
        for (int64_t x = x0; x < x1; ++x) {
            const uint64_t a = cov[x - gx];
            if (a == 0) continue;
            if (a == 255) {
                dst[x] = px;
                continue;
            }
            const uint64_t t = src * a + spread(dst[x]) * (255 - a) + kHalf;
            dst[x] = gather(((t + ((t >> 8) & kLanes)) >> 8) & kLanes);
        }
    }
}

}  // namespace

void TCanvas::FillRect(const TRect& r) {
    held_ = true;
    if (Brush.Style() != TBrushStyle::bsSolid) return;
    fillClipped(surface_, r.Left, r.Top, r.Right, r.Bottom, pixelFromColor(Brush.Color()));
}

void TCanvas::TextOut(int32_t x, int32_t y, std::string_view text) {
    held_ = true;
    if (face_ == nullptr || text.empty()) return;
    const int em = FontFace::emPixels(Font.Size);
    if (em <= 0) return;
    // A solid brush paints the text's cell first, as the toolkit does; the
    // game always draws text with a clear brush, glyphs only.
    if (Brush.Style() == TBrushStyle::bsSolid)
        fillClipped(surface_, x, y, int64_t{x} + face_->textWidth(em, text), int64_t{y} + face_->cellHeight(em),
                    pixelFromColor(Brush.Color()));
    const uint32_t px = pixelFromColor(Font.Color);
    // Our face's ascent is tall (0.89 em), so text set near the bottom of
    // the surface, like the scoreboard's digits at 42 points on row 550,
    // would lose its last rows of ink below the edge. Text whose ink would
    // fit the surface's height but runs past the bottom by at most an
    // eighth of the em has its glyphs lifted just enough to end on the
    // last row. The position it was given is not changed (the cell, and
    // what the game records, stay at x, y); text that runs further out, or
    // is cut at the top anyway, is clipped as before.
    int64_t inkTop = INT64_MAX, inkBottom = INT64_MIN;
    for (size_t i = 0; i < text.size();) {
        const Glyph& g = face_->glyph(em, nextCodepoint(text, i));
        if (g.height <= 0) continue;
        inkTop = std::min<int64_t>(inkTop, int64_t{y} + g.top);
        inkBottom = std::max<int64_t>(inkBottom, int64_t{y} + g.top + g.height);
    }
    const int64_t over = inkBottom > surface_.Height() ? inkBottom - surface_.Height() : 0;
    const int64_t lift = over <= em / 8 && inkTop - over >= 0 ? over : 0;
    int64_t pen = x;
    for (size_t i = 0; i < text.size();) {
        const Glyph& g = face_->glyph(em, nextCodepoint(text, i));
        blendGlyph(surface_, g, pen + g.left, int64_t{y} + g.top - lift, px);
        pen += g.advance;
    }
}

int32_t TCanvas::TextWidth(std::string_view text) {
    held_ = true;
    if (face_ == nullptr) return 0;
    return face_->textWidth(FontFace::emPixels(Font.Size), text);
}

}  // namespace hb::components
