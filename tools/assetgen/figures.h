// Characters built from posed skeletons: Borvale, the two pedestrians and
// the dog. Shared by the image painters.
#pragma once

#include "raster.h"

namespace hb::assetgen {

enum class View { Front, Back, Right };
enum class Hat { None, Fedora };

struct Look {
    Rgb skin, hair, top, legs, shoes;
    bool dress = false;       // skirt over the thighs, bare shins
    bool moustache = false;
    bool bun = false;         // hair gathered in a bun
    bool bag = false;         // handbag on the far arm
    bool cane = false;        // walking stick in the near hand
    bool belly = false;
    Hat hat = Hat::None;
    Rgb hatColour{}, accent{};  // hat / bag / collar accent
};

// Borvale's colours: his sprites, his life icons and the program's icon.
Look borvaleLook();

// A limb: angle of the upper and lower segment from straight down, in
// radians, positive toward +x; and a length factor for foreshortening.
struct Limb {
    double a1 = 0, a2 = 0, s1 = 1, s2 = 1;
};

enum class Face { Calm, Smile, Shout };

struct Pose {
    View view = View::Front;
    // Front/back: A is the screen-left limb, B the screen-right one.
    // Profile: A is the far limb, B the near one.
    Limb legA, legB, armA, armB;
    double bob = 0;       // hip raise in units of figure height
    double tilt = 0;      // whole body rotation (radians)
    double headTilt = 0;  // head offset sideways (units of height)
    bool seated = false;  // hips on the ground
    Face face = Face::Calm;
};

// Builds the shapes of a person `height` pixels tall, standing on y = 0 with
// the hips above x = 0.
Scene buildPerson(const Look& look, const Pose& pose, double height);

// Dog side view heading right; phase picks the leg arrangement.
Scene buildDog(int frame);

// Renders a scene into a w x h transparent image: lowest point on the bottom
// row, x = 0 of the scene on the middle column (shifted only if the scene
// would not fit), scaled down only if it would not fit.
Image renderSprite(Scene scene, int w, int h);

Scene starShape(Vec c, double r, double rot);

}  // namespace hb::assetgen
