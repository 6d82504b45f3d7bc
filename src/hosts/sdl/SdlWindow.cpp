#include "hosts/sdl/SdlWindow.h"

#include <SDL.h>

#include <algorithm>
#include <cstddef>
#include <cstring>

namespace hb::sdl {

int fittingScale(int requested, int desktopWidth, int desktopHeight) {
    int scale = requested;
    while (scale > 1 && (components::kSurfaceWidth * scale > desktopWidth || components::kSurfaceHeight * scale > desktopHeight)) --scale;
    return scale < 1 ? 1 : scale;
}

bool holdsWholeFrame(int drawableWidth, int drawableHeight) {
    return drawableWidth >= components::kSurfaceWidth && drawableHeight >= components::kSurfaceHeight;
}

SdlWindow::~SdlWindow() {
    if (texture_ != nullptr) SDL_DestroyTexture(texture_);
    if (renderer_ != nullptr) SDL_DestroyRenderer(renderer_);
    if (window_ != nullptr) SDL_DestroyWindow(window_);
    if (videoStarted_) SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

bool SdlWindow::makeWindow(std::string& error, int x, int y, int w, int h, uint32_t flags) {
    window_ = SDL_CreateWindow(kWindowCaption, x, y, w, h, flags);
    if (window_ == nullptr) {
        error = std::string("the window could not be made (") + SDL_GetError() + ")";
        return false;
    }
    return true;
}

bool SdlWindow::open(std::string& error, int scale, bool fullscreen) {
    // The program handles the stop signals itself (it finishes its files
    // first); SDL would turn them into a plain quit.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        error = std::string("the video could not start (") + SDL_GetError() + ")";
        return false;
    }
    videoStarted_ = true;
    // These drivers make windows nobody can see; a game running in one
    // would look hung.
    const char* driver = SDL_GetCurrentVideoDriver();
    if (driver == nullptr || std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0) {
        error = std::string("the only video driver available is \"") + (driver != nullptr ? driver : "none") +
                "\", which shows nothing";
        return false;
    }
    scale_ = 1;
    if (!fullscreen && scale > 1) {
        // A window larger than the desktop would hang off its edges: take
        // the largest scale that fits (the caller says so).
        SDL_DisplayMode desktop;
        scale_ = SDL_GetDesktopDisplayMode(0, &desktop) == 0 ? fittingScale(scale, desktop.w, desktop.h) : scale;
    }
    // High-DPI: on a display with a scale factor the drawable has more
    // pixels than the window has points, and the picture uses them all.
    // Hidden until it can be drawn on: a renderer may have to make the
    // window over again, and the desktop would see a first one come and go.
    const Uint32 flags = SDL_WINDOW_BORDERLESS | SDL_WINDOW_HIDDEN | SDL_WINDOW_ALLOW_HIGHDPI |
                         (fullscreen ? static_cast<Uint32>(SDL_WINDOW_FULLSCREEN_DESKTOP) : 0u);
    int x = SDL_WINDOWPOS_CENTERED;
    int y = SDL_WINDOWPOS_CENTERED;
    int w = components::kSurfaceWidth * scale_;
    int h = components::kSurfaceHeight * scale_;
    SDL_Rect bounds;
    if (fullscreen && SDL_GetDisplayBounds(0, &bounds) == 0) {
        // The fullscreen window is made the desktop's size in the first
        // place: where no window manager acts on the fullscreen request, the
        // window would otherwise stay 800 x 600 with the picture laid out
        // for the whole desktop.
        x = bounds.x;
        y = bounds.y;
        w = bounds.w;
        h = bounds.h;
    }
    if (!makeWindow(error, x, y, w, h, flags)) return false;
    // A window either has a surface or a renderer, never both: which one is
    // decided here, before either is made.
    if (!fullscreen && scale_ == 1) {
        // The system's own framebuffer, not one SDL would otherwise make of
        // a renderer's texture (OpenGL, in software where there is no GPU).
        // A default only: SDL_FRAMEBUFFER_ACCELERATION in the environment wins.
        SDL_SetHintWithPriority(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0", SDL_HINT_DEFAULT);
        const SDL_Surface* s = SDL_GetWindowSurface(window_);
        onWindowSurface_ = s != nullptr && s->w == components::kSurfaceWidth && s->h == components::kSurfaceHeight;
        if (!onWindowSurface_) {
            // No surface, or one of another size than the frame (a display
            // with a scale factor): a window made over again, hidden still,
            // gets a renderer instead.
            SDL_DestroyWindow(window_);
            window_ = nullptr;
            if (!makeWindow(error, x, y, w, h, flags)) return false;
        }
    }
    if (!onWindowSurface_ && !makeRenderer(error)) return false;
    SDL_ShowWindow(window_);
    // A borderless window is not always given the keyboard by the desktop;
    // ask for it, as a freshly started game expects to have it.
    SDL_RaiseWindow(window_);
    redraw();
    return true;
}

bool SdlWindow::makeRenderer(std::string& error) {
    // Vsync when the driver has it; the game's own timer paces the ticks
    // either way.
    renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_PRESENTVSYNC);
    if (renderer_ == nullptr) renderer_ = SDL_CreateRenderer(window_, -1, 0);
    if (renderer_ == nullptr) renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
    if (renderer_ == nullptr) {
        error = std::string("no renderer for the window (") + SDL_GetError() + ")";
        return false;
    }
    // Whatever the window's size, the picture is 800 x 600, scaled without
    // smoothing (the hint counts when the texture is made), with black bars
    // where the proportions differ.
    SDL_RenderSetLogicalSize(renderer_, components::kSurfaceWidth, components::kSurfaceHeight);
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "0");
    texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, components::kSurfaceWidth,
                                 components::kSurfaceHeight);
    if (texture_ == nullptr) {
        error = std::string("no texture for the window (") + SDL_GetError() + ")";
        return false;
    }
    // Our pixels are 0x00RRGGBB: the alpha byte means nothing.
    SDL_SetTextureBlendMode(texture_, SDL_BLENDMODE_NONE);
    SDL_SetTextureScaleMode(texture_, SDL_ScaleModeNearest);
    return true;
}

void SdlWindow::present(const components::TDirectDrawSurface& surface) {
    shown_ = &surface;
    redraw();
}

const std::vector<uint32_t>& SdlWindow::frame() const {
    const size_t size = static_cast<size_t>(components::kSurfaceWidth) * components::kSurfaceHeight;
    if (shown_ != nullptr && shown_->pixels().size() == size) return shown_->pixels();
    if (black_.size() != size) black_.assign(size, 0);
    return black_;
}

void SdlWindow::fitPicture() {
    int w = 0;
    int h = 0;
    if (SDL_GetRendererOutputSize(renderer_, &w, &h) != 0) return;
    // At a whole multiple the pixels are all the same size; below one
    // whole frame the renderer would crop the picture at a multiple of 1,
    // so there it shrinks the frame to fit instead.
    const int integer = holdsWholeFrame(w, h) ? 1 : 0;
    if (integer == integerScale_) return;
    SDL_RenderSetIntegerScale(renderer_, integer != 0 ? SDL_TRUE : SDL_FALSE);
    integerScale_ = integer;
}

void SdlWindow::redraw() {
    if (onWindowSurface_) {
        drawOnWindowSurface();
    } else {
        drawWithRenderer();
    }
}

void SdlWindow::drawOnWindowSurface() {
    // Asked for every time: after the window's size changed SDL makes a new
    // surface, and the one before is gone.
    SDL_Surface* target = SDL_GetWindowSurface(window_);
    if (target == nullptr) return;
    const int width = std::min(target->w, components::kSurfaceWidth);
    const int height = std::min(target->h, components::kSurfaceHeight);
    // Black before the first frame, and where the window is larger than
    // the frame.
    if (shown_ == nullptr || target->w > width || target->h > height) SDL_FillRect(target, nullptr, SDL_MapRGB(target->format, 0, 0, 0));
    if (shown_ == nullptr || width <= 0 || height <= 0) {
        SDL_UpdateWindowSurface(window_);
        return;
    }
    const uint32_t* from = frame().data();
    constexpr int kFromPitch = components::kSurfaceWidth * static_cast<int>(sizeof(uint32_t));
    const Uint32 format = target->format->format;
    if (SDL_MUSTLOCK(target)) SDL_LockSurface(target);
    auto* to = static_cast<uint8_t*>(target->pixels);
    if (format == SDL_PIXELFORMAT_XRGB8888) {
        // The frame's own layout, 0x00RRGGBB: row by row as it is.
        for (int y = 0; y < height; ++y)
            std::memcpy(to + static_cast<ptrdiff_t>(y) * target->pitch, from + static_cast<ptrdiff_t>(y) * components::kSurfaceWidth,
                        static_cast<size_t>(width) * sizeof(uint32_t));
    } else if (format == SDL_PIXELFORMAT_ARGB8888) {
        // The same with the alpha byte set: our pixels' zero there would
        // read as transparent to a compositor that heeds it.
        for (int y = 0; y < height; ++y) {
            auto* out = reinterpret_cast<uint32_t*>(to + static_cast<ptrdiff_t>(y) * target->pitch);
            const uint32_t* in = from + static_cast<ptrdiff_t>(y) * components::kSurfaceWidth;
            for (int x = 0; x < width; ++x) out[x] = in[x] | 0xff000000u;
        }
    } else {
        SDL_ConvertPixels(width, height, SDL_PIXELFORMAT_XRGB8888, from, kFromPitch, format, to, target->pitch);
    }
    if (SDL_MUSTLOCK(target)) SDL_UnlockSurface(target);
    SDL_UpdateWindowSurface(window_);
}

void SdlWindow::drawWithRenderer() {
    if (renderer_ == nullptr || texture_ == nullptr) return;
    fitPicture();
    SDL_UpdateTexture(texture_, nullptr, frame().data(), components::kSurfaceWidth * static_cast<int>(sizeof(uint32_t)));
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
    SDL_RenderCopy(renderer_, texture_, nullptr, nullptr);
    SDL_RenderPresent(renderer_);
}

uint32_t SdlWindow::id() const { return window_ != nullptr ? SDL_GetWindowID(window_) : 0; }

bool SdlWindow::hasFocus() const {
    return window_ != nullptr && (SDL_GetWindowFlags(window_) & SDL_WINDOW_INPUT_FOCUS) != 0;
}

}  // namespace hb::sdl
