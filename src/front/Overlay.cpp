#include "front/Overlay.h"

#include <algorithm>

namespace hb::front {

namespace {

using components::kSurfaceHeight;
using components::kSurfaceWidth;

constexpr uint32_t kWhite = 0xffffff;   // a TColor: red in the low byte
constexpr uint32_t kYellow = 0x40e0ff;  // RGB(255, 224, 64)
constexpr uint32_t kGrey = 0xc8c8c8;

// The controls, as the card lists them.
constexpr const char* kControls[][2] = {
    {"Setas, H J K L, 8 2 4 6", "andar"},
    {"Z", "começar"},
    {"P", "pausar / continuar"},
    {"M", "som ligado / desligado"},
    {"F2", "ver os controles"},
    {"Esc", "sair"},
};

}  // namespace

Overlay::Overlay(const components::FontFace* font) : font_(font) {
    for (const auto& line : kControls) lines_.emplace_back(line[0], line[1]);
}

void Overlay::card(int x1, int y1, int x2, int y2) {
    x1 = std::clamp(x1, 0, kSurfaceWidth);
    x2 = std::clamp(x2, 0, kSurfaceWidth);
    y1 = std::clamp(y1, 0, kSurfaceHeight);
    y2 = std::clamp(y2, 0, kSurfaceHeight);
    // The frame shows through, darkened to a quarter, with a light rim.
    for (int y = y1; y < y2; ++y) {
        uint32_t* row = drawn_->row(y);
        for (int x = x1; x < x2; ++x) {
            const bool rim = y < y1 + 2 || y >= y2 - 2 || x < x1 + 2 || x >= x2 - 2;
            row[x] = rim ? 0xc8c8c8u : (row[x] >> 2) & 0x3f3f3fu;
        }
    }
}

void Overlay::text(int x, int y, const std::string& s, int points, uint32_t colour, bool centred) {
    components::TCanvas& c = drawn_->Canvas;
    c.Brush.SetStyle(components::TBrushStyle::bsClear);
    c.Font.Size = points;
    c.Font.Color = colour;
    if (centred) x -= c.TextWidth(s) / 2;
    c.TextOut(x, y, s);
    c.Release();
}

void Overlay::controlsList(int x, int y) {
    // Six lines at a comfortable spacing; more (keys of one's own) closer.
    const int step = lines_.size() <= 6 ? 26 : 17;
    for (const auto& [keys, what] : lines_) {
        text(x, y, keys, lines_.size() <= 6 ? 13 : 10, kYellow);
        text(x + 250, y, what, lines_.size() <= 6 ? 13 : 10, kWhite);
        y += step;
    }
}

const components::TDirectDrawSurface& Overlay::compose(const components::TDirectDrawSurface& frame, const OverlayState& s) {
    if (frame.Width() != kSurfaceWidth || frame.Height() != kSurfaceHeight) return frame;
    if (s.empty() || font_ == nullptr) {
        out_.copyFrom(frame);
        return out_;
    }
    if (drawn_ == nullptr) {
        drawn_ = std::make_unique<components::TDirectDrawSurface>();
        drawn_->Canvas.SetFontFace(font_);
    }
    // Drawn over a copy of the frame (which puts back what the overlays
    // covered last time), then copied to the surface the host sees, where
    // only the blocks whose pixels changed are stamped: an overlay drawn
    // again just as it was is not sent again.
    drawn_->copyFrom(frame);
    if (s.paused) {
        card(150, 130, 650, 470);
        text(400, 150, "PAUSA", 42, kWhite, true);
        controlsList(180, 250);
        text(400, 425, "aperte P para continuar", 13, kGrey, true);
    } else if (s.controls) {
        card(150, 150, 650, 450);
        text(400, 170, "CONTROLES", 30, kWhite, true);
        controlsList(180, 245);
        text(400, 410, "F2 esconde este quadro", 13, kGrey, true);
    }
    if (s.watching) {
        card(8, 8, 330, 62);
        const std::string what = s.watchHeld ? "REPLAY - PAUSADO" : "REPLAY - " + std::to_string(s.watchRate) + "x";
        text(20, 12, what, 15, kYellow);
        text(20, 36, "Direita/Esquerda, P, Esc", 11, kGrey);
    }
    if (s.onTitle && s.hasBest && !s.paused) text(790 - 230, 8, "RECORDE " + std::to_string(s.best), 13, kGrey);
    if (s.muteSign) {
        card(560, 520, 792, 552);
        text(676, 524, s.muted ? "SOM DESLIGADO" : "SOM LIGADO", 13, kWhite, true);
    }
    if (!s.notice.empty()) {
        card(0, 0, kSurfaceWidth, 28);
        text(400, 4, s.notice, 11, kWhite, true);
    }
    out_.copyFrom(*drawn_);
    return out_;
}

}  // namespace hb::front
