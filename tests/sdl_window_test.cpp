// The windowed game refuses to start where nobody could see its window, and
// says that --headless is the way to run it there.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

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

}  // namespace
