// The canvas: filled rectangles and antialiased text on the 32-bit surface,
// clipped at every edge; and the surface's change stamps, background and
// frame keeping. Positions are widened to 64 bits before any sum so that
// coordinates near the ends of the int32 range cannot overflow.
#include "components/Surface.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <type_traits>

namespace hb::components {

namespace {

std::atomic<uint64_t> gNextSerial{1};

// Copies `rows` rows of `bytes` each, `stride` pixels apart, from `from` to
// `to`, from the first row that differs to the last, which it gives as
// [first, last]; false when none differs. A block's whole width comes as a
// constant, so that its rows are compared and copied in place rather than
// through a library call each.
template <class Bytes>
bool copyDiffering(uint32_t* to, const uint32_t* from, size_t stride, int rows, Bytes bytes, int& first, int& last) {
    const auto same = [&](int y) {
        const size_t at = static_cast<size_t>(y) * stride;
        return std::memcmp(to + at, from + at, bytes) == 0;
    };
    first = 0;
    while (first < rows && same(first)) ++first;
    if (first == rows) return false;
    last = rows - 1;
    while (last > first && same(last)) --last;
    for (int y = first; y <= last; ++y) std::memcpy(to + static_cast<size_t>(y) * stride, from + static_cast<size_t>(y) * stride, bytes);
    return true;
}

// [left, right) x [top, bottom) held inside the clip; false when empty.
bool clipTo(const Clip& c, int64_t left, int64_t top, int64_t right, int64_t bottom, Clip& out) {
    const int64_t l = std::max<int64_t>(left, c.x0);
    const int64_t t = std::max<int64_t>(top, c.y0);
    const int64_t r = std::min<int64_t>(right, c.x1);
    const int64_t b = std::min<int64_t>(bottom, c.y1);
    if (r <= l || b <= t) return false;
    out = {static_cast<int>(l), static_cast<int>(t), static_cast<int>(r), static_cast<int>(b)};
    return true;
}

// Fills [left, right) x [top, bottom), clipped.
void fillClipped(TDirectDrawSurface& s, const Clip& clip, int64_t left, int64_t top, int64_t right, int64_t bottom, uint32_t px) {
    Clip r;
    if (!clipTo(clip, left, top, right, bottom, r)) return;
    s.fill(r.x0, r.y0, r.x1, r.y1, px);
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
// ever carries into the next. The glyph's rows are read as spans: full
// coverage is a plain fill, partial coverage a blend, and the empty stretch
// between them is not looked at.
void blendGlyph(TDirectDrawSurface& s, const Clip& clip, const Glyph& g, int64_t gx, int64_t gy, uint32_t px) {
    if (g.width <= 0 || g.height <= 0) return;
    Clip r;
    if (!clipTo(clip, gx, gy, gx + g.width, gy + g.height, r)) return;
    constexpr uint64_t kLanes = 0x000000ff00ff00ffull;
    constexpr uint64_t kHalf = 0x0000008000800080ull;
    const uint64_t src = spread(px);
    for (int y = r.y0; y < r.y1; ++y) {
        uint32_t* dst = s.drawRow(y);
        const size_t gr = static_cast<size_t>(y - gy);
        const uint8_t* cov = g.coverage.data() + gr * static_cast<size_t>(g.width);
        for (uint32_t k = g.rowSpans[gr]; k < g.rowSpans[gr + 1]; ++k) {
            const GlyphSpan& span = g.spans[k];
            const int64_t a0 = std::max<int64_t>(gx + span.x, r.x0);
            const int64_t a1 = std::min<int64_t>(gx + span.x + span.length, r.x1);
            if (a1 <= a0) continue;
            if (span.full) {
                std::fill(dst + a0, dst + a1, px);
                continue;
            }
            for (int64_t x = a0; x < a1; ++x) {
                const uint64_t a = cov[x - gx];
                const uint64_t t = src * a + spread(dst[x]) * (255 - a) + kHalf;
                dst[x] = gather(((t + ((t >> 8) & kLanes)) >> 8) & kLanes);
            }
        }
    }
    s.touch(r.x0, r.y0, r.x1, r.y1);
}

// A filled rectangle: a = left, top, right, bottom, pixel.
void runFill(const SurfaceOp& op, TDirectDrawSurface& s, const Clip& clip) {
    fillClipped(s, clip, op.a[0], op.a[1], op.a[2], op.a[3], static_cast<uint32_t>(op.a[4]));
}

// Where a text's glyphs go. Our face's ascent is tall (0.89 em), so text
// set near the bottom of the surface, like the scoreboard's digits at 42
// points on row 550, would lose its last rows of ink below the edge. Text
// whose ink would fit the surface's height but runs past the bottom by at
// most an eighth of the em has its glyphs lifted just enough to end on the
// last row. The position it was given is not changed (the cell, and what
// the game records, stay at x, y); text that runs further out, or is cut
// at the top anyway, is clipped as before.
struct TextLayout {
    int64_t lift = 0;
    // The box of its ink once lifted, [x0, x1) x [y0, y1); empty without ink.
    int64_t x0 = INT64_MAX, y0 = INT64_MAX, x1 = INT64_MIN, y1 = INT64_MIN;
};

TextLayout textLayout(const FontFace& face, int em, int32_t x, int32_t y, std::string_view text, int surfaceHeight) {
    TextLayout t;
    int64_t pen = x;
    for (size_t i = 0; i < text.size();) {
        const Glyph& g = face.glyph(em, nextCodepoint(text, i));
        if (g.height > 0) {
            t.y0 = std::min<int64_t>(t.y0, int64_t{y} + g.top);
            t.y1 = std::max<int64_t>(t.y1, int64_t{y} + g.top + g.height);
            if (g.width > 0) {
                t.x0 = std::min<int64_t>(t.x0, pen + g.left);
                t.x1 = std::max<int64_t>(t.x1, pen + g.left + g.width);
            }
        }
        pen += g.advance;
    }
    if (t.y1 < t.y0) return t;  // no ink
    const int64_t over = t.y1 > surfaceHeight ? t.y1 - surfaceHeight : 0;
    if (over <= em / 8 && t.y0 - over >= 0) {
        t.lift = over;
        t.y0 -= over;
        t.y1 -= over;
    }
    return t;
}

// Text: source = the face; a = x, y, em, text pixel, solid brush, brush
// pixel, and the lift of its glyphs (textLayout).
void runText(const SurfaceOp& op, TDirectDrawSurface& s, const Clip& clip) {
    const auto& face = *static_cast<const FontFace*>(op.source);
    const int32_t x = op.a[0], y = op.a[1];
    const int em = op.a[2];
    const std::string_view text = op.text;
    // A solid brush paints the text's cell first, as the toolkit does; the
    // game always draws text with a clear brush, glyphs only.
    if (op.a[4] != 0)
        fillClipped(s, clip, x, y, int64_t{x} + face.textWidth(em, text), int64_t{y} + face.cellHeight(em),
                    static_cast<uint32_t>(op.a[5]));
    const auto px = static_cast<uint32_t>(op.a[3]);
    const int64_t lift = op.a[6];
    int64_t pen = x;
    for (size_t i = 0; i < text.size();) {
        const Glyph& g = face.glyph(em, nextCodepoint(text, i));
        blendGlyph(s, clip, g, pen + g.left, int64_t{y} + g.top - lift, px);
        pen += g.advance;
    }
}

}  // namespace

bool SurfaceOp::sameAs(const SurfaceOp& other) const {
    return run == other.run && source == other.source && a == other.a &&
           std::memcmp(d.data(), other.d.data(), sizeof d) == 0 && text == other.text;
}

void TCanvas::FillRect(const TRect& r) {
    held_ = true;
    if (surface_.quiet()) return;
    if (Brush.Style() != TBrushStyle::bsSolid) return;
    SurfaceOp op;
    op.run = &runFill;
    op.a = {r.Left, r.Top, r.Right, r.Bottom, static_cast<int32_t>(pixelFromColor(Brush.Color())), 0, 0, 0};
    const Clip all = surface_.whole();
    op.opaque = true;
    op.coversSurface = all.x1 > 0 && all.y1 > 0 && r.Left <= 0 && r.Top <= 0 && r.Right >= all.x1 && r.Bottom >= all.y1;
    if (!clipTo(all, r.Left, r.Top, r.Right, r.Bottom, op.bounds)) return;  // nothing to paint
    surface_.submit(op);
}

void TCanvas::TextOut(int32_t x, int32_t y, std::string_view text) {
    held_ = true;
    if (surface_.quiet()) return;
    if (face_ == nullptr || text.empty()) return;
    const int em = FontFace::emPixels(Font.Size);
    if (em <= 0) return;
    SurfaceOp op;
    op.run = &runText;
    op.source = face_;
    const bool solid = Brush.Style() == TBrushStyle::bsSolid;
    op.a = {x, y, em, static_cast<int32_t>(pixelFromColor(Font.Color)), solid ? 1 : 0,
            solid ? static_cast<int32_t>(pixelFromColor(Brush.Color())) : 0, 0, 0};
    op.text = text;
    op.idempotent = false;  // glyph edges blend with what is under them
    // What it can touch: its ink, and with a solid brush its cell.
    const TextLayout t = textLayout(*face_, em, x, y, text, surface_.Height());
    op.a[6] = static_cast<int32_t>(t.lift);  // at most an eighth of the em
    int64_t x0 = t.x0, y0 = t.y0, x1 = t.x1, y1 = t.y1;
    if (solid) {
        x0 = std::min<int64_t>(x0, x);
        y0 = std::min<int64_t>(y0, y);
        x1 = std::max<int64_t>(x1, int64_t{x} + face_->textWidth(em, text));
        y1 = std::max<int64_t>(y1, int64_t{y} + face_->cellHeight(em));
    }
    if (!clipTo(surface_.whole(), x0, y0, x1, y1, op.bounds)) return;  // nothing of it on the surface
    surface_.submit(op);
}

int32_t TCanvas::TextWidth(std::string_view text) {
    held_ = true;
    if (face_ == nullptr) return 0;
    return face_->textWidth(FontFace::emPixels(Font.Size), text);
}

// ---------------------------------------------------------------- the surface

TDirectDrawSurface::TDirectDrawSurface(int width, int height)
    : width_(width < 0 ? 0 : width),
      height_(height < 0 ? 0 : height),
      blockColumns_((width_ + kBlockSize - 1) / kBlockSize),
      blockRows_((height_ + kBlockSize - 1) / kBlockSize),
      serial_(gNextSerial.fetch_add(1, std::memory_order_relaxed)),
      pixels_(static_cast<size_t>(width_) * static_cast<size_t>(height_), 0),
      blockStamps_(static_cast<size_t>(blockColumns_) * static_cast<size_t>(blockRows_), 1),
      blockFill_(static_cast<size_t>(blockColumns_) * static_cast<size_t>(blockRows_), kMixed),
      Canvas(*this) {
    background_.ops.resize(kMaxOps);
    frame_.ops.resize(kMaxOps);
    const size_t blocks = static_cast<size_t>(blockColumns_) * static_cast<size_t>(blockRows_);
    for (int i = 0; i < 2; ++i) {
        deferred_[i].ops.resize(kMaxOps);
        recipes_[i].resize(blocks);
    }
    known_.assign(blocks, 0);
    bgTouches_.assign(blocks, 0);
    bgCovers_.assign(blocks, 0);
    coverRows_.assign(blocks * kBlockSize, 0);
    dirty_.assign(blocks, 0);
}

uint32_t* TDirectDrawSurface::row(int y) {
    settle();
    recording_ = false;  // a pass with pixels written beside it is not kept
    touch(0, y, width_, y + 1);
    return drawRow(y);
}

void TDirectDrawSurface::writeRegion(int x0, int y0, int x1, int y1) {
    settle();
    recording_ = false;
    if (x0 < x1 && y0 < y1) touch(x0, y0, x1, y1);
}

std::vector<uint32_t>& TDirectDrawSurface::pixels() {
    settle();
    recording_ = false;
    if (width_ > 0 && height_ > 0) touch(0, 0, width_, height_);
    return pixels_;
}

void TDirectDrawSurface::copyFrom(const TDirectDrawSurface& from) {
    if (&from == this) return;
    settle();
    recording_ = false;  // a pass with pixels written beside it is not kept
    if (from.width_ != width_ || from.height_ != height_) {
        // Only the part both have, from the top-left corner.
        const int w = std::min(width_, from.width_), h = std::min(height_, from.height_);
        const uint32_t* source = from.pixels().data();
        for (int y = 0; y < h && w > 0; ++y)
            std::memcpy(drawRow(y), source + static_cast<size_t>(y) * static_cast<size_t>(from.width_), static_cast<size_t>(w) * sizeof(uint32_t));
        if (w > 0 && h > 0) touch(0, 0, w, h);
        copiedSerial_ = 0;
        return;
    }
    const uint64_t sourceStamp = from.stamp();  // also draws what `from` holds back
    if (copiedRows_.empty()) copiedRows_.resize(blockStamps_.size());
    const bool again = from.serial_ == copiedSerial_;
    // The same surface again, and neither changed since: nothing to copy.
    if (again && sourceStamp == copiedStamp_ && stamp_ == stampAfterCopy_) return;
    // The blocks that can differ, by the stamps of both surfaces as they
    // were before this copy stamps any (this one's only when it changed
    // since the last copy, which a surface copied into each frame seldom has).
    const uint64_t* theirs = from.blockStamps_.data();
    const uint64_t* mine = blockStamps_.data();
    const uint64_t theirsSince = copiedStamp_, mineSince = stampAfterCopy_;
    const bool mineChanged = stamp_ != stampAfterCopy_;
    const int columns = blockColumns_;
    for (int by = 0; by < blockRows_; ++by) {
        const int y0 = by * kBlockSize, y1 = std::min(y0 + kBlockSize, height_);
        const size_t band = static_cast<size_t>(by) * static_cast<size_t>(columns);
        const uint64_t* theirRow = theirs + band;
        const uint64_t* myRow = mine + band;
        for (int bx = 0;; ++bx) {
            if (again && mineChanged) {
                while (bx < columns && theirRow[bx] <= theirsSince && myRow[bx] <= mineSince) ++bx;
            } else if (again) {
                while (bx < columns && theirRow[bx] <= theirsSince) ++bx;
            }
            if (bx >= columns) break;
            const int x0 = bx * kBlockSize, x1 = std::min(x0 + kBlockSize, width_);
            const size_t at = static_cast<size_t>(y0) * static_cast<size_t>(width_) + static_cast<size_t>(x0);
            int first = 0, last = 0;
            const bool differs =
                x1 - x0 == kBlockSize
                    ? copyDiffering(pixels_.data() + at, from.pixels_.data() + at, static_cast<size_t>(width_), y1 - y0,
                                    std::integral_constant<size_t, kBlockSize * sizeof(uint32_t)>{}, first, last)
                    : copyDiffering(pixels_.data() + at, from.pixels_.data() + at, static_cast<size_t>(width_), y1 - y0,
                                    static_cast<size_t>(x1 - x0) * sizeof(uint32_t), first, last);
            if (!differs) continue;
            const size_t block = band + static_cast<size_t>(bx);
            CopiedRows& rows = copiedRows_[block];
            rows.before = blockStamps_[block];
            touch(x0, y0 + first, x1, y0 + last + 1);
            rows.stamp = stamp_;
            rows.top = static_cast<uint8_t>(first);
            rows.bottom = static_cast<uint8_t>(last + 1);
        }
    }
    copiedSerial_ = from.serial_;
    copiedStamp_ = sourceStamp;
    stampAfterCopy_ = stamp_;
}

BlockRows TDirectDrawSurface::changedRowsSince(int bx, int by, uint64_t since) const {
    const size_t b = static_cast<size_t>(by) * static_cast<size_t>(blockColumns_) + static_cast<size_t>(bx);
    const uint64_t stamp = blockStamps_[b];
    if (stamp <= since) return {};
    if (!copiedRows_.empty()) {
        // Changed by one copy alone since `since`: the rows it copied.
        const CopiedRows& rows = copiedRows_[b];
        if (rows.stamp == stamp && rows.before <= since) return {rows.top, rows.bottom};
    }
    return {0, std::min(kBlockSize, height_ - by * kBlockSize)};
}

void TDirectDrawSurface::touch(int x0, int y0, int x1, int y1) {
    ++stamp_;
    const int bx0 = x0 >> kBlockShift, bx1 = (x1 - 1) >> kBlockShift;
    const int by0 = y0 >> kBlockShift, by1 = (y1 - 1) >> kBlockShift;
    for (int by = by0; by <= by1; ++by) {
        const size_t at = static_cast<size_t>(by) * static_cast<size_t>(blockColumns_);
        std::fill(blockStamps_.data() + at + bx0, blockStamps_.data() + at + bx1 + 1, stamp_);
        std::fill(blockFill_.data() + at + bx0, blockFill_.data() + at + bx1 + 1, kMixed);
        // Drawn outside a deferred frame: what the block shows is no longer
        // what its recipe says.
        if (!drawingDeferred_) std::fill(known_.data() + at + bx0, known_.data() + at + bx1 + 1, uint8_t{0});
    }
}

void TDirectDrawSurface::fill(int x0, int y0, int x1, int y1, uint32_t px) {
    const int bx0 = x0 >> kBlockShift, bx1 = (x1 - 1) >> kBlockShift;
    const int by0 = y0 >> kBlockShift, by1 = (y1 - 1) >> kBlockShift;
    for (int by = by0; by <= by1; ++by) {
        const int top = by << kBlockShift, bottom = std::min(top + kBlockSize, height_);
        const int ry0 = std::max(y0, top), ry1 = std::min(y1, bottom);
        const bool wholeHeight = ry0 == top && ry1 == bottom;
        const size_t at = static_cast<size_t>(by) * static_cast<size_t>(blockColumns_);
        for (int bx = bx0; bx <= bx1;) {
            // A run of blocks along the band that are not known to hold the
            // value already.
            if (blockFill_[at + static_cast<size_t>(bx)] == px) {
                ++bx;
                continue;
            }
            int end = bx + 1;
            while (end <= bx1 && blockFill_[at + static_cast<size_t>(end)] != px) ++end;
            const int rx0 = std::max(x0, bx << kBlockShift), rx1 = std::min(x1, end << kBlockShift);
            for (int y = ry0; y < ry1; ++y) std::fill(drawRow(y) + rx0, drawRow(y) + rx1, px);
            touch(rx0, ry0, rx1, ry1);
            // The blocks the fill covered whole are all of its value now.
            if (wholeHeight)
                for (int b = bx; b < end; ++b) {
                    const int left = b << kBlockShift, right = std::min(left + kBlockSize, width_);
                    if (left >= x0 && right <= x1) blockFill_[at + static_cast<size_t>(b)] = px;
                }
            bx = end;
        }
    }
}

void TDirectDrawSurface::submit(const SurfaceOp& op) {
    if (!painting_ || quiet_) return;
    if (pass_ == Pass::Deferred) {
        if (store(deferred_[now_], op)) return;
        finishDeferred();  // no room: what is kept is drawn now, the rest as it comes
    }
    if (pass_ == Pass::None && caching_ && op.coversSurface) startFrame();
    if (pass_ == Pass::None) {
        op.run(op, *this, whole());
        return;
    }
    Sequence& seq = current();
    if (matching_) {
        if (matched_ < seq.count && seq.ops[matched_].op.sameAs(op)) {
            ++matched_;
            return;
        }
        flush();
    }
    op.run(op, *this, whole());
    if (recording_) keep(op);
}

bool TDirectDrawSurface::store(Sequence& seq, const SurfaceOp& op) {
    if (seq.count == kMaxOps || op.text.size() > SurfaceOp::kMaxText) return false;
    Recorded& r = seq.ops[seq.count++];
    r.op = op;
    if (!op.text.empty()) std::memcpy(r.buffer.data(), op.text.data(), op.text.size());
    r.op.text = std::string_view(r.buffer.data(), op.text.size());
    return true;
}

void TDirectDrawSurface::keep(const SurfaceOp& op) {
    if ((pass_ == Pass::Background && !op.idempotent) || !store(current(), op)) recording_ = false;
}

void TDirectDrawSurface::flush() {
    Sequence& seq = current();
    matching_ = false;
    for (size_t k = 0; k < matched_; ++k) seq.ops[k].op.run(seq.ops[k].op, *this, whole());
    seq.count = matched_;
    recording_ = true;
}

void TDirectDrawSurface::startPass(Pass pass, Sequence& seq, bool canMatch) {
    pass_ = pass;
    matched_ = 0;
    // Compared with the kept calls and held back, or drawn and kept anew.
    matching_ = canMatch;
    recording_ = !canMatch;
    if (!canMatch) seq.count = 0;
    seq.valid = false;
}

void TDirectDrawSurface::startFrame() { startPass(Pass::Frame, frame_, frame_.valid && stamp_ == frameStamp_); }

void TDirectDrawSurface::endFrame() {
    if (pass_ == Pass::Background) endBackground();
    if (pass_ == Pass::Deferred) finishDeferred();
    if (pass_ != Pass::Frame) return;
    if (matching_) {
        if (matched_ == frame_.count) {
            matching_ = false;  // the frame shown is already this one
            recording_ = true;
        } else {
            flush();
        }
    }
    frame_.valid = recording_;
    recording_ = false;
    pass_ = Pass::None;
    frameStamp_ = stamp_;
}

void TDirectDrawSurface::beginBackground() {
    if (pass_ == Pass::Deferred) finishDeferred();
    if (pass_ == Pass::Frame) endFrame();
    if (pass_ == Pass::Background) endBackground();
    if (!caching_ || !painting_ || quiet_) return;
    startPass(Pass::Background, background_, background_.valid);
}

void TDirectDrawSurface::endBackground() {
    if (pass_ != Pass::Background) return;
    if (matching_ && matched_ == background_.count) {
        // The same background as last time: it and the rest of the frame
        // are kept, and drawn where they change when the frame ends.
        matching_ = false;
        recording_ = false;
        background_.valid = true;
        pass_ = Pass::Deferred;
        deferred_[now_].count = 0;
        return;
    }
    if (matching_) flush();
    background_.valid = recording_;
    if (background_.valid) coverBackground();
    recording_ = false;
    pass_ = Pass::None;
}

void TDirectDrawSurface::coverBackground() {
    std::fill(bgTouches_.begin(), bgTouches_.end(), uint8_t{0});
    std::fill(bgCovers_.begin(), bgCovers_.end(), uint8_t{0});
    std::fill(coverRows_.begin(), coverRows_.end(), uint16_t{0});
    for (size_t k = 0; k < background_.count; ++k) {
        const SurfaceOp& op = background_.ops[k].op;
        const Clip& r = op.bounds;
        if (r.x1 <= r.x0 || r.y1 <= r.y0) continue;
        for (int by = r.y0 >> kBlockShift; by <= (r.y1 - 1) >> kBlockShift; ++by) {
            for (int bx = r.x0 >> kBlockShift; bx <= (r.x1 - 1) >> kBlockShift; ++bx) {
                const size_t b = static_cast<size_t>(by) * static_cast<size_t>(blockColumns_) + static_cast<size_t>(bx);
                bgTouches_[b] = 1;
                if (!op.opaque) continue;
                // The columns of the block it sets, on the rows of the block it sets.
                const int c0 = std::max(r.x0 - (bx << kBlockShift), 0), c1 = std::min(r.x1 - (bx << kBlockShift), kBlockSize);
                const auto bits = static_cast<uint16_t>(((1u << c1) - 1u) & ~((1u << c0) - 1u));
                const int y0 = std::max(r.y0, by << kBlockShift), y1 = std::min(r.y1, (by + 1) << kBlockShift);
                for (int y = y0; y < y1; ++y) coverRows_[b * kBlockSize + static_cast<size_t>(y - (by << kBlockShift))] |= bits;
            }
        }
    }
    for (int by = 0; by < blockRows_; ++by) {
        const int rows = std::min(kBlockSize, height_ - (by << kBlockShift));
        for (int bx = 0; bx < blockColumns_; ++bx) {
            const int cols = std::min(kBlockSize, width_ - (bx << kBlockShift));
            const auto all = static_cast<uint16_t>((1u << cols) - 1u);
            const size_t b = static_cast<size_t>(by) * static_cast<size_t>(blockColumns_) + static_cast<size_t>(bx);
            bool whole = true;
            for (int y = 0; y < rows && whole; ++y) whole = (coverRows_[b * kBlockSize + static_cast<size_t>(y)] & all) == all;
            bgCovers_[b] = whole ? 1 : 0;
        }
    }
}

namespace {

uint64_t mixIn(uint64_t h, uint64_t v) {
    h ^= v + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2);
    return h;
}

// A number that two calls drawing the same pixels share (and that others
// seldom do: equal numbers are only a hint, checked with sameAs).
uint64_t hashOf(const SurfaceOp& op) {
    uint64_t h = mixIn(0, reinterpret_cast<uintptr_t>(op.run));
    h = mixIn(h, reinterpret_cast<uintptr_t>(op.source));
    for (int32_t v : op.a) h = mixIn(h, static_cast<uint32_t>(v));
    for (double v : op.d) {
        uint64_t bits = 0;
        std::memcpy(&bits, &v, sizeof bits);
        h = mixIn(h, bits);
    }
    for (char c : op.text) h = mixIn(h, static_cast<unsigned char>(c));
    return h;
}

}  // namespace

void TDirectDrawSurface::finishDeferred() {
    pass_ = Pass::None;
    const Sequence& calls = deferred_[now_];
    const Sequence& last = deferred_[1 - now_];
    std::vector<Recipe>& mine = recipes_[now_];
    const std::vector<Recipe>& before = recipes_[1 - now_];
    const size_t blocks = mine.size();

    // What every block shows once the frame is drawn.
    const uint8_t* covers = bgCovers_.data();
    Recipe* recipe = mine.data();
    for (size_t b = 0; b < blocks; ++b) {
        recipe[b].count = 0;
        recipe[b].based = covers[b] != 0;
    }
    for (size_t i = 0; i < calls.count; ++i) {
        const SurfaceOp& op = calls.ops[i].op;
        const Clip& r = op.bounds;
        if (r.x1 <= r.x0 || r.y1 <= r.y0) continue;
        for (int by = r.y0 >> kBlockShift; by <= (r.y1 - 1) >> kBlockShift; ++by) {
            const int top = by << kBlockShift, bottom = std::min(top + kBlockSize, height_);
            for (int bx = r.x0 >> kBlockShift; bx <= (r.x1 - 1) >> kBlockShift; ++bx) {
                const int left = bx << kBlockShift, right = std::min(left + kBlockSize, width_);
                Recipe& rc = mine[static_cast<size_t>(by) * static_cast<size_t>(blockColumns_) + static_cast<size_t>(bx)];
                if (op.opaque && r.x0 <= left && r.x1 >= right && r.y0 <= top && r.y1 >= bottom) {
                    // Sets every pixel of the block: what was there does not matter.
                    rc.based = true;
                    rc.count = 1;
                    rc.calls[0] = static_cast<uint8_t>(i);
                } else if (rc.count == kRecipeCalls) {
                    rc.count = kTooMany;
                } else if (rc.count != kTooMany) {
                    rc.calls[rc.count++] = static_cast<uint8_t>(i);
                }
            }
        }
    }

    // Each call's twin in the last deferred frame, found through a table of
    // the last frame's calls by their numbers (each call's number is worked
    // out once, and kept for the next frame).
    std::array<uint64_t, kMaxOps>& numbers = hashes_[now_];
    const std::array<uint64_t, kMaxOps>& lastNumbers = hashes_[1 - now_];
    for (size_t i = 0; i < calls.count; ++i) numbers[i] = hashOf(calls.ops[i].op);
    match_.fill(-1);
    if (lastKept_) {
        matchTable_.fill(-1);
        for (size_t j = 0; j < last.count; ++j) {
            size_t slot = lastNumbers[j] % kMatchSlots;
            while (matchTable_[slot] >= 0) slot = (slot + 1) % kMatchSlots;
            matchTable_[slot] = static_cast<int16_t>(j);
        }
        for (size_t i = 0; i < calls.count; ++i) {
            const SurfaceOp& op = calls.ops[i].op;
            for (size_t slot = numbers[i] % kMatchSlots; matchTable_[slot] >= 0; slot = (slot + 1) % kMatchSlots) {
                const auto j = static_cast<size_t>(matchTable_[slot]);
                if (last.ops[j].op.sameAs(op)) {
                    match_[i] = static_cast<int16_t>(j);
                    break;
                }
            }
        }
    }

    // The blocks to draw: every block something reaches, unless its recipe
    // is the very same as the last frame's and nothing else drew there since.
    const uint8_t* touches = bgTouches_.data();
    uint8_t* known = known_.data();
    uint8_t* dirty = dirty_.data();
    for (size_t b = 0; b < blocks; ++b) {
        const Recipe& rc = recipe[b];
        const bool reached = touches[b] != 0 || rc.count != 0;
        bool same = !reached;
        if (reached && known[b] != 0 && lastKept_ && rc.based && rc.count != kTooMany && before[b].count == rc.count) {
            same = true;
            for (size_t k = 0; k < rc.count && same; ++k) same = match_[rc.calls[k]] == before[b].calls[k];
        }
        dirty[b] = same ? 0 : 1;
        known[b] = reached && rc.based && rc.count != kTooMany ? 1 : 0;
    }

    // Draw them: runs of neighbouring blocks along a band at once, the
    // background's calls, then the frame's, each clipped to the run.
    drawingDeferred_ = true;
    for (int by = 0; by < blockRows_; ++by) {
        const int y0 = by * kBlockSize, y1 = std::min(y0 + kBlockSize, height_);
        const uint8_t* flags = dirty_.data() + static_cast<size_t>(by) * static_cast<size_t>(blockColumns_);
        forEachRun(flags, blockColumns_, [&](int bx, int end) {
            const Clip clip{bx * kBlockSize, y0, std::min(end * kBlockSize, width_), y1};
            const auto overlaps = [&clip](const Clip& r) { return r.x1 > clip.x0 && r.x0 < clip.x1 && r.y1 > clip.y0 && r.y0 < clip.y1; };
            for (size_t k = 0; k < background_.count; ++k) {
                const SurfaceOp& op = background_.ops[k].op;
                if (overlaps(op.bounds)) op.run(op, *this, clip);
            }
            for (size_t k = 0; k < calls.count; ++k) {
                const SurfaceOp& op = calls.ops[k].op;
                if (overlaps(op.bounds)) op.run(op, *this, clip);
            }
        });
    }
    drawingDeferred_ = false;
    now_ = 1 - now_;
    lastKept_ = true;
}

void TDirectDrawSurface::forgetKeptCalls() {
    endFrame();
    background_.valid = false;
    frame_.valid = false;
    lastKept_ = false;
    std::fill(known_.begin(), known_.end(), uint8_t{0});
}

void TDirectDrawSurface::setQuiet(bool on) {
    if (on == quiet_) return;
    forgetKeptCalls();
    quiet_ = on;
    const size_t blocks = static_cast<size_t>(blockColumns_) * static_cast<size_t>(blockRows_);
    if (on) {
        // The pixels and the room for kept calls go back to the system:
        // nothing draws, and nothing is kept.
        std::vector<uint32_t>().swap(pixels_);
        for (Sequence* seq : {&background_, &frame_, &deferred_[0], &deferred_[1]}) {
            std::vector<Recorded>().swap(seq->ops);
            seq->count = 0;
        }
        for (std::vector<Recipe>& r : recipes_) std::vector<Recipe>().swap(r);
        std::vector<uint16_t>().swap(coverRows_);
        return;
    }
    pixels_.assign(static_cast<size_t>(width_) * static_cast<size_t>(height_), 0);
    for (Sequence* seq : {&background_, &frame_, &deferred_[0], &deferred_[1]}) seq->ops.resize(kMaxOps);
    for (std::vector<Recipe>& r : recipes_) r.assign(blocks, Recipe{});
    coverRows_.assign(blocks * kBlockSize, 0);
    std::fill(blockFill_.begin(), blockFill_.end(), kMixed);
    if (width_ > 0 && height_ > 0) touch(0, 0, width_, height_);
}

void TDirectDrawSurface::setCaching(bool on) {
    forgetKeptCalls();
    caching_ = on;
}

}  // namespace hb::components
