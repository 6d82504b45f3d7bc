// The drawing surface and its canvas: our own 32-bit framebuffer with the
// small set of canvas operations the game draws with (filled rectangles and
// text), in place of a windowing toolkit's canvas.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "components/Color.h"
#include "components/Font.h"

namespace hb::components {

// Surface pixels are 0x00RRGGBB.
constexpr uint32_t pixelFromColor(TColor c) {
    return ((c & 0xffu) << 16) | (c & 0xff00u) | ((c >> 16) & 0xffu);
}

constexpr int kSurfaceWidth = 800;
constexpr int kSurfaceHeight = 600;

struct TRect {
    int32_t Left = 0, Top = 0, Right = 0, Bottom = 0;
};

enum class TBrushStyle : uint8_t { bsSolid, bsClear };

class TBrush {
public:
    TColor Color() const { return color_; }
    TBrushStyle Style() const { return style_; }
    // As on the toolkit the game was written for: giving the brush a colour
    // also makes it solid again.
    void SetColor(TColor c) {
        color_ = c;
        style_ = TBrushStyle::bsSolid;
    }
    void SetStyle(TBrushStyle s) { style_ = s; }

private:
    TColor color_ = 0xffffff;
    TBrushStyle style_ = TBrushStyle::bsSolid;
};

struct TFont {
    std::string_view Name = "Courier";
    int Size = 10;      // points; the em height is Size * 96 / 72 pixels, rounded
    TColor Color = 0;
};

class TDirectDrawSurface;

// The canvas keeps its brush and font settings from one call to the next.
// It "holds a device context" from its first operation until Release; the
// image blits are meant to run only while none is held.
class TCanvas {
public:
    explicit TCanvas(TDirectDrawSurface& surface) : surface_(surface) {}
    TBrush Brush;
    TFont Font;

    void FillRect(const TRect& r);
    void TextOut(int32_t x, int32_t y, std::string_view text);
    int32_t TextWidth(std::string_view text);
    void Release() { held_ = false; }
    bool HoldsContext() const { return held_; }

    void SetFontFace(const FontFace* face) { face_ = face; }

private:
    TDirectDrawSurface& surface_;
    const FontFace* face_ = nullptr;
    bool held_ = false;
};

class TDirectDrawSurface {
public:
    // A negative size makes an empty surface.
    TDirectDrawSurface(int width = kSurfaceWidth, int height = kSurfaceHeight)
        : width_(width < 0 ? 0 : width), height_(height < 0 ? 0 : height), pixels_(static_cast<size_t>(width_) * static_cast<size_t>(height_), 0), Canvas(*this) {}
    TDirectDrawSurface(const TDirectDrawSurface&) = delete;
    TDirectDrawSurface& operator=(const TDirectDrawSurface&) = delete;

    int Width() const { return width_; }
    int Height() const { return height_; }
    uint32_t* row(int y) { return pixels_.data() + static_cast<size_t>(y) * static_cast<size_t>(width_); }
    const uint32_t* row(int y) const { return pixels_.data() + static_cast<size_t>(y) * static_cast<size_t>(width_); }
    uint32_t pixel(int x, int y) const { return row(y)[x]; }
    const std::vector<uint32_t>& pixels() const { return pixels_; }
    std::vector<uint32_t>& pixels() { return pixels_; }

private:
    int width_;
    int height_;
    std::vector<uint32_t> pixels_;

public:
    TCanvas Canvas;
};

}  // namespace hb::components
