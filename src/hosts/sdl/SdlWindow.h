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
// Partial present. The window keeps its own copy of the last frame it
// showed, and compares what it is handed with it in blocks of 16 x 16
// pixels: only the blocks that differ are written into the window's
// surface and sent to the display (SDL_UpdateWindowSurfaceRects), from the
// first row that differs to the last, and a frame the same as the last
// sends nothing. This holds for any 800 x 600 surface handed to present(),
// the game's back surface or a copy composed from it: a surface tells
// which of its blocks changed since a stamp of it
// (TDirectDrawSurface::changedSince), so when the same surface comes again
// only the blocks it changed since the last present are compared; any
// other surface is compared whole. Nothing of the surface is kept beyond
// the call: it may change or go away afterwards.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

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

// A region of the frame, in its pixels: columns [x0, x1), rows [y0, y1).
struct FrameRegion {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    bool operator==(const FrameRegion& o) const { return x0 == o.x0 && y0 == o.y0 && x1 == o.x1 && y1 == o.y1; }
};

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

    // Shows an 800 x 600 surface (others are ignored); only what differs
    // from the frame shown before reaches the window.
    void present(const components::TDirectDrawSurface& surface) override;
    // Shows the last frame again, whole (after the window was uncovered or resized).
    void redraw();

    uint32_t id() const;
    bool hasFocus() const;
    SDL_Window* handle() const { return window_; }
    // The last frame presented, 800 x 600; black before the first.
    const std::vector<uint32_t>& frame() const { return shown_; }
    // The blocks the last present found changed, one flag per block, row
    // by row (50 x 38).
    const std::vector<uint8_t>& changedBlocks() const { return changed_; }
    // What the last present sends of the frame: each run of changed blocks
    // along a block row, from the first row that changed in any of them to
    // the last, grown down into the run below it when that has the same
    // columns and goes on from where it ends.
    const std::vector<FrameRegion>& changedRegions() const { return regions_; }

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
    // Works out changedRegions() from the blocks changed and their rows.
    void findRegions();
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

    std::vector<uint32_t> shown_;    // the last frame presented
    std::vector<uint8_t> changed_;   // its blocks that changed with the last present
    std::vector<uint8_t> firstRow_;  // in each of those, its first and last rows that changed (0 to 15)
    std::vector<uint8_t> lastRow_;
    std::vector<FrameRegion> regions_;
    bool anyChanged_ = false;
    uint64_t lastSerial_ = 0;        // the surface presented last, and its stamp then
    uint64_t lastStamp_ = 0;
    // The window's surface last drawn on, and the layout there.
    const SDL_Surface* target_ = nullptr;
    int targetWidth_ = 0, targetHeight_ = 0;
    PictureLayout layout_;
    std::vector<int> shrinkColumns_;  // shrunk: the frame's column for each of the picture's
    std::vector<uint32_t> scaledRow_; // one row of the frame at the whole multiple
    std::vector<SDL_Rect> rects_;     // the window's regions to show
};

}  // namespace hb::sdl
