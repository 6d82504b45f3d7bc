#include "hosts/sdl/SdlWindow.h"
#include "hosts/sdl/SdlSystem.h"

#include <SDL.h>

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace hb::sdl {

int fittingScale(int requested, int desktopWidth, int desktopHeight) {
    int scale = requested;
    while (scale > 1 && (components::kSurfaceWidth * scale > desktopWidth || components::kSurfaceHeight * scale > desktopHeight)) --scale;
    return scale < 1 ? 1 : scale;
}

bool holdsWholeFrame(int drawableWidth, int drawableHeight) {
    return drawableWidth >= components::kSurfaceWidth && drawableHeight >= components::kSurfaceHeight;
}

PictureLayout pictureLayout(int w, int h) {
    constexpr int kW = components::kSurfaceWidth, kH = components::kSurfaceHeight;
    if (w <= 0 || h <= 0) return {};
    const int k = std::min(w / kW, h / kH);
    if (k >= 1) return {k, (w - kW * k) / 2, (h - kH * k) / 2, kW * k, kH * k};
    // Shrunk: as large as fits, 4:3.
    int pw = w, ph = h;
    if (int64_t{w} * kH <= int64_t{h} * kW) {
        ph = static_cast<int>(int64_t{w} * kH / kW);
    } else {
        pw = static_cast<int>(int64_t{h} * kW / kH);
    }
    if (pw <= 0 || ph <= 0) return {};
    return {0, (w - pw) / 2, (h - ph) / 2, pw, ph};
}

SdlWindow::SdlWindow() {
    // At most a region a block.
    constexpr int kB = components::kBlockSize;
    rects_.reserve(static_cast<size_t>((components::kSurfaceWidth + kB - 1) / kB) * static_cast<size_t>((components::kSurfaceHeight + kB - 1) / kB));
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
    // The game reads keys, never text, so the X input method's table of
    // compose sequences is of no use to it; reading the system's table
    // (thousands of lines in a UTF-8 locale) took a third of the time from
    // start to the first frame. The input method gets an empty one, unless
    // the player names a table of their own.
    sys::skipComposeTable();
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
    // decided here, before either is made. The system's own framebuffer,
    // not one SDL would otherwise make of a renderer's texture (OpenGL, in
    // software where there is no GPU). A default only:
    // SDL_FRAMEBUFFER_ACCELERATION in the environment wins.
    SDL_SetHintWithPriority(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0", SDL_HINT_DEFAULT);
    onWindowSurface_ = windowSurfaceUsable();
    if (!onWindowSurface_) {
        // No surface, one that is not in the window's real pixels (a display
        // with a scale factor) or of another pixel format: a window made
        // over again, hidden still, gets a renderer instead.
        SDL_DestroyWindow(window_);
        window_ = nullptr;
        target_ = nullptr;
        if (!makeWindow(error, x, y, w, h, flags)) return false;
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

bool SdlWindow::windowSurfaceUsable() {
    SDL_Surface* s = SDL_GetWindowSurface(window_);
    if (s == nullptr || s->w <= 0 || s->h <= 0) return false;
    int pw = 0;
    int ph = 0;
    SDL_GetWindowSizeInPixels(window_, &pw, &ph);
    const Uint32 format = s->format->format;
    return s->w == pw && s->h == ph && (format == SDL_PIXELFORMAT_XRGB8888 || format == SDL_PIXELFORMAT_ARGB8888);
}

void SdlWindow::present(const components::TDirectDrawSurface& surface) {
    if (surface.Width() != components::kSurfaceWidth || surface.Height() != components::kSurfaceHeight) return;
    changes_.update(surface);
    shown_ = &surface;
    if (!changes_.any()) return;  // the window shows this frame already
    if (onWindowSurface_) {
        drawOnWindowSurface(false);
    } else {
        drawWithRenderer();
    }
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
        drawOnWindowSurface(true);
    } else {
        drawWithRenderer();
    }
}

void SdlWindow::drawOnWindowSurface(bool whole) {
    if (window_ == nullptr) return;
    // Asked for every time: after the window's size changed SDL makes a new
    // surface, and the one before is gone.
    SDL_Surface* target = SDL_GetWindowSurface(window_);
    if (target == nullptr) return;
    if (target != target_ || target->w != targetWidth_ || target->h != targetHeight_) {
        // A new surface: laid out afresh, and drawn whole.
        target_ = target;
        targetWidth_ = target->w;
        targetHeight_ = target->h;
        layout_ = pictureLayout(target->w, target->h);
        scaledRow_.assign(static_cast<size_t>(components::kSurfaceWidth) * static_cast<size_t>(std::max(layout_.multiple, 1)), 0);
        shrinkColumns_.clear();
        if (layout_.multiple == 0) {
            // The frame's column nearest each picture column's centre.
            for (int dx = 0; dx < layout_.width; ++dx)
                shrinkColumns_.push_back(static_cast<int>((int64_t{2} * dx + 1) * components::kSurfaceWidth / (int64_t{2} * layout_.width)));
        }
        whole = true;
    }
    // Black around the picture (and everywhere while there is none).
    if (whole) SDL_FillRect(target, nullptr, SDL_MapRGB(target->format, 0, 0, 0));
    if (layout_.width <= 0 || shown_ == nullptr) {
        SDL_UpdateWindowSurface(window_);
        return;
    }
    if (SDL_MUSTLOCK(target)) SDL_LockSurface(target);
    rects_.clear();
    if (layout_.multiple == 0) {
        writeShrunk(target);
    } else if (whole) {
        writeRegion(target, {0, 0, components::kSurfaceWidth, components::kSurfaceHeight});
    } else {
        const int k = layout_.multiple;
        for (const FrameRegion& r : changes_.regions()) {
            writeRegion(target, r);
            rects_.push_back({layout_.x + r.x0 * k, layout_.y + r.y0 * k, (r.x1 - r.x0) * k, (r.y1 - r.y0) * k});
        }
    }
    if (SDL_MUSTLOCK(target)) SDL_UnlockSurface(target);
    if (whole || rects_.empty()) {
        SDL_UpdateWindowSurface(window_);
    } else {
        SDL_UpdateWindowSurfaceRects(window_, rects_.data(), static_cast<int>(rects_.size()));
    }
}

namespace {

// Copies n pixels to a row of the window's surface. The surface is read by
// the display server, not by us: the larger copies of a scaled picture go
// past the cache (streaming stores), which spares reading every line of
// the destination in before writing it.
void copyToWindow(uint32_t* out, const uint32_t* in, size_t n) {
#if defined(__SSE2__)
    if (n >= 64) {
        size_t i = 0;
        while (i < n && (reinterpret_cast<uintptr_t>(out + i) & 15u) != 0) {
            out[i] = in[i];
            ++i;
        }
        for (; i + 4 <= n; i += 4)
            _mm_stream_si128(reinterpret_cast<__m128i*>(out + i), _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i)));
        for (; i < n; ++i) out[i] = in[i];
        return;
    }
#endif
    std::memcpy(out, in, n * sizeof(uint32_t));
}

}  // namespace

void SdlWindow::writeRegion(SDL_Surface* target, const FrameRegion& r) {
    constexpr int kW = components::kSurfaceWidth;
    const int k = layout_.multiple;
    // Our pixels are 0x00RRGGBB, the surface's own layout; a surface with an
    // alpha byte has it set, as a zero there would read as transparent to a
    // compositor that heeds it.
    const uint32_t alpha = target->format->format == SDL_PIXELFORMAT_ARGB8888 ? 0xff000000u : 0u;
    auto* base = static_cast<uint8_t*>(target->pixels);
    const uint32_t* frame = shown_->pixels().data();
    const size_t n = static_cast<size_t>(r.x1 - r.x0);
    for (int fy = r.y0; fy < r.y1; ++fy) {
        const uint32_t* in = frame + static_cast<ptrdiff_t>(fy) * kW + r.x0;
        uint8_t* first = base + static_cast<ptrdiff_t>(layout_.y + fy * k) * target->pitch;
        auto* out = reinterpret_cast<uint32_t*>(first) + layout_.x + r.x0 * k;
        if (k == 1) {
            if (alpha == 0) {
                std::memcpy(out, in, n * sizeof(uint32_t));
            } else {
                for (size_t i = 0; i < n; ++i) out[i] = in[i] | alpha;
            }
            continue;
        }
        // Each pixel k times along the row (made once, in a row of our own),
        // then that row k times down.
        uint32_t* row = scaledRow_.data();
        for (size_t i = 0; i < n; ++i) {
            const uint32_t p = in[i] | alpha;
            for (int j = 0; j < k; ++j) *row++ = p;
        }
        for (int j = 0; j < k; ++j)
            copyToWindow(reinterpret_cast<uint32_t*>(first + static_cast<ptrdiff_t>(j) * target->pitch) + layout_.x + r.x0 * k,
                         scaledRow_.data(), n * static_cast<size_t>(k));
    }
#if defined(__SSE2__)
    _mm_sfence();  // the streamed rows are in memory before the display server reads them
#endif
}

void SdlWindow::writeShrunk(SDL_Surface* target) {
    const uint32_t alpha = target->format->format == SDL_PIXELFORMAT_ARGB8888 ? 0xff000000u : 0u;
    auto* base = static_cast<uint8_t*>(target->pixels);
    const uint32_t* frame = shown_->pixels().data();
    for (int dy = 0; dy < layout_.height; ++dy) {
        const auto fy = static_cast<int>((int64_t{2} * dy + 1) * components::kSurfaceHeight / (int64_t{2} * layout_.height));
        const uint32_t* in = frame + static_cast<ptrdiff_t>(fy) * components::kSurfaceWidth;
        auto* out = reinterpret_cast<uint32_t*>(base + static_cast<ptrdiff_t>(layout_.y + dy) * target->pitch) + layout_.x;
        for (int dx = 0; dx < layout_.width; ++dx) out[dx] = in[shrinkColumns_[static_cast<size_t>(dx)]] | alpha;
    }
}

void SdlWindow::drawWithRenderer() {
    if (renderer_ == nullptr || texture_ == nullptr) return;
    fitPicture();
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
    // Black until the first frame; then the frame, whole.
    if (shown_ != nullptr) {
        SDL_UpdateTexture(texture_, nullptr, shown_->pixels().data(), components::kSurfaceWidth * static_cast<int>(sizeof(uint32_t)));
        SDL_RenderCopy(renderer_, texture_, nullptr, nullptr);
    }
    SDL_RenderPresent(renderer_);
}

uint32_t SdlWindow::id() const { return window_ != nullptr ? SDL_GetWindowID(window_) : 0; }

bool SdlWindow::hasFocus() const {
    return window_ != nullptr && (SDL_GetWindowFlags(window_) & SDL_WINDOW_INPUT_FOCUS) != 0;
}

}  // namespace hb::sdl
