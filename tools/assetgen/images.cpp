// The game's pictures: scenery tiles, Borvale, the icons, the cars, the
// pedestrians and the dog.
#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "assetgen.h"
#include "figures.h"
#include "raster.h"

namespace hb::assetgen {

namespace {

using hb::assets::ListId;

const hb::assets::ImageSlot& slotOf(ListId list, int index) {
    const auto& l = hb::assets::listEntry(list);
    if (index < 0 || index >= static_cast<int>(l.images.size())) throw std::out_of_range("image index");
    return l.images[static_cast<size_t>(index)];
}

// ---------------------------------------------------------------- people


Look quelvinaLook() {
    Look l;
    l.skin = {236, 186, 146};
    l.hair = {170, 162, 186};
    l.top = {146, 66, 140};
    l.legs = {236, 186, 146};
    l.shoes = {168, 40, 52};
    l.accent = {232, 190, 72};
    l.dress = true;
    l.bun = true;
    l.bag = true;
    return l;
}

Look gurdeloLook() {
    Look l;
    l.skin = {204, 146, 104};
    l.hair = {204, 204, 198};
    l.top = {72, 106, 76};
    l.legs = {126, 114, 98};
    l.shoes = {58, 40, 34};
    l.hatColour = {112, 80, 52};
    l.moustache = true;
    l.cane = true;
    l.belly = true;
    l.hat = Hat::Fedora;
    return l;
}

Limb L(double a1, double a2, double s1 = 1, double s2 = 1) { return {a1, a2, s1, s2}; }

// Front and back walking frames: 0 passing (legs together, arms at the
// sides), 1 striding with the screen-left leg lifted, 2 the mirror of 1.
// The game shows them 0, 1, 0, 2, so the two strides must read at a
// glance as opposite steps: the lifted foot is well off the ground (its
// shin foreshortened as the knee comes up), the other leg planted a little
// apart, and the arms swing against the legs, the one on the planted side
// forward (foreshortened, its hand high) and the other back, hanging long.
Scene frontWalk(View v, int frame, double T) {
    Pose p;
    p.view = v;
    if (frame == 0) {
        p.legA = L(-0.02, -0.02);
        p.legB = L(0.02, 0.02);
        p.armA = L(-0.12, -0.06);
        p.armB = L(0.12, 0.06);
    } else {
        p.legA = L(-0.1, 0.14, 0.86, 0.66);
        p.legB = L(0.08, 0.05);
        p.armA = L(-0.2, -0.12);
        // Seen from the front the forward arm comes toward the eye and its
        // hand in across the belly; from behind it goes away, so its hand
        // rises at the side rather than over his back.
        p.armB = v == View::Front ? L(0.04, -0.3, 0.86, 0.52) : L(0.1, 0.02, 0.86, 0.56);
        // the weight over the planted leg
        p.headTilt = 0.01;
    }
    Scene s = buildPerson(borvaleLook(), p, T);
    if (frame == 2) mirrorX(s, 0.0);
    return s;
}

Scene profileWalk(const Look& lk, int kind, double T) {
    Pose p;
    p.view = View::Right;
    switch (kind) {
        case 0:  // standing
            p.legA = L(-0.04, -0.04);
            p.legB = L(0.04, 0.04);
            p.armA = L(0.04, 0.16);
            p.armB = L(-0.03, 0.12);
            break;
        case 1:  // near leg forward
            p.legA = L(-0.26, -0.52);
            p.legB = L(0.26, 0.14);
            p.armA = L(0.3, 0.7);
            p.armB = L(-0.34, -0.1);
            p.bob = -0.01;
            break;
        case 2:  // long stride, far leg forward; the reaching leg stays long
            // so the figure loses no more than a few pixels of height
            p.legA = L(0.4, 0.25);
            p.legB = L(-0.42, -0.78);
            p.armA = L(-0.45, -0.22);
            p.armB = L(0.5, 0.95);
            p.bob = -0.025;
            break;
        case 3:  // passing: near leg carries, far leg swings through
            p.legA = L(0.28, -0.32);
            p.legB = L(0.0, 0.02);
            p.armA = L(0.1, 0.35);
            p.armB = L(-0.05, 0.2);
            p.bob = 0.012;
            break;
        case 4:  // medium stride, far leg forward
            p.legA = L(0.32, 0.18);
            p.legB = L(-0.32, -0.58);
            p.armA = L(-0.3, -0.1);
            p.armB = L(0.35, 0.75);
            p.bob = -0.01;
            break;
    }
    if (lk.cane) {
        // the walking stick goes forward with the near hand
        p.armB = kind == 1 ? L(0.45, 0.2) : (kind == 4 ? L(0.2, 0.05) : L(0.12, 0.0));
    }
    return buildPerson(lk, p, T);
}

// The frames of one walking view: 0..2 from behind, 3..5 from the side
// (6..8 are their mirrors), 9..11 from the front. `T` is the height of the
// figure standing.
Scene walkScene(int index, double T) {
    if (index <= 2) return frontWalk(View::Back, index, T);
    if (index <= 8) return profileWalk(borvaleLook(), (index - 3) % 3, T);
    return frontWalk(View::Front, index - 9, T);
}

// One scale for every frame of a view: the largest at which each frame fits
// its own picture. Drawing each frame at its own best fit made the figure
// grow and shrink as he walked.
double viewScale(int index, double T) {
    const int first = index <= 2 ? 0 : (index <= 8 ? 3 : 9);
    double s = 1.0;
    for (int k = first; k < first + 3; ++k) {
        const auto& slot = slotOf(ListId::Borvale, k);
        const Bounds b = bounds(walkScene(k, T));
        // the one-pixel outline keeps its width at any scale
        s = std::min({s, (slot.width - 2) / (b.x1 - b.x0 - 2), (slot.height - 2) / (b.y1 - b.y0 - 2)});
    }
    return s;
}

Image paintBorvale(int index, int w, int h) {
    if (index <= 11) {
        // the standing frame's picture height is the figure's height
        const double T = index <= 2 ? 109.0 : (index <= 8 ? 106.0 : 111.0);
        Scene s = walkScene(index, T);
        transform(s, {0, 0}, 0.0, viewScale(index, T), {0, 0});
        const Image im = renderSprite(s, w, h);
        return index >= 6 && index <= 8 ? mirrorImage(im) : im;
    }
    if (index == 12) {
        Pose p;
        p.view = View::Front;
        p.face = Face::Shout;
        p.armA = L(-2.25, -2.7);
        p.armB = L(2.1, 2.45);
        p.legA = L(-0.6, -0.25);
        p.legB = L(0.65, 1.05, 1.0, 0.95);
        p.tilt = 0.32;
        return renderSprite(buildPerson(borvaleLook(), p, 108), w, h);
    }
    // seated on the road, dazed, with stars circling the head
    Pose p;
    p.view = View::Front;
    p.seated = true;
    // knees up and apart, feet planted in front
    p.legA = L(-1.85, -0.25, 0.62, 0.78);
    p.legB = L(1.85, 0.25, 0.62, 0.78);
    double starRot;
    // the arms stay in front of the body so no background is boxed in
    if (index == 13) {
        p.armA = L(-0.08, 0.55);
        p.armB = L(2.35, -2.1, 0.95, 0.8);
        p.headTilt = 0.015;
        starRot = 0.0;
    } else {
        p.armA = L(-0.05, 0.95);
        p.armB = L(0.05, -0.95);
        p.headTilt = -0.02;
        starRot = 1.05;
    }
    const double T = 96;
    Scene s = buildPerson(borvaleLook(), p, T);
    const Bounds b = bounds(s);
    for (int i = 0; i < 3; ++i) {
        const double a = starRot + i * 2.0944;
        const Vec c{std::cos(a) * 18.0 + p.headTilt * T, b.y0 - 6.0 + std::sin(a) * 4.5};
        for (Shape& st : starShape(c, 4.2 + std::sin(a) * 0.8, a)) s.push_back(st);
    }
    return renderSprite(s, w, h);
}

Image paintLife(int index, int w, int h) {
    Pose p;
    p.view = View::Front;
    p.face = Face::Smile;
    p.legA = L(-0.05, -0.03);
    p.legB = L(0.05, 0.03);
    if (index == 1) {
        p.armA = L(-0.14, -0.08);
        p.armB = L(2.35, 2.95);
    } else if (index == 2) {
        p.armA = L(-2.3, -2.75);
        p.armB = L(2.3, 2.75);
        p.legA = L(-0.12, -0.06);
        p.legB = L(0.12, 0.06);
        p.bob = 0.01;
    } else {
        p.armA = L(-2.2, -3.05);
        p.armB = L(0.14, 0.08);
    }
    return renderSprite(buildPerson(borvaleLook(), p, 106), w, h);
}

Image paintWalker(int index, int w, int h) {
    // Inimigos 6..17; the left-heading ones mirror their partners
    const int base = index >= 15 ? index - 3 : (index >= 9 && index <= 11 ? index - 3 : index);
    if (base != index) {
        const auto& s = slotOf(ListId::Inimigos, base);
        return mirrorImage(paintWalker(base, s.width, s.height));
    }
    if (index >= 6 && index <= 8) {
        const int kinds[3] = {1, 3, 4};
        return renderSprite(profileWalk(quelvinaLook(), kinds[index - 6], 112), w, h);
    }
    const int kinds[3] = {1, 3, 4};
    return renderSprite(profileWalk(gurdeloLook(), kinds[index - 12], 104), w, h);
}

// ---------------------------------------------------------------- icons

// A bundle of banknotes, drawn pixel by pixel in the box [x0, x0 + w) x
// [y0, y0 + h), outline included: the top note (light green with a darker
// printed frame, a portrait oval and a lit top edge), under it the stack's
// edge in pale paper and green lines, and a gold paper band across a third
// of the way in. The loose bundle and the ones in the case are drawn with
// the same pixels, so they read as the same money at the same scale.
void paintBundle(Canvas& c, int x0, int y0, int w, int h) {
    const Rgb noteMid{146, 204, 122}, noteHi{196, 234, 170}, print{52, 110, 56}, seam{40, 82, 46};
    const Rgb paper{226, 236, 208}, edgeGreen{96, 150, 84};
    const Rgb band{240, 190, 70}, bandHi{252, 226, 150}, bandLo{186, 132, 40}, bandInk{120, 72, 28};
    const int x1 = x0 + w - 1, y1 = y0 + h - 1;
    const int edgeRows = h >= 12 ? 3 : 2;  // the stack's edge, inside the outline
    const int noteBottom = y1 - 1 - edgeRows - 1;  // the last row of the top note
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x) {
            const bool corner = (x == x0 || x == x1) && (y == y0 || y == y1);
            if (corner) continue;
            Rgb p;
            if (x == x0 || x == x1 || y == y0 || y == y1) {
                p = kInk;
            } else if (y > noteBottom + 1) {
                p = (y1 - 1 - y) % 2 == 0 ? edgeGreen : paper;
            } else if (y == noteBottom + 1) {
                p = seam;
            } else if (y == y0 + 1) {
                p = noteHi;
            } else if ((x == x0 + 2 || x == x1 - 2) && y >= y0 + 2 && y <= noteBottom - 1) {
                p = print;
            } else if ((y == y0 + 2 || y == noteBottom - 1) && x >= x0 + 2 && x <= x1 - 2) {
                p = print;
            } else {
                p = noteMid;
            }
            c.set(x, y, p);
        }
    // the portrait: a dark oval two thirds of the way along, its face lit
    const double ox = x0 + w * 0.68, oy = (y0 + 2 + noteBottom) / 2.0 + 0.5;
    const double orx = std::max(1.6, w * 0.1), ory = (noteBottom - y0 - 3) / 2.0;
    for (int y = y0 + 3; y < noteBottom - 1; ++y)
        for (int x = x0 + 3; x < x1 - 2; ++x) {
            const double dx = (x + 0.5 - ox) / orx, dy = (y + 0.5 - oy) / ory;
            if (dx * dx + dy * dy <= 1.0) c.set(x, y, print);
        }
    c.set(static_cast<int>(ox) - 1, static_cast<int>(oy) - 1, noteHi);
    // the paper band, over the note and the edge
    const int bw = w >= 24 ? 4 : 3;
    const int bx = x0 + w / 3 - bw / 2;
    for (int y = y0 + 1; y < y1; ++y)
        for (int x = bx; x < bx + bw; ++x) c.set(x, y, x == bx ? bandHi : (x == bx + bw - 1 ? bandLo : band));
    // the band's dollar mark: an S with a stroke through it, where it fits
    if (h >= 12 && bw >= 4) {
        const int mx = bx + 1;
        const int top = y0 + 2, bottom = y1 - 2;
        for (int y = top; y <= bottom; ++y) c.set(mx + 1, y, bandInk);
        const int mid = (top + bottom) / 2;
        c.set(mx, top + 1, bandInk);
        c.set(mx + 2, top + 1, bandInk);
        c.set(mx, mid, bandInk);
        c.set(mx + 2, mid + 1, bandInk);
        c.set(mx, bottom - 1, bandInk);
        c.set(mx + 2, bottom - 1, bandInk);
    }
}

Image paintIcon(int index, int w, int h) {
    Canvas c(w, h, kKey);
    switch (index) {
        case 0: {  // shadow
            // A clean ellipse whose edge is soft: solid rings, each about a
            // pixel wide, step from the dark middle to a tone just under
            // the road's at the rim. The game blits with a colour key and
            // no alpha, and every see-through pixel must open onto the
            // outside (a key pixel shut in is a hole), so a dither or a
            // comb of gaps in the rim would read as ragged; rings of solid
            // tone read as a soft edge at 1x on the road, and on the light
            // paving as a shadow with a gentle rim. The distance to the
            // rim is the ellipse's implicit radius over its gradient, in
            // pixels, so the rings are as wide at the ends as at the sides.
            const Rgb tones[5] = {{84, 82, 92}, {66, 64, 74}, {50, 48, 58}, {36, 34, 44}, {26, 24, 34}};  // rim first
            const double rx = w / 2.0 - 0.2, ry = h / 2.0 - 0.2;
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    const double px = x + 0.5 - w / 2.0, py = y + 0.5 - h / 2.0;
                    const double r = std::sqrt(px * px / (rx * rx) + py * py / (ry * ry));
                    if (r > 1.0) continue;
                    const double gx = px / (rx * rx), gy = py / (ry * ry);
                    const double grad = r > 1e-9 ? std::sqrt(gx * gx + gy * gy) / r : 1.0 / std::min(rx, ry);
                    const double inside = (1.0 - r) / grad;  // pixels to the rim
                    c.set(x, y, tones[std::min(4, static_cast<int>(inside))]);
                }
            break;
        }
        case 4:
        case 5: {  // tyre, the second turned by half a spoke
            const Vec ctr{10.5, 7.0};
            c.draw(ellipse(ctr, 9.9, 6.4, ramp3({84, 82, 92}, {48, 46, 54}, {30, 28, 36})));
            const double rot = index == 4 ? 0.0 : 0.6283;
            // tread blocks round the tyre, lighter than the rubber
            for (int i = 0; i < 10; ++i) {
                const double a = rot / 2 + i * 0.6283;
                const Vec t{ctr.x + std::cos(a) * 8.1, ctr.y + std::sin(a) * 5.0};
                c.draw(mark(box(t, 0.7, 0.7, 0, ramp(kInk)), Rgb{104, 102, 114}));
            }
            c.draw(ellipse(ctr, 5.4, 3.7, ramp3({200, 200, 210}, {150, 150, 164}, {100, 100, 116})));
            // five dark spokes on the bright hub: half a spoke's turn moves
            // every one of them
            for (int i = 0; i < 5; ++i) {
                const double a = rot - 1.5708 + i * 1.2566;
                const Vec e{ctr.x + std::cos(a) * 4.6, ctr.y + std::sin(a) * 3.1};
                c.draw(mark(capsule(ctr, e, 0.7, 0.6, ramp(kInk)), Rgb{46, 44, 56}));
            }
            c.draw(mark(ellipse(ctr, 1.4, 1.0, ramp(kInk)), Rgb{226, 226, 234}));
            break;
        }
        case 6: {  // money bag with coins
            const Ramp sack = ramp(Rgb{200, 164, 100}), gold = ramp(Rgb{236, 186, 50});
            c.draw(ellipse({18, 18}, 13, 10, sack));
            c.draw(poly({{13, 9}, {23, 9}, {21, 5}, {15, 5}}, sack));
            c.draw(poly({{11, 1}, {16, 4.5}, {20, 4.5}, {25, 1}, {21, 3.5}, {18, 1.5}, {15, 3.5}}, sack));
            c.draw(capsule({13.5, 6}, {22.5, 6}, 1.2, 1.2, ramp(Rgb{160, 50, 40})));
            // the dollar sign
            c.draw(mark(capsule({15.5, 15}, {20.5, 15}, 0.9, 0.9, sack), Rgb{120, 90, 40}));
            c.draw(mark(capsule({15.5, 15}, {20.5, 21}, 0.9, 0.9, sack), Rgb{120, 90, 40}));
            c.draw(mark(capsule({15.5, 21}, {20.5, 21}, 0.9, 0.9, sack), Rgb{120, 90, 40}));
            c.draw(mark(capsule({18, 12.5}, {18, 23.5}, 0.6, 0.6, sack), Rgb{120, 90, 40}));
            for (int i = 0; i < 4; ++i) c.draw(ellipse({38, 25.5 - i * 3.0}, 6.8, 2.6, gold));
            c.draw(ellipse({5.5, 25}, 4.6, 2.8, gold));
            c.draw(mark(box({36, 14.5}, 2.5, 0.5, 0, gold), Rgb{250, 244, 200}));
            break;
        }
        case 7: {  // open case full of banknotes
            const Ramp leather = ramp(Rgb{120, 72, 40}), lining = ramp(Rgb{150, 44, 52});
            c.draw(box({24.5, 10}, 22.5, 7.5, 2.5, leather));
            c.draw(box({24.5, 10.5}, 18.5, 4.5, 1, lining));
            c.draw(capsule({19, 2.5}, {30, 2.5}, 1.3, 1.3, ramp(Rgb{70, 44, 30})));
            c.draw(box({24.5, 31}, 23.5, 13, 2.5, leather));
            // two by two bundles of the same notes as the loose bundle
            for (int col = 0; col < 2; ++col)
                for (int row = 0; row < 2; ++row) paintBundle(c, 4 + col * 21, 21 + row * 11, 20, 10);
            for (double x : {9.0, 40.0}) c.draw(box({x, 18.5}, 2.5, 1.6, 0.5, ramp(Rgb{236, 186, 50})));
            break;
        }
        case 8: {  // gold bars stacked two and one
            const Ramp front = ramp3({250, 226, 120}, {228, 176, 44}, {160, 110, 30});
            const Ramp topf = ramp3({252, 240, 170}, {244, 210, 96}, {200, 150, 50});
            auto bar = [&](double x, double y) {
                Shape f = poly({{x, y + 7}, {x + 2, y + 2.5}, {x + 15, y + 2.5}, {x + 17, y + 7}}, front);
                f.bevel = 1.5;
                c.draw(f);
                Shape t = poly({{x + 2, y + 2.5}, {x + 4, y}, {x + 13, y}, {x + 15, y + 2.5}}, topf);
                t.bevel = 1.0;
                c.draw(t);
            };
            bar(1.5, 11.5);
            bar(19.5, 11.5);
            bar(10.5, 4.5);
            // a four-pointed sparkle with its own outline, so it shows on
            // the light paving as well as on the road
            std::vector<Vec> star;
            for (int i = 0; i < 8; ++i) {
                const double a = i * 0.7854 - 1.5708, r = i % 2 == 0 ? 3.6 : 1.0;
                star.push_back({31.0 + std::cos(a) * r, 4.6 + std::sin(a) * r});
            }
            Shape sp = poly(star, ramp3({252, 250, 236}, {252, 246, 200}, {236, 214, 120}));
            sp.bevel = 1.0;
            c.draw(sp);
            break;
        }
        case 9: {  // ruby
            // A cut gem filling its box: a flat table and two crown facets
            // above the girdle, the pavilion narrowing to the point below,
            // lit from the upper left like every other picture (light left
            // facets, dark right ones), a white glint on the table and a
            // sparkle at its corner, drawn as the gold bars' is.
            const Rgb pale{255, 178, 190}, light{240, 88, 114}, mid{204, 30, 62}, dark{146, 14, 50},
                deep{98, 8, 40};
            Shape g = poly({{5.5, 2.5}, {14.5, 2.5}, {19.5, 8}, {10.5, 19.5}, {1.5, 8}},
                           ramp3(light, mid, dark));
            g.bevel = 1.0;
            c.draw(g);
            // crown: left facet, table, right facet
            c.draw(mark(poly({{5.5, 2.5}, {8, 2.5}, {6.5, 8}, {1.5, 8}}, g.fill), light));
            c.draw(mark(poly({{8, 2.5}, {12.5, 2.5}, {14.2, 8}, {6.5, 8}}, g.fill), pale));
            c.draw(mark(poly({{12.5, 2.5}, {14.5, 2.5}, {19.5, 8}, {14.2, 8}}, g.fill), mid));
            // pavilion: lit left half with a bright facet, dark right half
            c.draw(mark(poly({{1.5, 8}, {10.5, 8}, {10.5, 19.5}}, g.fill), mid));
            c.draw(mark(poly({{5.0, 8}, {8.0, 8}, {10.5, 19.5}}, g.fill), light));
            c.draw(mark(poly({{10.5, 8}, {19.5, 8}, {10.5, 19.5}}, g.fill), dark));
            c.draw(mark(poly({{13.0, 8}, {16.0, 8}, {10.5, 19.5}}, g.fill), deep));
            // the girdle's edge catches the light
            for (int x = 3; x <= 17; ++x) c.set(x, 8, x < 10 ? pale : light);
            // glint on the table
            c.set(8, 3, Rgb{252, 246, 240});
            c.set(9, 3, Rgb{252, 246, 240});
            c.set(8, 4, Rgb{252, 246, 240});
            // four-pointed sparkle over the top right corner, outlined
            std::vector<Vec> star;
            for (int k = 0; k < 8; ++k) {
                const double a = k * 0.7854 - 1.5708, r = k % 2 == 0 ? 3.4 : 0.9;
                star.push_back({17.0 + std::cos(a) * r, 3.6 + std::sin(a) * r});
            }
            Shape sp = poly(star, ramp3({252, 250, 236}, {252, 246, 200}, {236, 214, 120}));
            sp.bevel = 1.0;
            c.draw(sp);
            break;
        }
        case 10:  // bundle of banknotes with a paper band
            paintBundle(c, 0, 0, w, h);
            break;
        default: return paintLife(index, w, h);
    }
    c.sealPockets(kInk);
    return c.toImage();
}

// ---------------------------------------------------------------- cars

int anchorX(int w) {
    // Round(w / 2) with halves to even, as the game places the anchor
    const int q = w / 2;
    if (w % 2 == 0) return q;
    return (q % 2 == 0) ? q : q + 1;
}

struct CarDesign {
    Rgb paint;
    std::vector<Vec> body;
    std::vector<std::vector<Vec>> windows;
    std::vector<double> seams;  // door seam x positions
    double sill;                // bottom edge of the body
    double belt;                // top of the lower body (belt line)
    double roofY;
    bool stripe;
    Rgb stripeColour;
};

CarDesign carDesign(int index) {
    CarDesign d;
    switch (index) {
        case 0:  // red sedan
            d.paint = {206, 50, 46};
            d.body = {{3, 34},   {30, 30},   {46, 13},   {53, 10.5}, {98, 10.5}, {107, 13}, {123, 29},
                      {150, 32}, {156, 37},  {157.5, 48}, {154, 55}, {5, 55},    {1.5, 50}, {1.5, 38}};
            d.windows = {{{49, 14}, {75, 14}, {75, 29}, {35, 29}}, {{79, 14}, {102, 14}, {116, 29}, {79, 29}}};
            d.seams = {77, 118};
            d.sill = 55;
            d.belt = 31;
            d.roofY = 10.5;
            d.stripe = false;
            break;
        case 1:  // blue hatchback
            d.paint = {58, 110, 196};
            d.body = {{4, 40},   {4, 22},    {12, 11}, {92, 10.5}, {110, 29}, {139, 32},
                      {146, 37}, {148.5, 48}, {145, 55}, {6, 55},     {2, 50}};
            d.windows = {{{14, 14}, {46, 14}, {46, 28}, {8, 28}}, {{50, 14}, {90, 14}, {105, 28}, {50, 28}}};
            d.seams = {48, 106};
            d.sill = 55;
            d.belt = 30;
            d.roofY = 10.5;
            d.stripe = true;
            d.stripeColour = {240, 240, 236};
            break;
        default:  // yellow delivery van
            d.paint = {236, 178, 40};
            d.body = {{2.5, 14}, {6, 5.5},   {112, 5.5}, {120, 9},    {135, 27}, {151, 32},
                      {156, 38}, {156.5, 54}, {152, 61}, {5, 61},      {1.5, 56}};
            d.windows = {{{114, 12}, {121, 12}, {132, 28}, {114, 28}}};
            d.seams = {108, 138};
            d.sill = 61;
            d.belt = 33;
            d.roofY = 5.5;
            d.stripe = true;
            d.stripeColour = {56, 140, 92};
            break;
    }
    return d;
}

Image paintCar(int index, int w, int h) {
    const CarDesign d = carDesign(index);
    Canvas c(w, h, kKey);
    const Ramp paint = ramp(d.paint);
    const Ramp glass = ramp3({206, 230, 244}, {120, 170, 204}, {76, 110, 150});
    const Ramp chrome = ramp3({236, 236, 240}, {172, 174, 184}, {106, 108, 122});
    const auto arches = carArchColumns(index);
    const double tyreMidY = h - 14.0;

    // ground shadow between and under the wheels
    c.draw(mark(ellipse({w / 2.0, h - 6.5}, w / 2.0 - 7.0, 3.2, ramp(kInk)), Rgb{24, 20, 28}));

    Shape body = poly(d.body, paint);
    body.bevel = 4.0;
    c.draw(body);
    // a darker lower skirt gives the body a second plane
    for (int y = static_cast<int>(d.sill) - 6; y < static_cast<int>(d.sill) - 1; ++y)
        for (int x = 0; x < w; ++x)
            if (c.get(x, y) == paint.mid || c.get(x, y) == paint.hi) c.set(x, y, paint.lo);
    if (d.stripe) {
        for (int y = static_cast<int>(d.belt) + 5; y < static_cast<int>(d.belt) + 9; ++y)
            for (int x = 0; x < w; ++x) {
                const Rgb p = c.get(x, y);
                if (p == paint.mid || p == paint.hi || p == paint.lo) c.set(x, y, d.stripeColour);
            }
    }
    for (const auto& wdw : d.windows) {
        Shape g = poly(wdw, glass);
        g.bevel = 3.0;
        c.draw(g);
        // a diagonal glint across the glass
        const double gx = (wdw[0].x + wdw[1].x) / 2;
        c.draw(mark(capsule({gx - 3, wdw[2].y - 2}, {gx + 4, wdw[0].y + 2}, 1.0, 1.0, glass), glass.hi));
    }
    for (double sx : d.seams)
        c.draw(mark(capsule({sx, d.windows[0][2].y + 2}, {sx, d.sill - 3}, 0.5, 0.5, paint), shade(d.paint, 0.5)));
    // belt line crease and handles
    c.draw(mark(capsule({6, d.belt + 2}, {w - 8.0, d.belt + 2}, 0.5, 0.5, paint), paint.lo));
    for (double sx : d.seams) c.draw(mark(box({sx - 9, d.belt + 5.5}, 3, 0.8, 0.4, paint), Rgb{60, 60, 70}));
    // lights and bumpers
    const Vec head{w - 5.0, d.belt + 8.0};
    c.draw(ellipse(head, 3.0, 2.6, ramp3({250, 250, 226}, {248, 232, 150}, {210, 180, 90})));
    c.draw(box({4.0, d.belt + 7.0}, 2.2, 3.0, 0.8, ramp3({250, 120, 110}, {214, 36, 40}, {140, 20, 30})));
    c.draw(box({w - 6.0, d.sill - 5.0}, 5.0, 2.4, 1.2, chrome));
    c.draw(box({5.5, d.sill - 5.0}, 4.5, 2.4, 1.2, chrome));

    // wheel arches: a rim in the shadow tone, then the dark cut-out, only on
    // the body; the tyre rectangles themselves are dark all the way down so
    // the tyre's transparent corners never show background.
    for (const ArchSpan& a : arches) {
        const double cx = (a.first + a.last + 1) / 2.0;
        const double rx = (a.last - a.first + 1) / 2.0 + 2.0, ry = 11.0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const double dx = (x + 0.5 - cx) / (rx + 1.6), dy = (y + 0.5 - tyreMidY) / (ry + 1.6);
                const double ex = (x + 0.5 - cx) / rx, ey = (y + 0.5 - tyreMidY) / ry;
                if (y + 0.5 > d.sill) continue;
                if (ex * ex + ey * ey <= 1.0)
                    c.set(x, y, kInk);
                else if (dx * dx + dy * dy <= 1.0 && !(c.get(x, y) == kKey))
                    c.set(x, y, shade(d.paint, 0.45));
            }
        c.fillRect(a.first, h - 21, a.last + 1, h - 7, kInk);
    }
    c.sealPockets(kInk);
    return c.toImage();
}

Image paintCarAny(int index, int w, int h) {
    if (index < 3) return paintCar(index, w, h);
    const auto& s = slotOf(ListId::Inimigos, index - 3);
    const Image src = mirrorImage(paintCar(index - 3, s.width, s.height));
    if (src.width == w) return src;
    // The third car's mirror is two columns wider: centre the mirrored
    // picture with one background column on each side.
    Image out;
    out.width = w;
    out.height = h;
    out.rgb.assign(static_cast<size_t>(w) * h * 3, 255);
    const int off = (w - src.width) / 2;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < src.width; ++x)
            for (int k = 0; k < 3; ++k)
                out.rgb[(static_cast<size_t>(y) * w + x + off) * 3 + k] =
                    src.rgb[(static_cast<size_t>(y) * src.width + x) * 3 + k];
    return out;
}

// ---------------------------------------------------------------- scenery

Image paintAsphalt(int w, int h) {
    Canvas c(w, h, kKey);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const double n = tileNoise(x, y, 20, 5, 11) * 0.6 + tileNoise(x, y, 5, 20, 12) * 0.4;
            Rgb p = mix(Rgb{80, 80, 88}, Rgb{104, 104, 110}, n);
            const double g = hashUnit(x, y, 13);
            if (g < 0.06) p = Rgb{66, 66, 74};
            else if (g > 0.955) p = Rgb{126, 126, 132};
            c.set(x, y, p);
        }
    // the lane dash across the middle, a little worn at the edges
    for (int y = 46; y < 54; ++y)
        for (int x = 22; x < 78; ++x) {
            const bool edge = y == 46 || y == 53 || x == 22 || x == 77;
            const double g = hashUnit(x, y, 21);
            Rgb p = Rgb{230, 226, 206};
            if (y == 52 || x == 76) p = Rgb{200, 196, 180};
            if (y == 47) p = Rgb{244, 242, 228};
            if (edge) {
                if (g < 0.5) continue;
                p = Rgb{170, 168, 156};
            } else if (g < 0.07) {
                p = Rgb{180, 178, 166};
            }
            c.set(x, y, p);
        }
    return c.toImage();
}

Image paintPaving(int w, int h) {
    Canvas c(w, h, kKey);
    const Rgb joint{138, 132, 124}, slabHi{230, 224, 210}, slabLo{178, 170, 158};
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            Rgb p;
            if (y <= 40) {
                // two courses of slabs 50 wide, the lower one offset by half
                const int row = y <= 20 ? 0 : 1;
                const int y0 = row == 0 ? 0 : 20;
                const int xo = ((x + (row == 1 ? 25 : 0)) % 50);
                const int ly = y - y0;
                const double n = tileNoise(x, y, 10, 10, 31) * 0.7 + hashUnit(x, y, 32) * 0.3;
                p = mix(Rgb{196, 190, 176}, Rgb{214, 208, 194}, n);
                if (ly == 0 || xo == 0) p = joint;
                else if (ly == 1 || xo == 1) p = slabHi;
                else if (ly == 20 - 1 || xo == 49 || (row == 1 && y == 40)) p = slabLo;
                if (ly != 0 && xo != 0 && hashUnit(x, y, 33) < 0.03) p = slabLo;
            } else if (y == 41) {
                p = Rgb{226, 224, 218};
            } else if (y <= 43) {
                p = mix(Rgb{190, 188, 184}, Rgb{204, 202, 198}, hashUnit(x, y, 34));
            } else if (y == 44) {
                p = Rgb{142, 140, 140};
            } else {
                p = mix(Rgb{112, 110, 114}, Rgb{126, 124, 128}, hashUnit(x, y, 35));
            }
            if (y >= 41 && (x % 50) == 12) p = Rgb{96, 94, 98};
            c.set(x, y, p);
        }
    return c.toImage();
}

Image paintGround(int w, int h) {
    Canvas c(w, h, kKey);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const double n = tileNoise(x, y, 25, 4, 41) * 0.65 + tileNoise(x, y, 10, 10, 42) * 0.35;
            Rgb p;
            if (n < 0.42) p = mix(Rgb{132, 102, 66}, Rgb{150, 118, 78}, hashUnit(x, y, 43));
            else if (n < 0.48) p = Rgb{104, 120, 58};
            else p = mix(Rgb{88, 138, 62}, Rgb{104, 154, 70}, tileNoise(x, y, 4, 25, 44));
            const double g = hashUnit(x, y, 45);
            if (n >= 0.48 && g < 0.05) p = Rgb{140, 184, 92};
            if (n >= 0.48 && g > 0.96) p = Rgb{62, 100, 46};
            if (n < 0.42 && g < 0.04) p = Rgb{96, 74, 50};
            c.set(x, y, p);
        }
    return c.toImage();
}

}  // namespace

std::vector<TyreRect> tyreRects(int w, int h) {
    const int ax = anchorX(w);
    return {{ax - 59, h - 21, 21, 14}, {ax + 35, h - 21, 21, 14}};
}

std::vector<ArchSpan> carArchColumns(int index) {
    const int base = index % 3;
    const auto& own = slotOf(ListId::Inimigos, base);
    const auto& mir = slotOf(ListId::Inimigos, base + 3);
    const int off = (mir.width - own.width) / 2;
    std::vector<ArchSpan> spans;
    const auto a = tyreRects(own.width, own.height);
    const auto b = tyreRects(mir.width, mir.height);
    // b's columns mapped into the right-heading picture: x -> (W'-1-x) - off
    for (int i = 0; i < 2; ++i) {
        const TyreRect& t = a[i];
        const TyreRect& m = b[1 - i];
        const int m0 = (mir.width - 1 - (m.x + m.w - 1)) - off, m1 = (mir.width - 1 - m.x) - off;
        spans.push_back({std::min(t.x, m0), std::max(t.x + t.w - 1, m1)});
    }
    if (index >= 3) {
        for (ArchSpan& s : spans) s = {mir.width - 1 - (s.last + off), mir.width - 1 - (s.first + off)};
        std::reverse(spans.begin(), spans.end());
    }
    return spans;
}

Image paintImage(ListId list, int index) {
    const auto& s = slotOf(list, index);
    switch (list) {
        case ListId::Cenario:
            if (index == 0) return paintAsphalt(s.width, s.height);
            if (index == 1) return paintPaving(s.width, s.height);
            return paintGround(s.width, s.height);
        case ListId::Borvale: return paintBorvale(index, s.width, s.height);
        case ListId::Icones: return paintIcon(index, s.width, s.height);
        case ListId::Inimigos:
            if (index < 6) return paintCarAny(index, s.width, s.height);
            if (index < 18) return paintWalker(index, s.width, s.height);
            {
                const int base = index >= 21 ? index - 3 : index;
                const auto& bs = slotOf(ListId::Inimigos, base);
                // the three frames at one scale, the largest at which each
                // fits its own picture
                double scale = 1.0;
                for (int k = 0; k < 3; ++k) {
                    const auto& ks = slotOf(ListId::Inimigos, 18 + k);
                    const Bounds b = bounds(buildDog(k));
                    scale = std::min({scale, (ks.width - 2) / (b.x1 - b.x0 - 2), (ks.height - 2) / (b.y1 - b.y0 - 2)});
                }
                Scene dog = buildDog(base - 18);
                transform(dog, {0, 0}, 0.0, scale, {0, 0});
                const Image im = renderSprite(dog, bs.width, bs.height);
                return base == index ? im : mirrorImage(im);
            }
    }
    throw std::out_of_range("image list");
}

}  // namespace hb::assetgen
