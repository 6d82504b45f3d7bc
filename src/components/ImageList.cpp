// The image blits: a plain copy (row copies for opaque lists, copies of the
// runs that are not the colour key for transparent ones) and a scaled,
// turned copy that maps each destination pixel back to the nearest image
// pixel. Both are drawing calls of the surface, which draws them clipped to
// any part of itself. Nothing here allocates.
#include "components/ImageList.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>

namespace hb::components {

namespace {

// sin(2π·k/256) for k = 0..64, written out so that every build and every
// maths library turns images by the very same amounts; the quarter turns
// come out exact (0 and 1).
constexpr double kQuarterSine[65] = {
    0.0, 0.024541228522912288, 0.049067674327418015, 0.07356456359966743,
    0.0980171403295606, 0.1224106751992162, 0.14673047445536175, 0.17096188876030122,
    0.19509032201612825, 0.2191012401568698, 0.24298017990326387, 0.26671275747489837,
    0.29028467725446233, 0.3136817403988915, 0.33688985339222005, 0.3598950365349881,
    0.3826834323650898, 0.40524131400498986, 0.4275550934302821, 0.44961132965460654,
    0.47139673682599764, 0.49289819222978404, 0.5141027441932217, 0.5349976198870972,
    0.5555702330196022, 0.5758081914178453, 0.5956993044924334, 0.6152315905806268,
    0.6343932841636455, 0.6531728429537768, 0.6715589548470183, 0.6895405447370668,
    0.7071067811865475, 0.7242470829514669, 0.7409511253549591, 0.7572088465064845,
    0.773010453362737, 0.7883464276266062, 0.8032075314806448, 0.8175848131515837,
    0.8314696123025452, 0.844853565249707, 0.8577286100002721, 0.8700869911087113,
    0.8819212643483549, 0.8932243011955153, 0.9039892931234433, 0.9142097557035307,
    0.9238795325112867, 0.9329927988347388, 0.9415440651830208, 0.9495281805930367,
    0.9569403357322089, 0.9637760657954398, 0.970031253194544, 0.9757021300385286,
    0.9807852804032304, 0.9852776423889412, 0.989176509964781, 0.99247953459871,
    0.9951847266721968, 0.9972904566786902, 0.9987954562051724, 0.9996988186962042,
    1.0,
};

// Sine and cosine of a turn of t/256, t in 0..255.
inline double sine256(int t) {
    if (t <= 64) return kQuarterSine[t];
    if (t <= 128) return kQuarterSine[128 - t];
    if (t <= 192) return -kQuarterSine[t - 128];
    return -kQuarterSine[256 - t];
}
inline double cosine256(int t) { return sine256((t + 64) % 256); }

// Nearest image index for a position r in [0, extent) of the drawn
// rectangle, for an image of `size` pixels along that axis: the floor of
// r·size/extent (a plain truncation, as the value is not negative), held
// inside the image.
inline int imageIndex(double r, double size, double extent, int last) {
    const double f = r * size / extent;
    if (!(f > 0.0)) return 0;
    if (f >= static_cast<double>(last)) return last;
    return static_cast<int>(f);
}

// The values of a for which k·a + m lies in [0, extent), widened by a
// pixel each way (the caller tests every pixel exactly); k is not zero.
inline void spanOf(double k, double m, double extent, double& lo, double& hi) {
    double a0 = -m / k, a1 = (extent - m) / k;
    if (a1 < a0) std::swap(a0, a1);
    lo = std::max(lo, a0 - 1.0);
    hi = std::min(hi, a1 + 1.0);
}

// A plain copy: source = the picture; a = x, y. An opaque picture's rows
// are copied whole, a transparent one's runs that are not the key.
void runDraw(const SurfaceOp& op, TDirectDrawSurface& dest, const Clip& clip) {
    const auto& item = *static_cast<const TPictureCollectionItem*>(op.source);
    const int32_t x = op.a[0], y = op.a[1];
    // Only its ink can change a pixel (all of an opaque picture).
    const Clip& ink = item.ink();
    const int64_t x0 = std::max<int64_t>(int64_t{x} + ink.x0, clip.x0);
    const int64_t y0 = std::max<int64_t>(int64_t{y} + ink.y0, clip.y0);
    const int64_t x1 = std::min<int64_t>(int64_t{x} + ink.x1, clip.x1);
    const int64_t y1 = std::min<int64_t>(int64_t{y} + ink.y1, clip.y1);
    if (x1 <= x0 || y1 <= y0) return;
    const size_t width = static_cast<size_t>(item.Width());
    if (!item.transparent()) {
        const size_t n = static_cast<size_t>(x1 - x0);
        const size_t srcX = static_cast<size_t>(x0 - x);
        for (int64_t dy = y0; dy < y1; ++dy) {
            const uint32_t* src = item.pixels() + static_cast<size_t>(dy - y) * width + srcX;
            std::memcpy(dest.drawRow(static_cast<int>(dy)) + x0, src, n * sizeof(uint32_t));
        }
    } else {
        for (int64_t dy = y0; dy < y1; ++dy) {
            const int sy = static_cast<int>(dy - y);
            const uint32_t* src = item.pixels() + static_cast<size_t>(sy) * width;
            uint32_t* dst = dest.drawRow(static_cast<int>(dy));
            for (const auto* r = item.runsBegin(sy); r != item.runsEnd(sy); ++r) {
                // The run's columns on the surface, held inside the clip.
                const int64_t a0 = std::max<int64_t>(int64_t{x} + r->begin, x0);
                const int64_t a1 = std::min<int64_t>(int64_t{x} + r->end, x1);
                if (a1 > a0)
                    std::memcpy(dst + a0, src + (a0 - x), static_cast<size_t>(a1 - a0) * sizeof(uint32_t));
            }
        }
    }
    dest.touch(static_cast<int>(x0), static_cast<int>(y0), static_cast<int>(x1), static_cast<int>(y1));
}

// The pixels a turned copy (see runRotate) can touch: the turned
// rectangle's bounding box with a pixel's margin, held inside `clip`; false
// when that is empty or the turn cannot be drawn. Also gives the turn's
// cosine and sine and the pivot inside the rectangle.
bool turnedBox(const SurfaceOp& op, int surfaceWidth, int surfaceHeight, const Clip& clip, Clip& box, double& c, double& s,
               double& px, double& py) {
    const int32_t x = op.a[0], y = op.a[1], width = op.a[2], height = op.a[3], angle = op.a[4];
    // The turn, in 256ths of a full turn, taken non-negative.
    const int turn = ((angle % 256) + 256) % 256;
    c = cosine256(turn);
    s = sine256(turn);

    // The pivot inside the width x height rectangle; it lands on (x, y).
    const double w = width, h = height;
    px = op.d[0] * w;
    py = op.d[1] * h;
    if (!std::isfinite(px) || !std::isfinite(py)) return false;

    // The turned rectangle's bounding box on the surface, in doubles: a
    // point (u, v) from the pivot lands at (x + u·c − v·s, y + u·s + v·c).
    double minX = std::numeric_limits<double>::infinity(), maxX = -minX, minY = minX, maxY = -minX;
    for (int corner = 0; corner < 4; ++corner) {
        const double u = ((corner & 1) ? w : 0.0) - px;
        const double v = ((corner & 2) ? h : 0.0) - py;
        const double X = x + (u * c - v * s);
        const double Y = y + (u * s + v * c);
        minX = std::min(minX, X), maxX = std::max(maxX, X);
        minY = std::min(minY, Y), maxY = std::max(maxY, Y);
    }
    const double W = surfaceWidth, H = surfaceHeight;
    if (!(maxX > 0.0 && minX < W && maxY > 0.0 && minY < H)) return false;  // also refuses NaN
    // A pixel's margin around the box; each pixel centre is tested exactly when drawn.
    box.x0 = static_cast<int>(std::max(std::floor(minX) - 1.0, static_cast<double>(clip.x0)));
    box.x1 = static_cast<int>(std::min(std::ceil(maxX) + 1.0, static_cast<double>(clip.x1)));  // exclusive
    box.y0 = static_cast<int>(std::max(std::floor(minY) - 1.0, static_cast<double>(clip.y0)));
    box.y1 = static_cast<int>(std::min(std::ceil(maxY) + 1.0, static_cast<double>(clip.y1)));
    return box.x1 > box.x0 && box.y1 > box.y0;
}

// A turned copy: source = the picture; a = x, y, width, height, angle;
// d = the pivot's fractions. Only pixels inside the clip are drawn, each
// exactly as the whole drawing would draw it.
void runRotate(const SurfaceOp& op, TDirectDrawSurface& dest, const Clip& clip) {
    const auto& item = *static_cast<const TPictureCollectionItem*>(op.source);
    const int32_t x = op.a[0], y = op.a[1], width = op.a[2], height = op.a[3];
    const int imageWidth = item.Width(), imageHeight = item.Height();

    double c = 0, s = 0, px = 0, py = 0;
    Clip box;
    if (!turnedBox(op, dest.Width(), dest.Height(), clip, box, c, s, px, py)) return;
    const double w = width, h = height;
    const int bx0 = box.x0, bx1 = box.x1, by0 = box.y0, by1 = box.y1;
    dest.touch(bx0, by0, bx1, by1);

    const bool keyed = item.transparent();
    const double iw = imageWidth, ih = imageHeight;
    const int pitch = imageWidth;
    const int lastX = imageWidth - 1, lastY = imageHeight - 1;
    const uint32_t* img = item.pixels();

    // A destination pixel centre at (a, b) from (x, y) comes from rectangle
    // position rx = a·c + b·s + px, ry = −a·s + b·c + py, inside when
    // 0 ≤ rx < width and 0 ≤ ry < height.
    if (c == 0.0 || s == 0.0) {
        // Quarter turns: a destination column fixes one image axis and a
        // destination row the other. The columns' image offsets are worked
        // out once per chunk of columns, then every row is a gather.
        constexpr int kChunk = 256;
        ptrdiff_t colOffset[kChunk];
        const bool columnIsImageX = s == 0.0;  // angles 0 and 128
        for (int cx0 = bx0; cx0 < bx1; cx0 += kChunk) {
            const int cx1 = std::min(cx0 + kChunk, bx1);
            int first = cx1, end = cx0;
            for (int dx = cx0; dx < cx1; ++dx) {
                const double a = (dx + 0.5) - x;
                // Along a destination row, rx changes by c and ry by −s.
                const double r = columnIsImageX ? a * c + px : -a * s + py;
                const double extent = columnIsImageX ? w : h;
                if (!(r >= 0.0 && r < extent)) continue;
                first = std::min(first, dx);
                end = std::max(end, dx + 1);
                colOffset[dx - cx0] = columnIsImageX ? imageIndex(r, iw, w, lastX)
                                                     : ptrdiff_t{imageIndex(r, ih, h, lastY)} * pitch;
            }
            if (end <= first) continue;
            for (int dy = by0; dy < by1; ++dy) {
                const double b = (dy + 0.5) - y;
                const double r = columnIsImageX ? b * c + py : b * s + px;
                const double extent = columnIsImageX ? h : w;
                if (!(r >= 0.0 && r < extent)) continue;
                const ptrdiff_t rowOffset = columnIsImageX ? ptrdiff_t{imageIndex(r, ih, h, lastY)} * pitch : imageIndex(r, iw, w, lastX);
                const uint32_t* src = img + rowOffset;
                uint32_t* dst = dest.drawRow(dy);
                if (keyed) {
                    for (int dx = first; dx < end; ++dx) {
                        const uint32_t p = src[colOffset[dx - cx0]];
                        dst[dx] = p != kColorKey ? p : dst[dx];
                    }
                } else {
                    for (int dx = first; dx < end; ++dx) dst[dx] = src[colOffset[dx - cx0]];
                }
            }
        }
        return;
    }

    // Any other angle: along each row the pixels inside lie in one span,
    // found from the two constraints; each pixel centre of the span is then
    // mapped back on its own.
    for (int dy = by0; dy < by1; ++dy) {
        const double b = (dy + 0.5) - y;
        const double bs = b * s + px, bc = b * c + py;
        double lo = bx0 + 0.5 - x, hi = bx1 + 0.5 - x;  // a over the box's columns
        spanOf(c, bs, w, lo, hi);
        spanOf(-s, bc, h, lo, hi);
        if (!(lo < hi)) continue;
        // From a back to columns, both ends inside the box's columns.
        const int dx0 = static_cast<int>(std::max(std::floor(lo + x - 0.5), static_cast<double>(bx0)));
        const int dx1 = static_cast<int>(std::min(std::ceil(hi + x - 0.5), static_cast<double>(bx1)));
        uint32_t* dst = dest.drawRow(dy);
        for (int dx = dx0; dx < dx1; ++dx) {
            const double a = (dx + 0.5) - x;
            const double rx = a * c + bs;
            const double ry = -a * s + bc;
            if (!(rx >= 0.0 && rx < w && ry >= 0.0 && ry < h)) continue;
            const uint32_t p = img[static_cast<size_t>(imageIndex(ry, ih, h, lastY)) * static_cast<size_t>(pitch) +
                                   static_cast<size_t>(imageIndex(rx, iw, w, lastX))];
            if (!keyed || p != kColorKey) dst[dx] = p;
        }
    }
}


}  // namespace

TPictureCollectionItem::TPictureCollectionItem(TDXImageList& owner, int index, int width, int height, std::vector<uint32_t> pixels)
    : owner_(&owner), index_(index), width_(width), height_(height), pixels_(std::move(pixels)) {
    if (width < 0 || height < 0 || pixels_.size() != static_cast<size_t>(width) * static_cast<size_t>(height))
        throw std::invalid_argument("image size does not match its pixels");
    ink_ = {0, 0, width, height};
    if (!owner.transparent()) return;
    ink_ = {width, height, 0, 0};
    rowRuns_.assign(static_cast<size_t>(height) + 1, 0);
    for (int y = 0; y < height; ++y) {
        const uint32_t* row = pixels_.data() + static_cast<size_t>(y) * static_cast<size_t>(width);
        for (int x = 0; x < width;) {
            if (row[x] == kColorKey) {
                ++x;
                continue;
            }
            int end = x + 1;
            while (end < width && row[end] != kColorKey) ++end;
            runs_.push_back({x, end});
            ink_ = {std::min(ink_.x0, x), std::min(ink_.y0, y), std::max(ink_.x1, end), std::max(ink_.y1, y + 1)};
            x = end;
        }
        rowRuns_[static_cast<size_t>(y) + 1] = static_cast<uint32_t>(runs_.size());
    }
    if (ink_.x1 <= ink_.x0) ink_ = {};
}

bool TPictureCollectionItem::transparent() const { return owner_->transparent(); }

void TPictureCollectionItem::drawNow(TDirectDrawSurface& dest, int32_t x, int32_t y, int32_t patternIndex) {
    if (owner_->log()) owner_->log()->draw(owner_->listId(), index_, x, y);
    if (patternIndex != 0) return;
    SurfaceOp op;
    op.run = &runDraw;
    op.source = this;
    op.a = {x, y, 0, 0, 0, 0, 0, 0};
    const Clip all = dest.whole();
    // What it sets: its ink, on the surface.
    const int64_t x0 = std::max<int64_t>(int64_t{x} + ink_.x0, all.x0), y0 = std::max<int64_t>(int64_t{y} + ink_.y0, all.y0);
    const int64_t x1 = std::min<int64_t>(int64_t{x} + ink_.x1, all.x1), y1 = std::min<int64_t>(int64_t{y} + ink_.y1, all.y1);
    if (x1 <= x0 || y1 <= y0) return;  // nothing of it on the surface
    op.bounds = {static_cast<int>(x0), static_cast<int>(y0), static_cast<int>(x1), static_cast<int>(y1)};
    op.opaque = !transparent();
    op.coversSurface = op.opaque && x0 == all.x0 && y0 == all.y0 && x1 == all.x1 && y1 == all.y1;
    dest.submit(op);
}

void TPictureCollectionItem::DrawRotate(TDirectDrawSurface& dest, int32_t x, int32_t y, int32_t width, int32_t height,
                                        int32_t patternIndex, double centerX, double centerY, int32_t angle) {
    if (quiet_) return;
    if (owner_->log()) owner_->log()->drawRotate(owner_->listId(), index_, x, y, width, height, centerX, centerY, angle);
    if (width <= 0 || height <= 0 || patternIndex != 0 || width_ <= 0 || height_ <= 0) return;
    if (dest.Width() <= 0 || dest.Height() <= 0) return;
    SurfaceOp op;
    op.run = &runRotate;
    op.source = this;
    op.a = {x, y, width, height, angle, 0, 0, 0};
    op.d = {centerX, centerY};
    double c = 0, s = 0, px = 0, py = 0;
    if (!turnedBox(op, dest.Width(), dest.Height(), dest.whole(), op.bounds, c, s, px, py)) return;  // nothing of it on the surface
    dest.submit(op);
}

void TDXImageList::add(int width, int height, const std::vector<uint8_t>& rgb) {
    if (width < 0 || height < 0) throw std::invalid_argument("negative image size");
    const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
    if (rgb.size() / 3 < count) throw std::invalid_argument("image pixels missing");
    if (quiet_) {
        Items.items().emplace_back(*this, Items.Count(), width, height);
        return;
    }
    std::vector<uint32_t> px(count);
    for (size_t i = 0; i < px.size(); ++i)
        px[i] = (uint32_t{rgb[3 * i]} << 16) | (uint32_t{rgb[3 * i + 1]} << 8) | uint32_t{rgb[3 * i + 2]};
    Items.items().emplace_back(*this, Items.Count(), width, height, std::move(px));
    Items.items().back().setQuiet(quiet_);
}

}  // namespace hb::components
