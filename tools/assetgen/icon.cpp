#include "icon.h"

#include <algorithm>
#include <cmath>

#include "assets/AssetFiles.h"
#include "figures.h"
#include "raster.h"

// Declarations only: the writer itself is compiled into AssetFiles.cpp.
#define STBI_WRITE_NO_STDIO
#include <stb/stb_image_write.h>

namespace hb::assetgen {

namespace {

// The picture is laid out on a 256 x 256 design grid; every size maps the
// grid onto its own pixels and paints from there.
constexpr double kGrid = 256.0;

// The plaque: a rounded square with a margin all round, as desktop icon
// themes expect of square icons.
constexpr double kPlaqueMargin = 10.0;
constexpr double kPlaqueCorner = 40.0;

// Bands of the scene, in design units from the top.
constexpr double kFarWalkEnd = 66.0;   // far sidewalk
constexpr double kFarCurbEnd = 76.0;   // its kerb: a lit top, then the face
constexpr double kRoadEnd = 206.0;     // the asphalt
constexpr double kNearCurbEnd = 212.0; // the near kerb, then the near sidewalk


// Signed distance from p to a rounded square centred at c with half side h
// and corner radius r: negative inside.
double roundSquareDistance(Vec p, Vec c, double h, double r) {
    const double dx = std::fabs(p.x - c.x) - h + r, dy = std::fabs(p.y - c.y) - h + r;
    const double ox = std::max(dx, 0.0), oy = std::max(dy, 0.0);
    return std::sqrt(ox * ox + oy * oy) + std::min(std::max(dx, dy), 0.0) - r;
}

Rgb pavingAt(int x, int y, double u, double v, double k, double top) {
    // slabs 40 units wide and 28 deep, every other course offset by half
    const double row = std::floor((v - top) / 28.0);
    const double su = u + (static_cast<int>(row) % 2 != 0 ? 20.0 : 0.0);
    const double pix = 1.0 / k;  // one pixel in design units
    const bool joint = std::fmod(su, 40.0) < pix || std::fmod(v - top, 28.0) < pix;
    if (joint) return Rgb{150, 144, 134};
    return mix(Rgb{196, 190, 176}, Rgb{216, 210, 196}, hashUnit(x, y, 52) * 0.5 + tileNoise(x, y, 6, 16, 51) * 0.5);
}

Rgb asphaltAt(int x, int y, double u, double v) {
    const double n = tileNoise(x, y, 7, 40, 61) * 0.6 + hashUnit(x, y, 62) * 0.4;
    Rgb p = mix(Rgb{82, 82, 90}, Rgb{102, 102, 110}, n);
    // a lane dash across the middle of the road
    const double m = std::fmod(u + 30.0, 96.0);
    if (v >= 136.0 && v < 146.0 && m >= 8.0 && m < 58.0) p = Rgb{232, 228, 208};
    return p;
}

void paintScenery(Canvas& c, double k) {
    for (int y = 0; y < c.height(); ++y)
        for (int x = 0; x < c.width(); ++x) {
            const double u = (x + 0.5) / k, v = (y + 0.5) / k;
            Rgb p;
            if (v < kFarWalkEnd)
                p = pavingAt(x, y, u, v, k, 0.0);
            else if (v < kFarWalkEnd + 4.0)
                p = Rgb{228, 226, 220};
            else if (v < kFarCurbEnd)
                p = Rgb{142, 140, 140};
            else if (v < kRoadEnd)
                p = asphaltAt(x, y, u, v);
            else if (v < kRoadEnd + 3.0)
                p = Rgb{142, 140, 140};
            else if (v < kNearCurbEnd)
                p = Rgb{228, 226, 220};
            else
                p = pavingAt(x, y, u, v, k, kNearCurbEnd);
            c.set(x, y, p);
        }
}

// Gold bars on the far sidewalk: two and one on top with a glint, or at the
// small sizes one big bar, where three outlined bars would merge into ink.
Scene goldBars(bool small) {
    Scene s;
    const Ramp front = ramp3({250, 226, 120}, {228, 176, 44}, {160, 110, 30});
    const Ramp topFace = ramp3({252, 240, 170}, {244, 210, 96}, {200, 150, 50});
    auto bar = [&](double x, double y, double m) {
        Shape f = poly({{x, y + 14 * m}, {x + 4 * m, y + 5 * m}, {x + 30 * m, y + 5 * m}, {x + 34 * m, y + 14 * m}},
                       front);
        f.bevel = 3.0;
        s.push_back(f);
        Shape t = poly({{x + 4 * m, y + 5 * m}, {x + 8 * m, y}, {x + 26 * m, y}, {x + 30 * m, y + 5 * m}}, topFace);
        t.bevel = 2.0;
        if (small) t = mark(t, topFace.mid);
        s.push_back(t);
    };
    if (small) {
        bar(176, 22, 1.7);
        return s;
    }
    bar(168, 40, 1.0);
    bar(204, 40, 1.0);
    bar(186, 26, 1.0);
    for (const Shape& st : starShape({226, 22}, 9, 0.2)) s.push_back(st);
    return s;
}

// A blue sedan in side view heading left, toward Borvale; its tail runs off
// the right edge of the plaque. Blue keeps it apart from Borvale's red
// shirt. At the small sizes the inner parts lose their outlines and the
// fine details go, so the car stays a car rather than a knot of ink.
Scene car(bool small) {
    const Rgb paint{58, 110, 196};
    const Ramp body = ramp(paint);
    const Ramp glass = ramp3({206, 230, 244}, {150, 196, 226}, {96, 136, 176});
    const Ramp chrome = ramp3({236, 236, 240}, {172, 174, 184}, {106, 108, 122});
    const Ramp tyre = ramp3({84, 82, 92}, {48, 46, 54}, {30, 28, 36});
    const Ramp hub = ramp3({200, 200, 210}, {150, 150, 164}, {100, 100, 116});
    const Ramp lamp = ramp3({250, 250, 226}, {248, 232, 150}, {210, 180, 90});
    auto inner = [&](Shape sh) { return small ? mark(sh, sh.fill.mid) : sh; };
    // outline of the sedan, nose on the left (x grows toward the tail)
    const std::vector<Vec> outline{{1.5, 37},  {8, 32},    {36, 29},  {52, 13},   {61, 10.5}, {106, 10.5}, {113, 13},
                                   {129, 30}, {156, 34},  {157.5, 38}, {157.5, 50}, {154, 55},  {5, 55},     {1.5, 48}};
    Scene s;
    if (!small) s.push_back(mark(ellipse({80, 60}, 76, 5, ramp(kInk)), Rgb{46, 44, 52}));  // shadow on the road
    Shape b = poly(outline, body);
    b.bevel = 5.0;
    s.push_back(b);
    if (small) {
        s.push_back(mark(poly({{56, 16}, {104, 16}, {120, 29}, {44, 29}}, glass), glass.hi));
    } else {
        // the lower skirt, a second plane below the doors
        s.push_back(mark(poly({{3, 47}, {157, 47}, {154, 54}, {5, 54}}, body), body.lo));
        s.push_back(poly({{57, 14}, {80, 14}, {80, 29}, {43, 29}}, glass));
        s.push_back(poly({{84, 14}, {110, 14}, {124, 29}, {84, 29}}, glass));
        s.push_back(mark(capsule({64, 27}, {71, 16}, 1.6, 1.6, glass), glass.hi));
        s.push_back(mark(capsule({80, 33}, {80, 50}, 0.8, 0.8, body), shade(paint, 0.5)));  // door seam
        s.push_back(box({6, 49}, 6, 3, 1.5, chrome));                                       // bumper
    }
    s.push_back(inner(ellipse({5.5, 38}, small ? 5.0 : 4.0, small ? 4.5 : 3.5, lamp)));  // headlight
    for (double wx : {33.0, 127.0}) {
        if (!small) s.push_back(mark(ellipse({wx, 51}, 17, 13, body), Rgb{40, 30, 42}));  // wheel arch
        s.push_back(ellipse({wx, 53}, 13, 13, tyre));
        s.push_back(inner(ellipse({wx, 53}, small ? 7.0 : 6.5, small ? 7.0 : 6.5, hub)));
        if (!small) s.push_back(mark(ellipse({wx, 53}, 2.0, 2.0, hub), Rgb{70, 68, 80}));
    }
    return s;
}

// Borvale from the chest up, looking out of the picture, large enough that
// his face, hair and moustache still read at 32 pixels.
Scene borvale(double k) {
    Pose p;
    p.view = View::Front;
    p.face = Face::Smile;
    p.legA = {-0.02, -0.02, 1, 1};
    p.legB = {0.02, 0.02, 1, 1};
    p.armA = {-0.2, -0.1, 1, 1};
    p.armB = {0.2, 0.1, 1, 1};
    const double T = 620.0 * k;
    Scene s = buildPerson(borvaleLook(), p, T);
    // feet on y = 0: put the top of the head at 40 units and the figure's
    // middle a little left of the picture's middle
    const Bounds b = bounds(s);
    transform(s, {0, 0}, 0.0, 1.0, {86.0 * k, 40.0 * k - b.y0});
    return s;
}

// Draws a scene on its own layer, then onto the canvas with a ring of ink
// `ring` pixels wide around its silhouette, so it stands off the scenery.
void drawWithRing(Canvas& c, const Scene& scene, int ring) {
    Canvas layer(c.width(), c.height(), kKey);
    layer.draw(scene);
    const int w = c.width(), h = c.height();
    auto filled = [&](int x, int y) { return layer.inside(x, y) && !(layer.get(x, y) == kKey); };
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            if (filled(x, y)) {
                c.set(x, y, layer.get(x, y));
                continue;
            }
            bool near = false;
            for (int dy = -ring; dy <= ring && !near; ++dy)
                for (int dx = -ring; dx <= ring && !near; ++dx)
                    if (dx * dx + dy * dy <= ring * ring + ring && filled(x + dx, y + dy)) near = true;
            if (near) c.set(x, y, kInk);
        }
}

// Maps design units to pixels: scale, then move by `offset` pixels.
void place(Scene& s, double scale, Vec offset) { transform(s, {0, 0}, 0.0, scale, offset); }

}  // namespace

RgbaImage paintAppIcon(int size) {
    size = std::clamp(size, 16, 1024);
    const double k = size / kGrid;
    Canvas c(size, size, kInk);
    paintScenery(c, k);

    const bool small = size < 96;
    Scene gold = goldBars(small);
    place(gold, k, {0, 0});
    c.draw(gold);

    // the ink rings grow with the size so the outline keeps its weight
    const int ring = size >= 128 ? static_cast<int>(std::lround(size / 96.0)) : 0;
    Scene sedan = car(small);
    place(sedan, 1.1 * k, {140.0 * k, 104.0 * k});
    drawWithRing(c, sedan, ring);
    drawWithRing(c, borvale(k), ring);

    // clip to the plaque: a bold ink border, then coverage as alpha so the
    // rounded edge is smooth against any panel colour
    const double half = (kGrid / 2 - kPlaqueMargin) * k, corner = kPlaqueCorner * k;
    const double border = std::max(1.0, size / 64.0);
    const Vec centre{size / 2.0, size / 2.0};
    RgbaImage out;
    out.width = size;
    out.height = size;
    out.rgba.resize(static_cast<size_t>(size) * size * 4);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            const double d = roundSquareDistance({x + 0.5, y + 0.5}, centre, half, corner);
            const Rgb p = d > -border ? kInk : c.get(x, y);
            const double cover = std::clamp(0.5 - d, 0.0, 1.0);
            uint8_t* o = &out.rgba[(static_cast<size_t>(y) * size + x) * 4];
            o[0] = p.r;
            o[1] = p.g;
            o[2] = p.b;
            o[3] = static_cast<uint8_t>(std::lround(cover * 255.0));
        }
    return out;
}

std::vector<uint8_t> encodeRgbaPng(const RgbaImage& image) {
    std::vector<uint8_t> bytes;
    stbi_write_png_to_func(
        [](void* context, void* data, int n) {
            auto* v = static_cast<std::vector<uint8_t>*>(context);
            const auto* p = static_cast<const uint8_t*>(data);
            v->insert(v->end(), p, p + n);
        },
        &bytes, image.width, image.height, 4, image.rgba.data(), image.width * 4);
    return bytes;
}

bool writeAppIcons(const std::string& outDir, std::string& error) {
    if (!hb::assets::makeDirs(outDir)) {
        error = "cannot create " + outDir;
        return false;
    }
    for (int s : kAppIconSizes) {
        const std::vector<uint8_t> png = encodeRgbaPng(paintAppIcon(s));
        const std::string path = outDir + "/" + std::to_string(s) + ".png";
        if (png.empty() || !hb::assets::writeFile(path, png)) {
            error = "cannot write " + path;
            return false;
        }
    }
    return true;
}

}  // namespace hb::assetgen
