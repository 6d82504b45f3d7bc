// The game's window: borderless, 800 x 600 (or a whole multiple of it, or
// the whole desktop), centred on the desktop.
//
// The window has no renderer: every present writes the frame straight into
// the window's own surface, which the system shows as it is (on X11 through
// shared memory), and no graphics driver is involved at all, where a
// renderer on a machine without a GPU runs OpenGL in software. The frame is
// drawn with nearest-neighbour pixels at the largest whole multiple that
// fits the window's surface (--scale N, --fullscreen), centred with black
// bars; a surface too small for even one whole frame shows it shrunk to
// fit, still 4:3 with black bars.
//
// Only the window's surface in real pixels will do (a display with a scale
// factor must not stretch the picture again): when the surface is not as
// large as the window's pixels, or is of a pixel format other than 32-bit
// RGB, or cannot be had, the window uses a renderer and one streaming
// texture instead, with the same layout.
//
// Partial present. The window sends only what changed since the frame it
// showed: the surface it is handed tells which of its blocks of 16 x 16
// pixels changed since a stamp of it, and, when the surface changes by
// copies alone (the front's composed frame), which rows of them
// (components::SurfaceChanges reads that for it). Only those blocks are
// written into the window's surface and sent to the display
// (SDL_UpdateWindowSurfaceRects), from their first changed row to their
// last, and a frame without a change sends nothing. The window keeps no
// copy of the frame and compares no pixels: a surface other than the one
// it showed last is sent whole. redraw() writes the surface last presented
// again, which is the caller's and must still be there.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "components/Changes.h"
#include "components/Components.h"

struct SDL_Window;
struct SDL_Renderer;
struct SDL_Texture;
struct SDL_Surface;
struct SDL_Rect;

namespace hb::sdl {

inline constexpr const char* kWindowCaption = "Vovuvaz Aruravad Borvale";

// The largest window scale from 1 up to `requested` whose window fits a
// desktop of that size; 1 when not even that fits (the window then opens
// at 800 x 600 as always).
int fittingScale(int requested, int desktopWidth, int desktopHeight);

// True when a drawable of that many pixels holds the 800 x 600 frame at
// least once whole, so that it can be drawn at a whole multiple.
bool holdsWholeFrame(int drawableWidth, int drawableHeight);

// Where the frame goes on a drawable of width x height pixels: at `multiple`
// times its size (0 when shrunk to fit), at (x, y), width x height.
struct PictureLayout {
    int multiple = 0;
    int x = 0, y = 0, width = 0, height = 0;
};
PictureLayout pictureLayout(int drawableWidth, int drawableHeight);

using components::FrameRegion;

class SdlWindow : public components::IPresenter {
public:
    SdlWindow();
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

    // Shows an 800 x 600 surface (others are ignored); only what changed
    // since the frame shown before reaches the window.
    void present(const components::TDirectDrawSurface& surface) override;
    // Shows the surface last presented again, whole (after the window was
    // uncovered or resized); black before the first.
    void redraw();

    uint32_t id() const;
    bool hasFocus() const;
    SDL_Window* handle() const { return window_; }
    // The blocks the last present sent, one flag per block, row by row
    // (50 x 38).
    const std::vector<uint8_t>& changedBlocks() const { return changes_.blocks(); }
    // What the last present sends of the frame (see SurfaceChanges::regions).
    const std::vector<FrameRegion>& changedRegions() const { return changes_.regions(); }

private:
    // Makes the window, hidden; false with a reason.
    bool makeWindow(std::string& error, int x, int y, int w, int h, uint32_t flags);
    // True when the window's surface can be drawn on directly.
    bool windowSurfaceUsable();
    // Sets up the renderer and its texture; false with a reason.
    bool makeRenderer(std::string& error);
    // Writes the changed regions (the whole frame when `whole`) into the
    // window's surface and shows them.
    void drawOnWindowSurface(bool whole);
    // Writes a region of the frame into the window's surface at the layout.
    void writeRegion(SDL_Surface* target, const FrameRegion& r);
    void writeShrunk(SDL_Surface* target);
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

    const components::TDirectDrawSurface* shown_ = nullptr;  // the surface presented last
    components::SurfaceChanges changes_;                      // what changed in it with that present
    // The window's surface last drawn on, and the layout there.
    const SDL_Surface* target_ = nullptr;
    int targetWidth_ = 0, targetHeight_ = 0;
    PictureLayout layout_;
    std::vector<int> shrinkColumns_;  // shrunk: the frame's column for each of the picture's
    std::vector<uint32_t> scaledRow_; // one row of the frame at the whole multiple
    std::vector<SDL_Rect> rects_;     // the window's regions to show
};

}  // namespace hb::sdl
