// The windowed game refuses to start where nobody could see its window, and
// says that --headless is the way to run it there; a scaled window shrinks
// to what fits the desktop, and the picture is drawn at a whole multiple
// whenever the drawable holds one, centred, or shrunk to fit; what the
// window sends of each surface presented keeps its picture that surface,
// and only what the surface changed since the last present is sent; the
// loop waits for the next tick in whole milliseconds, then to the
// microsecond.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "hosts/sdl/SdlRun.h"
#include "hosts/sdl/SdlWindow.h"

namespace hb::components {
// A region shows in a failure as its corners.
void PrintTo(const FrameRegion& r, std::ostream* os) {
    *os << "{" << r.x0 << "," << r.y0 << " to " << r.x1 << "," << r.y1 << "}";
}
}  // namespace hb::components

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

TEST(SdlWindowScale, TheFrameIsLaidOutAtTheLargestWholeMultipleOrShrunkCentred) {
    struct Case {
        const char* what;
        int width, height;
        hb::sdl::PictureLayout expected;
    };
    const Case cases[] = {
        {"the plain window", 800, 600, {1, 0, 0, 800, 600}},
        {"--scale 2", 1600, 1200, {2, 0, 0, 1600, 1200}},
        {"--scale 4", 3200, 2400, {4, 0, 0, 3200, 2400}},
        {"--fullscreen on 1920 x 1200: 2x, bars left and right", 1920, 1200, {2, 160, 0, 1600, 1200}},
        {"--fullscreen on 1280 x 720: 1x, bars all round", 1280, 720, {1, 240, 60, 800, 600}},
        {"--fullscreen on 4K: 3x", 3840, 2160, {3, 720, 180, 2400, 1800}},
        {"a window one pixel wider than 2x", 1601, 1200, {2, 0, 0, 1600, 1200}},
        {"--fullscreen on 700 x 500: shrunk to the height", 700, 500, {0, 17, 0, 666, 500}},
        {"--fullscreen on 640 x 480: shrunk exactly", 640, 480, {0, 0, 0, 640, 480}},
        {"one pixel short: shrunk to the height", 800, 599, {0, 1, 0, 798, 599}},
        {"a tall narrow desktop: shrunk to the width", 400, 900, {0, 0, 300, 400, 300}},
        {"nothing to draw on", 0, 0, {0, 0, 0, 0, 0}},
        {"a negative size", -5, 600, {0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        const hb::sdl::PictureLayout got = hb::sdl::pictureLayout(c.width, c.height);
        EXPECT_EQ(got.multiple, c.expected.multiple) << c.what;
        EXPECT_EQ(got.x, c.expected.x) << c.what;
        EXPECT_EQ(got.y, c.expected.y) << c.what;
        EXPECT_EQ(got.width, c.expected.width) << c.what;
        EXPECT_EQ(got.height, c.expected.height) << c.what;
    }
}

// The blocks the last present sent, as "bx,by" names.
std::vector<std::string> changedBlocks(const hb::sdl::SdlWindow& window) {
    std::vector<std::string> names;
    const auto& flags = window.changedBlocks();
    for (size_t i = 0; i < flags.size(); ++i)
        if (flags[i] != 0) names.push_back(std::to_string(i % 50) + "," + std::to_string(i / 50));
    return names;
}

// A window, and the picture what it sends keeps: black at first, then
// after each present the regions the window sent, copied from the surface
// presented. No window is open: present() has nothing to draw on, and
// works out what it sends all the same.
struct SentByWindow {
    hb::sdl::SdlWindow window;
    std::vector<uint32_t> picture = std::vector<uint32_t>(static_cast<size_t>(hb::components::kSurfaceWidth) * hb::components::kSurfaceHeight, 0);
    void present(const hb::components::TDirectDrawSurface& s) {
        window.present(s);
        const uint32_t* from = s.pixels().data();
        for (const hb::sdl::FrameRegion& r : window.changedRegions())
            for (int y = r.y0; y < r.y1; ++y)
                std::copy(from + y * 800 + r.x0, from + y * 800 + r.x1, picture.begin() + y * 800 + r.x0);
    }
};

void fill(hb::components::TDirectDrawSurface& s, hb::TColor c, hb::components::TRect r) {
    s.Canvas.Brush.SetColor(c);
    s.Canvas.FillRect(r);
}

TEST(SdlWindowFrame, WhatTheWindowSendsShowsTheSurfaceLastPresentedWhicheverItIs) {
    SentByWindow w;
    hb::components::TDirectDrawSurface first;
    hb::components::TDirectDrawSurface second;
    first.row(0)[0] = 0x00112233u;
    first.row(599)[799] = 0x00abcdefu;
    second.row(300)[400] = 0x00ff0000u;
    w.present(first);
    EXPECT_EQ(w.picture, std::as_const(first).pixels());
    EXPECT_EQ(changedBlocks(w.window).size(), 1900u) << "the first surface is sent whole";
    w.present(second);
    EXPECT_EQ(w.picture, std::as_const(second).pixels());
    EXPECT_EQ(w.picture[300 * 800 + 400], 0x00ff0000u);
    EXPECT_EQ(w.picture[0], 0u);
    EXPECT_EQ(changedBlocks(w.window).size(), 1900u) << "another surface than the last is sent whole";
    // The first again, changed meanwhile: whole again, as the window does not
    // know what it changed since the second was presented.
    fill(first, 0x00ff00, {300, 300, 301, 301});
    w.present(first);
    EXPECT_EQ(w.picture, std::as_const(first).pixels());
    EXPECT_EQ(changedBlocks(w.window).size(), 1900u);
}

TEST(SdlWindowFrame, OnlyWhatTheSurfaceChangedSinceTheLastPresentIsSent) {
    using Blocks = std::vector<std::string>;
    using Regions = std::vector<hb::sdl::FrameRegion>;

    // The game's own surface: the blocks its drawing stamped since, each
    // with all its rows (drawing says which blocks changed, not which rows).
    SentByWindow w;
    hb::components::TDirectDrawSurface game;
    fill(game, 0x336699, {0, 0, 800, 600});
    w.present(game);
    EXPECT_EQ(changedBlocks(w.window).size(), 1900u) << "the first frame is sent whole";
    EXPECT_EQ(w.window.changedRegions(), (Regions{{0, 0, 800, 600}})) << "the block rows grow into one";
    w.present(game);
    EXPECT_EQ(changedBlocks(w.window), Blocks{}) << "the same frame again";
    EXPECT_EQ(w.window.changedRegions(), Regions{});
    fill(game, 0x000000, {16, 0, 17, 1});  // one pixel of block 1,0
    w.present(game);
    EXPECT_EQ(changedBlocks(w.window), Blocks{"1,0"});
    EXPECT_EQ(w.window.changedRegions(), (Regions{{16, 0, 32, 16}}));
    EXPECT_EQ(w.picture, std::as_const(game).pixels());
    // Written straight into its pixels: the window sends it too, the row's
    // blocks all along (a row written counts as changed whole).
    game.row(599)[0] = 0x010203;
    w.present(game);
    EXPECT_EQ(changedBlocks(w.window).size(), 50u);
    EXPECT_EQ(w.window.changedRegions(), (Regions{{0, 592, 800, 600}}));
    EXPECT_EQ(w.picture, std::as_const(game).pixels());

    // A copy of it, as the front hands the window its frame: copyFrom
    // stamps only the blocks whose pixels changed, and says which rows.
    SentByWindow c;
    hb::components::TDirectDrawSurface composed;
    const auto copyAndPresent = [&] {
        composed.copyFrom(game);
        c.present(composed);
        ASSERT_EQ(c.picture, std::as_const(game).pixels());
    };
    copyAndPresent();
    EXPECT_EQ(changedBlocks(c.window).size(), 1900u) << "the first frame is sent whole";
    copyAndPresent();
    EXPECT_EQ(changedBlocks(c.window), Blocks{}) << "the same frame again";
    fill(game, 0x000000, {17, 0, 18, 1});        // one pixel of block 1,0
    fill(game, 0x000000, {799, 599, 800, 600});  // the last pixel: block 49,37
    copyAndPresent();
    EXPECT_EQ(changedBlocks(c.window), (Blocks{"1,0", "49,37"}));
    EXPECT_EQ(c.window.changedRegions(), (Regions{{16, 0, 32, 1}, {784, 599, 800, 600}})) << "only the rows that changed";
    // Drawn, and drawn back as it was: stamped on the game's surface, but
    // the copy is the same.
    fill(game, 0xffffff, {40, 40, 41, 41});
    fill(game, 0x336699, {40, 40, 41, 41});
    copyAndPresent();
    EXPECT_EQ(changedBlocks(c.window), Blocks{});

    // Runs of blocks below one another: one region where the rows go on
    // from one to the next, two where they do not; a run takes the rows of
    // all its blocks.
    fill(game, 0x000000, {40, 10, 41, 40});   // down blocks 2,0 to 2,2
    fill(game, 0x000000, {200, 2, 201, 3});   // block 12,0, row 2
    fill(game, 0x000000, {200, 20, 201, 21}); // block 12,1, row 4 of it
    fill(game, 0x000000, {416, 70, 417, 71}); // blocks 26,4 and 27,4, rows 6 and 9
    fill(game, 0x000000, {432, 73, 433, 74});
    copyAndPresent();
    EXPECT_EQ(c.window.changedRegions(),
              (Regions{{32, 10, 48, 40}, {192, 2, 208, 3}, {192, 20, 208, 21}, {416, 70, 448, 74}}));
    // Written on the copy itself, beside the copying: all the rows of its
    // block, and the next copy puts back what the game has there.
    fill(composed, 0xabcdef, {400, 300, 401, 301});
    c.present(composed);
    EXPECT_EQ(changedBlocks(c.window), Blocks{"25,18"});
    EXPECT_EQ(c.window.changedRegions(), (Regions{{400, 288, 416, 304}}));
    copyAndPresent();
    EXPECT_EQ(c.window.changedRegions(), (Regions{{400, 300, 416, 301}}));
}

TEST(SdlTickWait, EventsAreAwaitedInWholeMillisecondsEndingEarlyThenTheRestIsSleptExactly) {
    struct Case {
        uint64_t left;
        int eventWaitMs;
        uint64_t sleepMicros;
    };
    const Case cases[] = {
        {15000, 14, 0},  // a whole interval: 14 ms of events, then what is left
        {14999, 13, 0},
        {3000, 2, 0},
        {2999, 1, 0},
        {2000, 1, 0},  // the last wait for events still ends a millisecond early
        {1999, 0, 1999},
        {1000, 0, 1000},
        {1, 0, 1},
        {0, 0, 0},
        {10000000, 100, 0},  // a due time far off: never more than the idle wait at once
    };
    for (const Case& c : cases) {
        const hb::sdl::TickWait w = hb::sdl::tickWait(c.left);
        EXPECT_EQ(w.eventWaitMs, c.eventWaitMs) << c.left << " us left";
        EXPECT_EQ(w.sleepMicros, c.sleepMicros) << c.left << " us left";
    }
    // Neither kind of wait goes past the due time, and only the last
    // stretch, under 2 ms, is slept without events being handled.
    for (uint64_t left = 0; left < 40000; ++left) {
        const hb::sdl::TickWait w = hb::sdl::tickWait(left);
        ASSERT_LE(static_cast<uint64_t>(w.eventWaitMs) * 1000 + w.sleepMicros, left) << left;
        ASSERT_TRUE(w.eventWaitMs == 0 || w.sleepMicros == 0) << left;
        if (left >= 2000) {
            ASSERT_GE(w.eventWaitMs, 1) << left;
        } else {
            ASSERT_EQ(w.sleepMicros, left) << left;
        }
    }
}

}  // namespace
