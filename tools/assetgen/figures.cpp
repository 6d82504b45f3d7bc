/*
 * Builds the game's figures as lists of vector shapes and turns a finished list into a pixel
 * image. Joints are worked out from angles first, then shapes are pushed from back to front, so
 * the order of the pushes decides what covers what. Coordinates follow the screen: y grows
 * downward and a person stands on y = 0, so everything above the ground has a negative y. The
 * builders need not hit the ground line or the image size exactly, because renderSprite measures
 * the scene, shrinks it when it is too large and sets its lowest edge on the bottom row.
 */
#include "figures.h"

#include <algorithm>
#include <cmath>

namespace hb::assetgen {

namespace {

constexpr double kPi = 3.14159265358979323846;

// Unit vector for a limb angle: 0 gives (0, 1), straight down, and pi/2 gives (1, 0), toward +x.
// Limb angles are not the screen angles that arc uses.
Vec dir(double a) { return {std::sin(a), std::cos(a)}; }

// Points along an ellipse arc (screen angles: 0 = +x, pi/2 = down).
void arc(std::vector<Vec>& out, Vec c, double rx, double ry, double a0, double a1, int n) {
    // The loop includes both ends, so n steps give n + 1 points. n must not be zero, since the
    // angle is divided by it.
    for (int i = 0; i <= n; ++i) {
        const double a = a0 + (a1 - a0) * i / n;
        out.push_back({c.x + std::cos(a) * rx, c.y + std::sin(a) * ry});
    }
}

// Joints of one posed limb: hip, knee and ankle for a leg, or shoulder, elbow and wrist for an
// arm.
struct LimbPts {
    Vec root, mid, end;
};

// Both angles are measured from straight down, so a2 is not relative to a1: turning the upper
// segment carries the lower one along without rotating it. s1 and s2 shorten the segments for
// limbs that point toward or away from the viewer.
LimbPts limb(Vec root, const Limb& l, double len1, double len2) {
    const Vec mid = root + dir(l.a1) * (len1 * l.s1);
    const Vec end = mid + dir(l.a2) * (len2 * l.s2);
    return {root, mid, end};
}

// Darker version of a colour for the limbs on the far side of a profile figure, so the two legs or
// arms stay distinct where they cross.
Ramp farRamp(Rgb c) { return ramp(shade(c, 0.78)); }

}  // namespace

// Five-pointed star as a single ten-corner polygon, the corners 36 degrees apart and alternating
// between tip and notch.
Scene starShape(Vec c, double r, double rot) {
    std::vector<Vec> pts;
    for (int i = 0; i < 10; ++i) {
        // y grows downward, so subtracting a quarter turn puts the first tip at the top when rot
        // is 0.
        const double a = rot - kPi / 2 + i * kPi / 5;
        // Even corners are tips at the full radius and odd ones are notches: r = 9 puts the
        // notches 4.05 from the centre.
        const double rr = (i % 2 == 0) ? r : r * 0.45;
        pts.push_back({c.x + std::cos(a) * rr, c.y + std::sin(a) * rr});
    }
    Shape s = poly(pts, ramp(Rgb{250, 214, 60}));
    s.bevel = 1.5;
    return {s};
}

// Only the colours and the moustache are set. The other flags keep their defaults, which gives him
// trousers, no hat and, through addArm, short sleeves.
Look borvaleLook() {
    Look l;
    l.skin = {214, 160, 112};
    l.hair = {70, 44, 30};
    l.top = {212, 82, 50};
    // faded denim, light enough to stand apart from the asphalt in value
    l.legs = {96, 132, 200};
    l.shoes = {92, 54, 34};
    l.moustache = true;
    return l;
}

// Every body measure is a fraction of the height T; only a few details, such as eyes and hair, add
// or enforce fixed pixel sizes. The joints are computed first, the lambdas then push one body part
// each, and the calls at the end fix the drawing order.
Scene buildPerson(const Look& lk, const Pose& p, double T) {
    Scene sc;
    const bool prof = p.view == View::Right;
    const bool back = p.view == View::Back;
    const double L1 = 0.245 * T, L2 = 0.215 * T, footH = 0.03 * T;
    // Standing, the hips are one straight leg plus the foot above the ground: 0.49 T, so y = -49
    // for T = 100. Bent or foreshortened legs leave the feet above y = 0. A seated figure ignores
    // bob.
    const double hipY = p.seated ? -0.07 * T : -(L1 + L2 + footH) - p.bob * T;
    const double shoulderY = hipY - 0.305 * T;
    const double sw = prof ? 0.05 * T : 0.088 * T;
    const double hw = prof ? 0.055 * T : 0.072 * T;
    const double legX = prof ? 0.0 : 0.042 * T;
    const double thighR0 = 0.044 * T, thighR1 = 0.034 * T, shinR0 = 0.033 * T, shinR1 = 0.026 * T;
    const double armR0 = 0.03 * T, armR1 = 0.025 * T, handR = 0.027 * T;
    const double UA = 0.155 * T, FA = 0.135 * T;
    // For T = 100 and no bob the shoulders are at y = -79.5 and the head centre at -90.5. The
    // head's half height of 7.6 then brings the crown to about -98, which makes T the full figure
    // height.
    const Vec headC{p.headTilt * T + (prof ? 0.012 * T : 0.0), shoulderY - 0.11 * T};
    const double hrx = 0.066 * T, hry = 0.076 * T;

    const Ramp skin = ramp(lk.skin), hair = ramp(lk.hair), top = ramp(lk.top), legs = ramp(lk.legs),
               shoes = ramp(lk.shoes);
    // The far colours are used only in profile; the front and back views draw both sides with far
    // set to false.
    const Ramp skinFar = farRamp(lk.skin), topFar = farRamp(lk.top), legsFar = farRamp(lk.legs),
               shoesFar = farRamp(lk.shoes);

    LimbPts legPts[2], armPts[2];
    const Limb* legL[2] = {&p.legA, &p.legB};
    const Limb* armL[2] = {&p.armA, &p.armB};
    for (int i = 0; i < 2; ++i) {
        // Index 0 is the screen-left limb in front and back views and the far limb in profile,
        // where both legs start from the same point.
        const double sx = prof ? 0.0 : (i == 0 ? -legX : legX);
        legPts[i] = limb({sx, hipY}, *legL[i], L1, L2);
        // The shoulder joints sit 0.01 T inside the torso's corners, so the sleeves overlap the
        // body and leave no gap.
        const double ax = prof ? 0.0 : (i == 0 ? -(sw - 0.01 * T) : (sw - 0.01 * T));
        armPts[i] = limb({ax + (prof ? -0.005 * T : 0.0), shoulderY + 0.025 * T}, *armL[i], UA, FA);
    }

    // Pushes foot, shin, thigh in that order, so each upper part covers the joint below it. With a
    // dress the thigh is left out, because the skirt hides it, and the shin is drawn in skin
    // colour.
    auto addLeg = [&](int i, bool far) {
        const LimbPts& lp = legPts[i];
        const Ramp& lr = far ? legsFar : legs;
        const Ramp& sk = far ? skinFar : skin;
        const Ramp& sh = far ? shoesFar : shoes;
        // foot
        if (prof) {
            // The foot turns with three quarters of the shin's angle. A shin swung forward by 0.4
            // gives 0.3, so fwd is about (0.96, -0.30) and the toe lifts; a shin trailing behind
            // points the toe down.
            const double fa = legL[i]->a2 * 0.75;
            const Vec fwd{std::cos(fa), -std::sin(fa)};
            const Vec heel = lp.end + fwd * (-0.012 * T) + Vec{0, 0.012 * T};
            const Vec toe = lp.end + fwd * (0.062 * T) + Vec{0, 0.012 * T};
            sc.push_back(capsule(heel, toe, 0.022 * T, 0.019 * T, sh));
        } else {
            const double side = (i == 0 ? -1.0 : 1.0) * 0.006 * T;
            // A seated figure shows its feet end on, so they are drawn taller than wide; standing
            // feet are flat ovals. Either way they shift slightly outward from the ankle.
            const Vec c = lp.end + Vec{side, p.seated ? 0.005 * T : 0.014 * T};
            if (p.seated)
                sc.push_back(ellipse(c, 0.03 * T, 0.034 * T, sh));
            else
                sc.push_back(ellipse(c, 0.033 * T, 0.02 * T, sh));
        }
        sc.push_back(capsule(lp.mid, lp.end, shinR0, shinR1, lk.dress ? sk : lr));
        if (!lk.dress) sc.push_back(capsule(lp.root, lp.mid, thighR0, thighR1, lr));
    };
    auto addArm = [&](int i, bool far) {
        const LimbPts& ap = armPts[i];
        const Ramp& tr = far ? topFar : top;
        const Ramp& sk = far ? skinFar : skin;
        // short sleeves for the shirt, long sleeves for jackets and dresses
        const bool longSleeve = lk.cane || lk.dress;
        // The forearm goes in before the upper arm, so the sleeve overlaps it at the elbow. The
        // hand comes last and covers the wrist.
        sc.push_back(capsule(ap.mid, ap.end, armR1, armR1 * 0.9, longSleeve ? tr : sk));
        sc.push_back(capsule(ap.root, ap.mid, armR0, armR1, tr));
        sc.push_back(ellipse(ap.end + dir(armL[i]->a2) * (0.012 * T), handR, handR, sk));
        // The bag appears only in profile, on the arm drawn with far set to false. It hangs
        // straight down from the hand at any arm angle, because the offsets below change only y.
        if (lk.bag && !far && prof) {
            const Vec h = ap.end + dir(armL[i]->a2) * (0.02 * T);
            Shape strap = capsule(h, h + Vec{0, 0.05 * T}, 0.008 * T, 0.008 * T, ramp(shade(lk.accent, 0.7)));
            sc.push_back(strap);
            sc.push_back(box(h + Vec{0.0, 0.085 * T}, 0.055 * T, 0.045 * T, 0.02 * T, ramp(lk.accent)));
            sc.push_back(mark(box(h + Vec{0.0, 0.075 * T}, 0.04 * T, 0.006 * T, 0, ramp(lk.accent)),
                              shade(lk.accent, 0.6)));
        }
    };
    // The tip is fixed at y = 0, 0.11 T ahead of the hand, so the stick reaches the ground line in
    // any arm pose. It must be pushed before the near arm for the hand to close over the handle.
    auto addCane = [&]() {
        const LimbPts& ap = armPts[1];
        const Vec h = ap.end + dir(armL[1]->a2) * (0.012 * T);
        const Vec tip{h.x + 0.11 * T, 0.0};
        const Ramp wood = ramp(Rgb{118, 74, 40});
        Shape c = capsule(h, tip, 0.013 * T, 0.011 * T, wood);
        c.bevel = 1.5;
        sc.push_back(c);
        sc.push_back(capsule(h + Vec{-0.04 * T, -0.01 * T}, h + Vec{0.005 * T, -0.012 * T}, 0.013 * T, 0.013 * T,
                             wood));
    };

    auto addTorso = [&]() {
        if (prof) {
            // The belly shows only in profile: it moves the waist point forward from 0.06 T to
            // 0.09 T and the point below it by 60 percent as much.
            const double bel = lk.belly ? 0.03 * T : 0.0;
            std::vector<Vec> t{{-0.055 * T, shoulderY},
                               {0.035 * T, shoulderY - 0.004 * T},
                               {0.062 * T, shoulderY + 0.06 * T},
                               {0.06 * T + bel, hipY - 0.1 * T},
                               {0.055 * T + bel * 0.6, hipY - 0.02 * T},
                               {-0.055 * T, hipY - 0.02 * T},
                               {-0.066 * T, shoulderY + 0.09 * T}};
            sc.push_back(poly(t, top));
            // Trousers need a seat that joins the legs to the shirt, and a flat belt over the
            // seam. A dress has neither, as the skirt fills that place.
            if (!lk.dress) {
                sc.push_back(box({0.0, hipY + 0.005 * T}, hw, 0.04 * T, 0.02 * T, legs));
                sc.push_back(mark(box({0.0, hipY - 0.025 * T}, hw - 0.004 * T, 0.009 * T, 0, legs),
                                  shade(lk.shoes, 0.8)));
            }
        } else {
            std::vector<Vec> t{{-sw, shoulderY},
                               {sw, shoulderY},
                               {sw + 0.008 * T, shoulderY + 0.05 * T},
                               {0.066 * T, hipY - 0.05 * T},
                               {hw, hipY},
                               {-hw, hipY},
                               {-0.066 * T, hipY - 0.05 * T},
                               {-sw - 0.008 * T, shoulderY + 0.05 * T}};
            sc.push_back(poly(t, top));
            if (!lk.dress) {
                sc.push_back(box({0.0, hipY + 0.012 * T}, hw, 0.035 * T, 0.015 * T, legs));
                sc.push_back(mark(box({0.0, hipY - 0.018 * T}, hw - 0.006 * T, 0.008 * T, 0, legs),
                                  shade(lk.shoes, 0.8)));
                if (back) {
                    // seat pockets tell the back from the front at a glance
                    for (double s : {-1.0, 1.0})
                        sc.push_back(mark(box({s * 0.035 * T, hipY + 0.025 * T}, 0.018 * T, 0.012 * T, 0.004 * T,
                                              legs),
                                          shade(lk.legs, 0.75)));
                }
            }
            if (!back) {
                // collar opening
                std::vector<Vec> v{{-0.035 * T, shoulderY + 0.002 * T},
                                   {0.035 * T, shoulderY + 0.002 * T},
                                   {0.0, shoulderY + 0.05 * T}};
                sc.push_back(mark(poly(v, skin), lk.skin));
                if (lk.dress)
                    sc.push_back(mark(box({0, shoulderY + 0.004 * T}, 0.04 * T, 0.007 * T, 0, top), lk.accent));
            } else {
                sc.push_back(mark(box({0, shoulderY + 0.004 * T}, 0.035 * T, 0.007 * T, 0, top), shade(lk.top, 0.8)));
            }
        }
    };

    // The skirt takes the colour of the top, so the two read as one dress. Its hem follows the
    // knees, widening as the legs spread.
    auto addSkirt = [&]() {
        double lo = 1e9, hi = -1e9;
        for (const auto& lp : legPts) {
            lo = std::min(lo, lp.mid.x);
            hi = std::max(hi, lp.mid.x);
        }
        // A straight thigh ends 0.245 T below the hips, so a hem at 0.27 T falls just past the
        // knee and covers the tops of the bare shins.
        const double hemY = hipY + 0.27 * T;
        const double flare = prof ? 0.06 * T : 0.1 * T;
        // The hem reaches at least 0.09 T to either side. With T = 100 and straight legs, the
        // front view has knees at 4.2 and a flare of 10, giving 14.2; in profile 0 + 6 is raised
        // to 9.
        std::vector<Vec> s{{-0.062 * T, hipY - 0.07 * T},
                           {0.062 * T, hipY - 0.07 * T},
                           {std::max(hi + flare, 0.09 * T), hemY},
                           {std::min(lo - flare, -0.09 * T), hemY}};
        sc.push_back(poly(s, top));
        // a band of trim along the hem
        sc.push_back(mark(box({(std::max(hi + flare, 0.09 * T) + std::min(lo - flare, -0.09 * T)) / 2, hemY - 0.018 * T},
                              (std::max(hi + flare, 0.09 * T) - std::min(lo - flare, -0.09 * T)) / 2 - 0.012 * T,
                              0.008 * T, 0, top),
                          lk.accent));
        sc.push_back(capsule({-0.062 * T, hipY - 0.07 * T}, {0.062 * T, hipY - 0.07 * T}, 0.012 * T, 0.012 * T,
                             ramp(lk.accent)));
    };

    auto addHead = [&]() {
        // neck
        sc.push_back(capsule({headC.x * 0.5, shoulderY + 0.01 * T}, {headC.x * 0.7, headC.y + 0.04 * T}, 0.026 * T,
                             0.026 * T, skin));
        if (lk.bun) {
            const Vec bc = prof ? headC + Vec{-0.07 * T, -0.04 * T}
                                : (back ? headC + Vec{0, -0.02 * T} : headC + Vec{0, -0.075 * T});
            sc.push_back(ellipse(bc, 0.038 * T, 0.034 * T, hair));
        }
        if (prof) {
            sc.push_back(ellipse(headC, hrx, hry, skin));
            // The face looks away from the light, so the shaded head would
            // leave it in the dark tone: it gets the mid tone, with a lit
            // cheek, and the hair stays on the back and top of the head.
            sc.push_back(mark(ellipse(headC + Vec{hrx * 0.3, hry * 0.12}, hrx * 0.62, hry * 0.72, skin), lk.skin));
            sc.push_back(mark(ellipse(headC + Vec{hrx * 0.22, hry * 0.2}, hrx * 0.22, hry * 0.16, skin),
                              skin.hi));
            // nose
            sc.push_back(ellipse(headC + Vec{hrx * 0.95, hry * 0.12}, 0.02 * T, 0.017 * T, skin));
            std::vector<Vec> h;
            // The arc runs from the lower back of the head, round behind it and over the top to
            // just past the crown. Its radius is 0.8 pixels larger than the skull's at any T, so
            // the hair covers the skull's edge. The four points after it return across the head as
            // the hairline.
            arc(h, headC, hrx + 0.8, hry + 0.8, kPi * 0.62, kPi * 1.6, 12);
            h.push_back(headC + Vec{hrx * 0.45, -hry * 0.72});
            h.push_back(headC + Vec{hrx * 0.05, -hry * 0.55});
            h.push_back(headC + Vec{-hrx * 0.35, -hry * 0.35});
            h.push_back(headC + Vec{-hrx * 0.55, hry * 0.45});
            sc.push_back(poly(h, hair));
            // the ear as a flat mark: an outlined ear drew dark lines across
            // the cheek at this size
            sc.push_back(mark(ellipse(headC + Vec{-hrx * 0.2, hry * 0.12}, 0.014 * T, 0.02 * T, skin), skin.lo));
            // The minimum half sizes keep the eye visible on small figures: at T = 60 the
            // fractions give only 0.36 by 0.72 pixels, so 0.7 by 1.1 is used.
            sc.push_back(mark(box(headC + Vec{hrx * 0.55, -hry * 0.05}, std::max(0.006 * T, 0.7), std::max(0.012 * T, 1.1), 0, skin), kInk));
            if (lk.moustache)
                sc.push_back(mark(ellipse(headC + Vec{hrx * 0.74, hry * 0.42}, 0.022 * T, 0.008 * T, hair),
                                  shade(lk.hair, 0.8)));
            // In profile only Shout draws a mouth. The front view also draws Smile; Calm has no
            // mouth, and the back view ignores the face.
            if (p.face == Face::Shout)
                sc.push_back(mark(ellipse(headC + Vec{hrx * 0.7, hry * 0.62}, 0.012 * T, 0.015 * T, skin),
                                  Rgb{120, 30, 40}));
        } else {
            // The ears are pushed before the skull, which hides their inner halves.
            for (double s : {-1.0, 1.0})
                sc.push_back(ellipse(headC + Vec{s * hrx * 0.98, hry * 0.08}, 0.016 * T, 0.024 * T, skin));
            sc.push_back(ellipse(headC, hrx, hry, skin));
            std::vector<Vec> h;
            if (back) {
                // From behind, the hair reaches below the middle of the head on both sides, and
                // the three points after the arc close it near the neck.
                arc(h, headC, hrx + 0.8, hry + 0.8, kPi * 0.8, kPi * 2.2, 16);
                h.push_back(headC + Vec{hrx * 0.5, hry * 0.7});
                h.push_back(headC + Vec{0, hry * 0.62});
                h.push_back(headC + Vec{-hrx * 0.5, hry * 0.7});
            } else {
                // From the front the arc stops just below the middle of the head at each side, and
                // the points after it run back from right to left as an uneven fringe above the
                // eyes.
                arc(h, headC, hrx + 0.8, hry + 0.8, kPi * 0.93, kPi * 2.07, 14);
                h.push_back(headC + Vec{hrx * 0.6, -hry * 0.3});
                h.push_back(headC + Vec{hrx * 0.1, -hry * 0.45});
                h.push_back(headC + Vec{-hrx * 0.3, -hry * 0.35});
                h.push_back(headC + Vec{-hrx * 0.7, -hry * 0.2});
            }
            sc.push_back(poly(h, hair));
            if (!back) {
                for (double s : {-1.0, 1.0})
                    sc.push_back(mark(box(headC + Vec{s * hrx * 0.4, hry * 0.12}, std::max(0.006 * T, 0.7),
                                          std::max(0.011 * T, 1.1), 0, skin),
                                      kInk));
                sc.push_back(mark(box(headC + Vec{0, hry * 0.28}, 0.006 * T, 0.01 * T, 0, skin), shade(lk.skin, 0.8)));
                if (lk.moustache)
                    sc.push_back(mark(ellipse(headC + Vec{0, hry * 0.48}, 0.034 * T, 0.011 * T, hair),
                                      shade(lk.hair, 0.85)));
                if (p.face == Face::Shout)
                    sc.push_back(mark(ellipse(headC + Vec{0, hry * 0.68}, 0.014 * T, 0.016 * T, skin),
                                      Rgb{120, 30, 40}));
                else if (p.face == Face::Smile)
                    sc.push_back(mark(box(headC + Vec{0, hry * 0.68}, 0.02 * T, 0.006 * T, 0, skin),
                                      Rgb{120, 30, 40}));
            }
        }
        if (lk.hat == Hat::Fedora) {
            const Ramp hr = ramp(lk.hatColour);
            // The hat hangs from a point halfway up the head, so it follows headTilt. Crown, band
            // and brim are pushed in that order, and the brim covers the lower edge of the crown.
            const Vec bc = headC + Vec{prof ? 0.01 * T : 0.0, -hry * 0.5};
            sc.push_back(box(bc + Vec{0, -0.045 * T}, hrx * 0.82, 0.045 * T, 0.018 * T, hr));
            sc.push_back(mark(box(bc + Vec{0, -0.014 * T}, hrx * 0.8, 0.008 * T, 0, hr), kInk));
            Shape brim = ellipse(bc + Vec{0, 0.004 * T}, hrx * 1.42, 0.016 * T, hr);
            brim.bevel = 1.5;
            sc.push_back(brim);
        }
    };

    // In profile the far limbs go behind everything. Trouser legs need the near leg after the
    // torso, so the thigh overlaps the seat; with a dress both legs must come before the skirt
    // that covers them. The near arm is last, so a raised arm passes in front of the face.
    if (prof) {
        addArm(0, true);
        addLeg(0, true);
        if (lk.dress) addLeg(1, false);
        if (lk.dress) addSkirt();
        addTorso();
        if (!lk.dress) addLeg(1, false);
        addHead();
        if (lk.cane) addCane();
        addArm(1, false);
    } else {
        // In front and back views the arms lie over the torso but the head is last, so a raised
        // arm passes behind it.
        addLeg(0, false);
        addLeg(1, false);
        if (lk.dress) addSkirt();
        addTorso();
        addArm(0, false);
        addArm(1, false);
        addHead();
    }

    // The whole finished figure turns about the hips, hat and cane included. The feet then leave y
    // = 0, so a tilted scene relies on its caller to set it on the ground.
    if (p.tilt != 0.0) transform(sc, {0, hipY}, p.tilt, 1.0, {0, 0});
    return sc;
}

namespace {

// The parts of one limb drawn as a single piece: one outline around them
// all and none where they overlap, in one flat tone.
void addMerged(Scene& sc, const Scene& parts, Rgb tone) {
    // First pass: every part is grown by one pixel through its radii and filled with its ink
    // colour, which forms the outline. The callers pass capsules and ellipses, whose size lies in
    // these radii.
    for (const Shape& p : parts) {
        Shape o = p;
        o.r0 += 1.0;
        o.r1 += 1.0;
        o.rx += 1.0;
        o.ry += 1.0;
        sc.push_back(mark(o, p.ink));
    }
    // The tone needs its own loop after all the ink is down. Painting ink and tone part by part
    // would leave the outline of a later part across an earlier one.
    for (const Shape& p : parts) sc.push_back(mark(p, tone));
}

}  // namespace

Scene buildDog(int frame) {
    // Design units are pixels; the dog is about 60 px long. Every frame has
    // the same body: only the legs, the tail and a small nod of the head
    // change, so the dog keeps its size as it trots.
    Scene sc;
    const Rgb fur{186, 122, 62}, furDark{120, 72, 38}, muzzle{238, 222, 196};
    const Ramp body = ramp(fur), dark = ramp(furDark);
    // near legs in the fur's colour, far legs a step darker
    const Rgb nearTone = fur, farTone = shade(fur, 0.7);
    struct Legs {
        double f1, f2, b1, b2;  // near front, far front, near back, far back swing (radians)
        double tail;            // tail angle above the horizontal
        double nod;             // head offset downward, pixels
    };
    // The last row is the first with near and far swings exchanged, so the three frames show both
    // halves of the stride on the same body.
    const Legs L[3] = {
        {0.6, -0.45, -0.55, 0.45, 0.7, 0.0},    // diagonal pairs reaching out
        {0.1, -0.08, 0.08, -0.1, 0.95, 1.0},    // legs passing under the body
        {-0.45, 0.6, 0.45, -0.55, 1.25, -0.6},  // the other diagonal pair, tail up
    };
    // frame is used as an index without a check, so it must be 0, 1 or 2.
    const Legs& l = L[frame];
    // Legs start at y = -16.5, and a straight one is 8 + 7.5 long, so its last joint lands at -1
    // and the paw drawn around it touches the ground line.
    const double bodyY = -17.5;
    const Vec shoulder{13, bodyY + 1}, hip{-13, bodyY + 1};
    auto leg = [&](Vec root, double a, Rgb tone, bool front) {
        const Vec knee = root + Vec{std::sin(a), std::cos(a)} * 8.0;
        // front legs stay straighter; hind legs bend at the hock
        const double a2 = front ? a * 0.7 : a * 0.6 - (a > 0 ? 0.3 : -0.1);
        // For a hind leg swung forward by 0.45 the lower angle is 0.27 - 0.3 = -0.03, almost
        // upright; swung back by -0.55 it is -0.33 + 0.1 = -0.23. A front leg simply keeps 70
        // percent of its swing.
        const Vec paw = knee + Vec{std::sin(a2), std::cos(a2)} * 7.5;
        addMerged(sc,
                  {capsule(root, knee, 3.2, 2.3, body), capsule(knee, paw, 2.1, 1.8, body),
                   ellipse(paw + Vec{1.2, 0.4}, 2.6, 1.5, body)},
                  tone);
    };
    // The far legs go in first and start 3 pixels nearer the middle of the body than the near
    // ones, so both pairs remain visible when the swings are small.
    leg(shoulder + Vec{-3, 0}, l.f2, farTone, true);
    leg(hip + Vec{3, 0}, l.b2, farTone, false);
    // tail, from the rump upward and back
    const Vec tb = hip + Vec{-6, -4};
    const Vec tm = tb + Vec{-std::cos(l.tail) * 6, -std::sin(l.tail) * 6};
    // The second piece of the tail rises 0.4 radians more steeply than the first, which curls the
    // tip upward in every frame.
    const Vec tt = tm + Vec{-std::cos(l.tail + 0.4) * 4.5, -std::sin(l.tail + 0.4) * 4.5};
    addMerged(sc, {capsule(tb, tm, 2.4, 1.8, body), capsule(tm, tt, 1.8, 1.1, body)}, shade(fur, 0.88));
    leg(shoulder, l.f1, nearTone, true);
    leg(hip, l.b1, nearTone, false);
    // the body covers the tops of the legs
    sc.push_back(ellipse({0, bodyY}, 19.5, 7.0, body));
    // The pale belly patch ends 6 pixels below the body's centre, inside its half height of 7, so
    // the body's lower outline stays whole.
    sc.push_back(mark(ellipse({2, bodyY + 4.0}, 12.5, 2.0, body), muzzle));
    // head: neck, skull, muzzle, nose
    const Vec hc = shoulder + Vec{7, -6.5 + l.nod};
    // The neck's upper end and the head parts below are placed from hc, so the nod moves them
    // together. The collar is tied to the shoulder and stays still.
    sc.push_back(capsule(shoulder + Vec{-1, -2}, hc + Vec{-1, 1}, 5.5, 4.5, body));
    sc.push_back(ellipse(hc, 6.5, 6.0, body));
    sc.push_back(ellipse(hc + Vec{6.5, 2.0}, 4.6, 3.3, ramp(muzzle)));
    sc.push_back(mark(ellipse(hc + Vec{10.6, 0.9}, 1.5, 1.3, body), kInk));
    sc.push_back(mark(box(hc + Vec{8.0, 4.6}, 2.6, 0.5, 0, body), shade(furDark, 0.7)));
    // collar
    sc.push_back(capsule(shoulder + Vec{-1.5, -6}, shoulder + Vec{2, 2.5}, 1.5, 1.5, ramp(Rgb{200, 40, 50})));
    // floppy ear behind the eye, then the eye: a dark pupil with a glint
    sc.push_back(ellipse(hc + Vec{-3.4, 1.2}, 2.5, 4.8, dark, 0.3 - l.nod * 0.1));
    sc.push_back(mark(ellipse(hc + Vec{1.6, -2.3}, 1.5, 1.6, body), kInk));
    sc.push_back(mark(box(hc + Vec{1.1, -2.8}, 0.5, 0.5, 0, body), Rgb{236, 232, 220}));
    // Limits the bevel of the shaded shapes to 2 pixels. Flat marks are skipped, and smaller
    // bevels stay as they are.
    for (Shape& s : sc)
        if (!s.flat) s.bevel = std::min(s.bevel, 2.0);
    return sc;
}

// The scene is taken by value, so the scaling and moving here never change the caller's shapes.
Image renderSprite(Scene sc, int w, int h) {
    Bounds b = bounds(sc);
    const double bw = b.x1 - b.x0, bh = b.y1 - b.y0;
    // The factor is capped at 1, so a small scene is never enlarged. A scene 80 wide and 120 high
    // in a 60 x 100 image gets min(1, 0.75, 0.83) = 0.75.
    const double s = std::min({1.0, w / bw, h / bh});
    if (s < 1.0) {
        transform(sc, {0, 0}, 0.0, s, {0, 0});
        // The offsets below need the bounds of the shrunken scene, so they are measured again.
        b = bounds(sc);
    }
    // x = 0 to the middle column, feet (including outline) on the last row
    double ox = w / 2.0;
    // With w = 40 and a left edge at -25, the centred offset of 20 would cut off 5 pixels, so the
    // offset becomes 25. The right edge is tested second and wins if both tests apply.
    if (b.x0 + ox < 0) ox = -b.x0;
    if (b.x1 + ox > w) ox = w - b.x1;
    const double oy = h - b.y1;
    transform(sc, {0, 0}, 0.0, 1.0, {ox, oy});
    // The canvas starts filled with kKey, the transparent background, which remains wherever no
    // shape is drawn.
    Canvas c(w, h, kKey);
    c.draw(sc);
    c.sealPockets(kInk);
    return c.toImage();
}

}  // namespace hb::assetgen
