// The game's window: borderless, 800 x 600 (or a whole multiple of it, or
// the whole desktop), centred on the desktop, with one renderer and one
// streaming texture the surface is copied into on every Flip. It keeps the
// last frame shown, for redrawing and for --screenshot.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/Components.h"

struct SDL_Window;
struct SDL_Renderer;
struct SDL_Texture;

namespace hb::sdl {

inline constexpr const char* kWindowCaption = "Vovuvaz Aruravad Borvale";

class SdlWindow : public platform::IPresenter {
public:
    SdlWindow() = default;
    ~SdlWindow() override;
    SdlWindow(const SdlWindow&) = delete;
    SdlWindow& operator=(const SdlWindow&) = delete;

    // Starts the video and opens the window. Refuses, with a reason, when
    // there is no display to show it on: the video cannot start, SDL fell
    // back to a driver that shows nothing, or no window or renderer can be
    // made. `scale` multiplies the window's size; `fullscreen` fills the
    // desktop instead, the picture keeping its proportions.
    bool open(std::string& error, int scale = 1, bool fullscreen = false);

    void present(const platform::TDirectDrawSurface& surface) override;
    // Shows the last frame again (after the window was uncovered).
    void redraw();

    uint32_t id() const;
    bool hasFocus() const;
    SDL_Window* handle() const { return window_; }
    const std::vector<uint32_t>& frame() const { return frame_; }

private:
    SDL_Window* window_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    SDL_Texture* texture_ = nullptr;
    bool videoStarted_ = false;
    std::vector<uint32_t> frame_ = std::vector<uint32_t>(static_cast<size_t>(platform::kSurfaceWidth) * platform::kSurfaceHeight, 0);
};

}  // namespace hb::sdl
