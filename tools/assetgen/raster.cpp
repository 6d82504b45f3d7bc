/*
 * Turns lists of geometric shapes into RGB pixels, and supplies the colour, hash and noise
 * arithmetic used for textures. To draw a shape, the canvas walks a padded box around it and takes
 * a signed distance at each pixel centre, negative inside and positive outside, which decides
 * between ink, a flat tone and one of three shaded tones. Nothing is blended, so later shapes
 * overwrite earlier ones, and scenes have to be moved or mirrored before they are drawn. Pockets
 * are sealed on finished pixels, after the last draw and before conversion to an image.
 */
#include "raster.h"

#include <algorithm>
#include <cmath>

namespace hb::assetgen {

namespace {

// Adding a half before truncation rounds to nearest, so 99.5 becomes 100. The early returns keep
// the cast within the range of a byte.
uint8_t clampByte(double v) {
    if (v <= 0) return 0;
    if (v >= 255) return 255;
    return static_cast<uint8_t>(v + 0.5);
}

double dot(Vec a, Vec b) { return a.x * b.x + a.y * b.y; }
double len(Vec a) { return std::sqrt(dot(a, a)); }

// With y growing downward, a positive angle turns clockwise on screen: a quarter turn takes (1,0)
// to (0,1).
Vec rotate(Vec p, double ang) {
    const double c = std::cos(ang), s = std::sin(ang);
    return {p.x * c - p.y * s, p.x * s + p.y * c};
}

// Finds the nearest point on the segment and subtracts the radius interpolated there. For a
// segment from (0,0) to (10,0) with radii 2 and 4, the point (5,5) gives t = 0.5, radius 3 and
// distance 2.
double sdCapsule(const Shape& s, Vec p) {
    const Vec ba = s.b - s.a, pa = p - s.a;
    const double bb = dot(ba, ba);
    // When both ends coincide there is no direction to project on, so t stays 0 and the shape is a
    // disc of radius r0.
    double t = bb > 1e-12 ? dot(pa, ba) / bb : 0.0;
    t = std::clamp(t, 0.0, 1.0);
    const double r = s.r0 + (s.r1 - s.r0) * t;
    return len(pa - ba * t) - r;
}

// An approximation that is exact for circles and zero exactly on the outline. Both radii must be
// nonzero, since they are divisors.
double sdEllipse(const Shape& s, Vec p) {
    const Vec q = rotate(p - s.a, -s.rot);
    const double k0 = std::sqrt((q.x / s.rx) * (q.x / s.rx) + (q.y / s.ry) * (q.y / s.ry));
    const double k1x = q.x / (s.rx * s.rx), k1y = q.y / (s.ry * s.ry);
    const double k1 = std::sqrt(k1x * k1x + k1y * k1y);
    // At the centre k0 and k1 are both zero and the quotient would be undefined; the depth to the
    // nearer side is returned instead.
    if (k1 < 1e-9) return -std::min(s.rx, s.ry);
    return k0 * (k0 - 1.0) / k1;
}

double sdBox(const Shape& s, Vec p) {
    const Vec q = rotate(p - s.a, -s.rot);
    const double c = std::min({s.r0, s.rx, s.ry});
    // Measures against a box shrunk by the corner radius, which the final subtraction grows back
    // with rounded corners. With half sizes 5 and 3 and corner 1, the point (7,0) gives dx = 3, dy
    // = -2 and distance 2.
    const double dx = std::fabs(q.x) - s.rx + c, dy = std::fabs(q.y) - s.ry + c;
    const double ox = std::max(dx, 0.0), oy = std::max(dy, 0.0);
    return std::sqrt(ox * ox + oy * oy) + std::min(std::max(dx, dy), 0.0) - c;
}

// Keeps the smallest squared distance to an edge and flips the sign at each edge crossed by a
// horizontal ray, so either winding order works.
double sdPoly(const Shape& s, Vec p) {
    const auto& v = s.pts;
    const size_t n = v.size();
    if (n < 3) return 1e9;
    double d = dot(p - v[0], p - v[0]);
    double sign = 1.0;
    for (size_t i = 0, j = n - 1; i < n; j = i, ++i) {
        const Vec e = v[j] - v[i], w = p - v[i];
        const double ee = dot(e, e);
        const double t = ee > 1e-12 ? std::clamp(dot(w, e) / ee, 0.0, 1.0) : 0.0;
        const Vec b = w - e * t;
        d = std::min(d, dot(b, b));
        // The comparison includes one end of the edge and excludes the other, so a ray through a
        // shared vertex does not count it twice.
        const bool c1 = p.y >= v[i].y, c2 = p.y < v[j].y, c3 = e.x * w.y > e.y * w.x;
        if ((c1 && c2 && c3) || (!c1 && !c2 && !c3)) sign = -sign;
    }
    return sign * std::sqrt(d);
}

double sdf(const Shape& s, Vec p) {
    switch (s.kind) {
        case ShapeKind::Capsule: return sdCapsule(s, p);
        case ShapeKind::Ellipse: return sdEllipse(s, p);
        case ShapeKind::Box: return sdBox(s, p);
        case ShapeKind::Poly: return sdPoly(s, p);
    }
    return 1e9;
}

// These bounds leave out the outline; the callers add room for it.
Bounds shapeBounds(const Shape& s) {
    switch (s.kind) {
        case ShapeKind::Capsule: {
            const double r = std::max(s.r0, s.r1);
            return {std::min(s.a.x, s.b.x) - r, std::min(s.a.y, s.b.y) - r, std::max(s.a.x, s.b.x) + r,
                    std::max(s.a.y, s.b.y) + r};
        }
        case ShapeKind::Ellipse:
        case ShapeKind::Box: {
            // The half diagonal covers every rotation: half sizes 30 and 40 give 50 each way.
            // Shapes that are nearly upright or turned by half a circle keep their tighter
            // extents.
            const double r = std::sqrt(s.rx * s.rx + s.ry * s.ry);
            const double ex = std::fabs(std::cos(s.rot)) > 0.9999 ? s.rx : r;
            const double ey = std::fabs(std::cos(s.rot)) > 0.9999 ? s.ry : r;
            return {s.a.x - ex, s.a.y - ey, s.a.x + ex, s.a.y + ey};
        }
        case ShapeKind::Poly: {
            Bounds b{1e9, 1e9, -1e9, -1e9};
            for (const Vec& p : s.pts) {
                b.x0 = std::min(b.x0, p.x);
                b.y0 = std::min(b.y0, p.y);
                b.x1 = std::max(b.x1, p.x);
                b.y1 = std::max(b.y1, p.y);
            }
            return b;
        }
    }
    return {0, 0, 0, 0};
}

}  // namespace

Rgb mix(Rgb a, Rgb b, double t) {
    return {clampByte(a.r + (b.r - a.r) * t), clampByte(a.g + (b.g - a.g) * t), clampByte(a.b + (b.b - a.b) * t)};
}

// Up to 1 the factor scales the channels toward black. Above 1 the excess is the share of cream
// mixed in, so 1.25 mixes in a quarter and 2 or more gives plain cream.
Rgb shade(Rgb c, double f) {
    if (f <= 1.0) return {clampByte(c.r * f), clampByte(c.g * f), clampByte(c.b * f)};
    const double t = std::min(f - 1.0, 1.0);
    return mix(c, Rgb{250, 246, 232}, t);
}

// A grey of 100 gives the highlight (150,147,138) and the shadow (63,61,68).
Ramp ramp(Rgb mid) {
    // Shadows lean toward a cool violet, highlights toward a warm cream.
    const Rgb lo = mix(shade(mid, 0.68), Rgb{40, 30, 70}, 0.18);
    const Rgb hi = mix(mid, Rgb{255, 246, 220}, 0.32);
    return {hi, mid, lo};
}

Ramp ramp3(Rgb hi, Rgb mid, Rgb lo) { return {hi, mid, lo}; }

Shape capsule(Vec a, Vec b, double r0, double r1, const Ramp& f) {
    Shape s;
    s.kind = ShapeKind::Capsule;
    s.a = a;
    s.b = b;
    s.r0 = r0;
    s.r1 = r1;
    s.fill = f;
    // The rim follows the thinner end. The floor of 1.5 also matters because draw divides by the
    // bevel.
    s.bevel = std::max(1.5, std::min(r0, r1) * 0.9);
    return s;
}

Shape ellipse(Vec c, double rx, double ry, const Ramp& f, double rot) {
    Shape s;
    s.kind = ShapeKind::Ellipse;
    s.a = c;
    s.rx = rx;
    s.ry = ry;
    s.rot = rot;
    s.fill = f;
    s.bevel = std::max(1.5, std::min(rx, ry) * 0.6);
    return s;
}

Shape poly(std::vector<Vec> pts, const Ramp& f) {
    Shape s;
    s.kind = ShapeKind::Poly;
    s.pts = std::move(pts);
    s.fill = f;
    s.bevel = 3.0;
    return s;
}

Shape box(Vec c, double hx, double hy, double corner, const Ramp& f, double rot) {
    Shape s;
    s.kind = ShapeKind::Box;
    s.a = c;
    s.rx = hx;
    s.ry = hy;
    s.r0 = corner;
    s.rot = rot;
    s.fill = f;
    s.bevel = std::max(1.5, std::min(hx, hy) * 0.5);
    return s;
}

// Works on its own copy, so the shape passed in keeps its fill and outline.
Shape mark(Shape s, Rgb c) {
    s.fill = {c, c, c};
    s.outline = false;
    s.flat = true;
    return s;
}

// An empty scene returns the inverted starting values, with x0 above x1, so no size can be taken
// from it.
Bounds bounds(const Scene& sc) {
    Bounds b{1e9, 1e9, -1e9, -1e9};
    for (const Shape& s : sc) {
        const Bounds e = shapeBounds(s);
        const double o = s.outline ? 1.0 : 0.0;
        b.x0 = std::min(b.x0, e.x0 - o);
        b.y0 = std::min(b.y0, e.y0 - o);
        b.x1 = std::max(b.x1, e.x1 + o);
        b.y1 = std::max(b.y1, e.y1 + o);
    }
    return b;
}

void transform(Scene& sc, Vec pivot, double angle, double scale, Vec offset) {
    // With pivot (10,10), a quarter turn, scale 2 and offset (1,0), the point (12,10) lands on
    // (11,14).
    auto map = [&](Vec p) { return rotate(p - pivot, angle) * scale + pivot + offset; };
    for (Shape& s : sc) {
        s.a = map(s.a);
        s.b = map(s.b);
        for (Vec& p : s.pts) p = map(p);
        // Ellipses and boxes store only a centre, so their tilt must be turned separately. The
        // outline is not scaled and stays one pixel wide.
        s.rot += angle;
        s.r0 *= scale;
        s.r1 *= scale;
        s.rx *= scale;
        s.ry *= scale;
        s.bevel = std::max(1.5, s.bevel * scale);
    }
}

void mirrorX(Scene& sc, double cx) {
    for (Shape& s : sc) {
        s.a.x = 2 * cx - s.a.x;
        s.b.x = 2 * cx - s.b.x;
        for (Vec& p : s.pts) p.x = 2 * cx - p.x;
        // Mirroring reverses the winding, and reversing the list restores it.
        std::reverse(s.pts.begin(), s.pts.end());
        s.rot = -s.rot;
    }
}

Canvas::Canvas(int w, int h, Rgb bg) : w_(w), h_(h), px_(static_cast<size_t>(w) * h, bg) {}

// Writes outside the canvas are dropped, whereas get does no such check.
void Canvas::set(int x, int y, Rgb c) {
    if (inside(x, y)) px_[static_cast<size_t>(y) * w_ + x] = c;
}

void Canvas::fillRect(int x0, int y0, int x1, int y1, Rgb c) {
    for (int y = std::max(0, y0); y < std::min(h_, y1); ++y)
        for (int x = std::max(0, x0); x < std::min(w_, x1); ++x) px_[static_cast<size_t>(y) * w_ + x] = c;
}

void Canvas::draw(const Shape& shape) {
    // a detail mark never vanishes between pixel centres
    Shape s = shape;
    if (s.flat && s.kind == ShapeKind::Box) {
        // Pixel centres lie 1 apart, so a width of 1.1 is enough to span the gap between them.
        s.rx = std::max(s.rx, 0.55);
        s.ry = std::max(s.ry, 0.55);
    }
    const Bounds b = shapeBounds(s);
    const int x0 = std::max(0, static_cast<int>(std::floor(b.x0 - 2)));
    const int y0 = std::max(0, static_cast<int>(std::floor(b.y0 - 2)));
    const int x1 = std::min(w_ - 1, static_cast<int>(std::ceil(b.x1 + 2)));
    const int y1 = std::min(h_ - 1, static_cast<int>(std::ceil(b.y1 + 2)));
    const Vec light{-0.6, -0.8};
    for (int y = y0; y <= y1; ++y) {
        for (int x = x0; x <= x1; ++x) {
            const Vec p{x + 0.5, y + 0.5};
            const double d = sdf(s, p);
            if (d > 1.0) continue;
            // The first pixel outside the edge forms the ink ring. Without an outline it is
            // skipped, so whatever was drawn there before stays visible.
            if (d > 0.0) {
                if (s.outline) set(x, y, s.ink);
                continue;
            }
            if (s.flat) {
                set(x, y, s.fill.mid);
                continue;
            }
            const double e = 0.5;
            // Differences of the distance half a pixel to each side give the outward direction.
            // Scaled to length 1, its product with the unit light vector is the cosine between
            // them.
            Vec g{sdf(s, {p.x + e, p.y}) - sdf(s, {p.x - e, p.y}), sdf(s, {p.x, p.y + e}) - sdf(s, {p.x, p.y - e})};
            const double gl = len(g);
            if (gl > 1e-9) g = g * (1.0 / gl);
            // Shading fades from the edge to the bevel depth. On an edge facing the light with
            // bevel 4, depth 1 gives v = 0.75 and the highlight, while depth 3 gives 0.25 and the
            // mid tone.
            const double t = std::clamp(-d / s.bevel, 0.0, 1.0);
            const double v = dot(g, light) * (1.0 - t);
            Rgb c = s.fill.mid;
            if (v > 0.28) c = s.fill.hi;
            else if (v < -0.22) c = s.fill.lo;
            set(x, y, c);
        }
    }
}

void Canvas::draw(const Scene& sc) {
    for (const Shape& s : sc) draw(s);
}

// Floods the key colour inward from all four borders. The canvas needs at least one row and one
// column, and the fill must differ from kKey or the pockets stay transparent.
void Canvas::sealPockets(Rgb fillColour) {
    std::vector<uint8_t> reach(px_.size(), 0);
    std::vector<int> stack;
    auto push = [&](int x, int y) {
        const size_t i = static_cast<size_t>(y) * w_ + x;
        if (!reach[i] && px_[i] == kKey) {
            // Marking on push rather than on pop puts each pixel on the stack at most once.
            reach[i] = 1;
            stack.push_back(static_cast<int>(i));
        }
    };
    for (int x = 0; x < w_; ++x) {
        push(x, 0);
        push(x, h_ - 1);
    }
    for (int y = 0; y < h_; ++y) {
        push(0, y);
        push(w_ - 1, y);
    }
    while (!stack.empty()) {
        const int i = stack.back();
        stack.pop_back();
        const int x = i % w_, y = i / w_;
        // Only side neighbours are followed, so white joined to the background just by a corner
        // counts as enclosed.
        if (x > 0) push(x - 1, y);
        if (x + 1 < w_) push(x + 1, y);
        if (y > 0) push(x, y - 1);
        if (y + 1 < h_) push(x, y + 1);
    }
    // White drawn on purpose inside a silhouette, such as a glint, is replaced too.
    for (size_t i = 0; i < px_.size(); ++i)
        if (px_[i] == kKey && !reach[i]) px_[i] = fillColour;
}

// Rows run from the top with three bytes a pixel and no padding, so 32 by 16 pixels take 1536
// bytes.
Image Canvas::toImage() const {
    Image im;
    im.width = w_;
    im.height = h_;
    im.rgb.reserve(px_.size() * 3);
    for (const Rgb& c : px_) {
        im.rgb.push_back(c.r);
        im.rgb.push_back(c.g);
        im.rgb.push_back(c.b);
    }
    return im;
}

// Reads from the source and writes to a copy, so no pixel is overwritten before it is read.
Image mirrorImage(const Image& src) {
    Image out = src;
    for (int y = 0; y < src.height; ++y)
        for (int x = 0; x < src.width; ++x)
            for (int k = 0; k < 3; ++k)
                out.rgb[(static_cast<size_t>(y) * src.width + x) * 3 + k] =
                    src.rgb[(static_cast<size_t>(y) * src.width + (src.width - 1 - x)) * 3 + k];
    return out;
}

// Every step can be inverted, so different inputs give different results; 0 maps to 0.
uint32_t hash32(uint32_t x) {
    x ^= x >> 16;
    x *= 0x7feb352dU;
    x ^= x >> 15;
    x *= 0x846ca68bU;
    x ^= x >> 16;
    return x;
}

uint32_t hash2(int x, int y, uint32_t seed) {
    return hash32(static_cast<uint32_t>(x) * 0x9E3779B1U ^ hash32(static_cast<uint32_t>(y) + seed * 0x85EBCA77U));
}

// The top 24 bits divided by 2^24 stay below 1.
double hashUnit(int x, int y, uint32_t seed) { return (hash2(x, y, seed) >> 8) * (1.0 / 16777216.0); }

double tileNoise(double x, double y, int cell, int period, uint32_t seed) {
    const double fx = x / cell, fy = y / cell;
    const int ix = static_cast<int>(std::floor(fx)), iy = static_cast<int>(std::floor(fy));
    const double tx = fx - ix, ty = fy - iy;
    // The remainder of a negative number is negative in C++, so the period is added back: with
    // period 4, -1 becomes 3.
    auto wrap = [period](int v) { return ((v % period) + period) % period; };
    auto at = [&](int cx, int cy) { return hashUnit(wrap(cx), wrap(cy), seed); };
    // This easing has zero slope at the cell borders, which hides creases between cells; 0.25
    // becomes 0.15625.
    const double sx = tx * tx * (3 - 2 * tx), sy = ty * ty * (3 - 2 * ty);
    const double a = at(ix, iy) + (at(ix + 1, iy) - at(ix, iy)) * sx;
    const double b = at(ix, iy + 1) + (at(ix + 1, iy + 1) - at(ix, iy + 1)) * sx;
    return a + (b - a) * sy;
}

uint64_t Rng::next() {
    // splitmix64
    uint64_t z = (s_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

// Keeps 53 bits, as many as a double holds exactly, so rounding cannot reach 1.
double Rng::unit() { return static_cast<double>(next() >> 11) * (1.0 / 9007199254740992.0); }

}  // namespace hb::assetgen
