// The windowed game refuses to start where nobody could see its window, and
// says that --headless is the way to run it there; a scaled window shrinks
// to what fits the desktop, and the picture is drawn at a whole multiple
// whenever the drawable holds one.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/sdl/SdlWindow.h"

namespace {

namespace fs = std::filesystem;

TEST(SdlWindow, WithoutADisplayTheGameRefusesAndPointsToHeadless) {
    struct Case {
        const char* what;
        const char* env;
    };
    const Case cases[] = {
        {"the dummy video driver", "SDL_VIDEODRIVER=dummy"},
        {"the offscreen video driver", "SDL_VIDEODRIVER=offscreen"},
        {"X11 without a display", "-u DISPLAY -u WAYLAND_DISPLAY SDL_VIDEODRIVER=x11"},
    };
    const fs::path dir = fs::path(::testing::TempDir()) / "hb_sdl_window";
    fs::remove_all(dir);
    fs::create_directories(dir);
    for (const Case& c : cases) {
        // Should the refusal ever fail, the game would run on unseen: the
        // time limit turns that into a failure instead of a hang.
        const std::string cmd = "cd '" + dir.string() + "' && env " + c.env +
                                " SDL_AUDIODRIVER=dummy HB_NO_MESSAGE_BOX=1 timeout 20 '" HB_GAME_EXE "' > out.txt 2> err.txt";
        const int raw = std::system(cmd.c_str());
        ASSERT_TRUE(WIFEXITED(raw)) << c.what;
        const int status = WEXITSTATUS(raw);
        EXPECT_NE(status, 0) << c.what;
        EXPECT_NE(status, 124) << c.what << ": the game ran instead of refusing";
        std::ifstream in(dir / "err.txt");
        std::stringstream err;
        err << in.rdbuf();
        EXPECT_NE(err.str().find("--headless"), std::string::npos) << c.what << ": " << err.str();
        EXPECT_NE(err.str().find("window"), std::string::npos) << c.what << ": " << err.str();
    }
}

TEST(SdlWindowScale, AScaleThatDoesNotFitTheDesktopShrinksToTheLargestThatDoes) {
    struct Case {
        int requested, desktopWidth, desktopHeight, expected;
    };
    const Case cases[] = {
        {1, 1920, 1200, 1},
        {2, 1920, 1200, 2},  // 1600 x 1200 fills the height exactly
        {3, 1920, 1200, 2},  // 2400 x 1800 is too tall and too wide
        {8, 1920, 1200, 2},
        {2, 1600, 1200, 2},  // exactly the desktop
        {2, 1599, 1200, 1},  // one pixel too narrow
        {2, 1600, 1199, 1},  // one pixel too short
        {4, 3840, 2160, 3},  // 3200 x 2400 is too tall for 4K, 2400 x 1800 fits
        {3, 3840, 2160, 3},
        {8, 6400, 4800, 8},
        {5, 2560, 1440, 2},  // the height decides: 1800 > 1440
        {5, 4000, 1200, 2},  // a very wide desktop: still the height
        {5, 1600, 4000, 2},  // a very tall one: the width
        // Smaller than one window: it opens at 800 x 600 as always.
        {1, 640, 480, 1},
        {4, 640, 480, 1},
        {3, 0, 0, 1},
        // A scale below 1 is taken as 1.
        {0, 1920, 1200, 1},
        {-2, 1920, 1200, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(hb::sdl::fittingScale(c.requested, c.desktopWidth, c.desktopHeight), c.expected)
            << "--scale " << c.requested << " on " << c.desktopWidth << " x " << c.desktopHeight;
}

TEST(SdlWindowScale, TheFrameIsDrawnAtAWholeMultipleWhenTheDrawableHoldsOne) {
    struct Case {
        const char* what;
        int width, height;
        bool whole;
    };
    const Case cases[] = {
        {"the plain window", 800, 600, true},
        {"--scale 2", 1600, 1200, true},
        {"--fullscreen on 1920 x 1200 (2x, bars left and right)", 1920, 1200, true},
        {"--fullscreen on 1280 x 720 (1x, bars all round)", 1280, 720, true},
        {"--fullscreen on 4K (3x)", 3840, 2160, true},
        {"the plain window on a display scaled 200 %", 1600, 1200, true},
        {"the plain window on a display scaled 150 %", 1200, 900, true},
        {"a desktop narrower than the frame", 799, 600, false},
        {"a desktop shorter than the frame", 800, 599, false},
        {"--fullscreen on 700 x 500 (shrunk, bars left and right)", 700, 500, false},
        {"--fullscreen on 640 x 480 (shrunk to fit exactly)", 640, 480, false},
        {"nothing to draw on", 0, 0, false},
    };
    for (const Case& c : cases) EXPECT_EQ(hb::sdl::holdsWholeFrame(c.width, c.height), c.whole) << c.what;
}

}  // namespace
