// The game's window: borderless, 800 x 600 (or a whole multiple of it, or
// the whole desktop), centred on the desktop.
//
// The plain window (800 x 600, not fullscreen) has no renderer: every Flip
// copies the frame straight into the window's own surface, which the
// system shows as it is (on X11 through shared memory). That is one copy a
// frame and no graphics driver at all, where a renderer on a machine
// without a GPU runs OpenGL in software.
//
// A scaled or fullscreen window, or a plain one whose surface cannot be
// had, uses a renderer and one streaming texture the frame is copied into.
// There the frame stays 800 x 600 whatever the window's size: it is drawn
// with nearest-neighbour pixels, at the largest whole multiple that fits
// the window's drawable (in real pixels, so it is sharp on a display with
// a scale factor), centred with black bars; a drawable too small for even
// one whole frame shows it shrunk to fit, still 4:3 with black bars.
//
// The last frame shown, for redrawing and for --screenshot, is read from
// the game's back surface handed to present(): the game draws on it only
// within a tick, and every tick ends by presenting it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "components/Components.h"

struct SDL_Window;
struct SDL_Renderer;
struct SDL_Texture;

namespace hb::sdl {

inline constexpr const char* kWindowCaption = "Vovuvaz Aruravad Borvale";

// The largest window scale from 1 up to `requested` whose window fits a
// desktop of that size; 1 when not even that fits (the window then opens
// at 800 x 600 as always).
int fittingScale(int requested, int desktopWidth, int desktopHeight);

// True when a drawable of that many pixels holds the 800 x 600 frame at
// least once whole, so that it can be drawn at a whole multiple.
bool holdsWholeFrame(int drawableWidth, int drawableHeight);

class SdlWindow : public components::IPresenter {
public:
    SdlWindow() = default;
    ~SdlWindow() override;
    SdlWindow(const SdlWindow&) = delete;
    SdlWindow& operator=(const SdlWindow&) = delete;

    // Starts the video and opens the window. Refuses, with a reason, when
    // there is no display to show it on: the video cannot start, SDL fell
    // back to a driver that shows nothing, or no window or renderer can be
    // made. `scale` multiplies the window's size, shrunk to what fits the
    // desktop (scale() tells what was used); `fullscreen` fills the desktop
    // instead, and the scale does not apply.
    bool open(std::string& error, int scale = 1, bool fullscreen = false);
    // The scale the window opened at (1 for a fullscreen window).
    int scale() const { return scale_; }

    // Shows the surface; it must stay alive, unchanged until the next
    // present() or until the window is no longer drawn, as it is the frame
    // redraw() and frame() give back.
    void present(const components::TDirectDrawSurface& surface) override;
    // Shows the last frame again (after the window was uncovered or resized).
    void redraw();

    uint32_t id() const;
    bool hasFocus() const;
    SDL_Window* handle() const { return window_; }
    // True when the frames go straight into the window's surface, false
    // when they go through a renderer.
    bool drawsOnWindowSurface() const { return onWindowSurface_; }
    // The last frame presented, 800 x 600; black before the first.
    const std::vector<uint32_t>& frame() const;

private:
    // Makes the window, hidden; false with a reason.
    bool makeWindow(std::string& error, int x, int y, int w, int h, uint32_t flags);
    // Sets up the renderer and its texture; false with a reason.
    bool makeRenderer(std::string& error);
    // Copies the last frame into the window's surface and shows it.
    void drawOnWindowSurface();
    void drawWithRenderer();
    // Draws at a whole multiple when the drawable holds one, shrunk to fit
    // otherwise; checked before every drawing, as the drawable's size can
    // change (the desktop filling in, a move to a display of another scale).
    void fitPicture();

    SDL_Window* window_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    SDL_Texture* texture_ = nullptr;
    bool videoStarted_ = false;
    bool onWindowSurface_ = false;
    int scale_ = 1;
    int integerScale_ = -1;  // the whole-multiple setting last given to the renderer (-1: none yet)
    const components::TDirectDrawSurface* shown_ = nullptr;  // the last surface presented
    mutable std::vector<uint32_t> black_;                  // frame() before the first present
};

}  // namespace hb::sdl
