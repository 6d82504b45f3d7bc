// Small vector-to-pixel painter used by the asset generator.
//
// Sprites are described as lists of simple shapes (tapered capsules,
// ellipses, polygons, rounded boxes) in painter's order. Each shape is
// filled with a three-tone ramp (highlight, mid, shadow) chosen from a fixed
// light direction (upper left) and gets a one pixel dark outline, so every
// part of a sprite reads as a separate, shaded piece at a glance.
#pragma once

#include <cstdint>
#include <vector>

#include "assetgen.h"

namespace hb::assetgen {

struct Rgb {
    uint8_t r = 0, g = 0, b = 0;
    bool operator==(const Rgb&) const = default;
};

// Highlight, mid tone, shadow.
struct Ramp {
    Rgb hi, mid, lo;
};

// Builds a ramp around a mid tone: the highlight is lifted toward warm light,
// the shadow pushed toward a cool dark, which keeps the palette coherent.
Ramp ramp(Rgb mid);
Ramp ramp3(Rgb hi, Rgb mid, Rgb lo);

// The common outline ink: a very dark warm violet rather than pure black.
inline constexpr Rgb kInk{34, 26, 38};
// The colour key of transparent images.
inline constexpr Rgb kKey{255, 255, 255};

struct Vec {
    double x = 0, y = 0;
};
inline Vec operator+(Vec a, Vec b) { return {a.x + b.x, a.y + b.y}; }
inline Vec operator-(Vec a, Vec b) { return {a.x - b.x, a.y - b.y}; }
inline Vec operator*(Vec a, double s) { return {a.x * s, a.y * s}; }

enum class ShapeKind { Capsule, Ellipse, Poly, Box };

struct Shape {
    ShapeKind kind = ShapeKind::Capsule;
    // Capsule: segment a-b, radius r0 at a, r1 at b.
    // Ellipse: centre a, radii rx, ry, rotation rot (radians).
    // Box: centre a, half sizes rx, ry, corner radius r0, rotation rot.
    Vec a, b;
    double r0 = 1, r1 = 1, rx = 1, ry = 1, rot = 0;
    std::vector<Vec> pts;  // Poly, in order
    Ramp fill;
    bool outline = true;    // one pixel ink border
    bool flat = false;      // mid tone only (small details)
    double bevel = 3.0;     // depth in pixels of the lit/shaded rim
    Rgb ink = kInk;
};

Shape capsule(Vec a, Vec b, double r0, double r1, const Ramp& f);
Shape ellipse(Vec c, double rx, double ry, const Ramp& f, double rot = 0);
Shape poly(std::vector<Vec> pts, const Ramp& f);
Shape box(Vec c, double hx, double hy, double corner, const Ramp& f, double rot = 0);
// A detail mark (eye, seam, button): flat colour, no outline.
Shape mark(Shape s, Rgb c);

using Scene = std::vector<Shape>;

// Axis aligned bounds of a scene including its outline.
struct Bounds {
    double x0, y0, x1, y1;
};
Bounds bounds(const Scene& s);

// Affine map applied to every point of a scene: rotate about a pivot, scale,
// then translate.
void transform(Scene& s, Vec pivot, double angle, double scale, Vec offset);
// Mirrors a scene about the vertical line x = cx.
void mirrorX(Scene& s, double cx);

class Canvas {
public:
    Canvas(int w, int h, Rgb bg);
    int width() const { return w_; }
    int height() const { return h_; }
    Rgb get(int x, int y) const { return px_[static_cast<size_t>(y) * w_ + x]; }
    void set(int x, int y, Rgb c);
    bool inside(int x, int y) const { return x >= 0 && y >= 0 && x < w_ && y < h_; }
    void fillRect(int x0, int y0, int x1, int y1, Rgb c);  // half-open
    void draw(const Shape& s);
    void draw(const Scene& s);
    // Replaces white pixels that cannot be reached from the border (pockets
    // enclosed by a silhouette) with the given colour, and clamps any other
    // pure white to an off-white so only the background is colour key.
    void sealPockets(Rgb fillColour);
    Image toImage() const;

private:
    int w_, h_;
    std::vector<Rgb> px_;
};

Image mirrorImage(const Image& src);

// Deterministic hashing and noise for textures.
uint32_t hash32(uint32_t x);
uint32_t hash2(int x, int y, uint32_t seed);
double hashUnit(int x, int y, uint32_t seed);  // [0,1)
// Value noise that repeats every `period` cells of size `cell` in both axes.
double tileNoise(double x, double y, int cell, int period, uint32_t seed);

class Rng {
public:
    explicit Rng(uint64_t seed) : s_(seed ? seed : 0x9E3779B97F4A7C15ull) {}
    uint64_t next();
    double unit();  // [0,1)
    double range(double lo, double hi) { return lo + (hi - lo) * unit(); }

private:
    uint64_t s_;
};

Rgb mix(Rgb a, Rgb b, double t);
Rgb shade(Rgb c, double f);  // f<1 darker, f>1 lighter

}  // namespace hb::assetgen
