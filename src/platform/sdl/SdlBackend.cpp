// Placeholder: replaced by the SDL2 backend.
#include <cstdio>

#include "platform/sdl/SdlRun.h"

namespace hb::sdl {

int runWindowed(Session&) {
    std::fprintf(stderr, "highway-borvale: the windowed game is not built yet; use --headless\n");
    return 1;
}

}  // namespace hb::sdl
