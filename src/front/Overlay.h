// What a player sees beyond the game itself, drawn over a copy of the
// finished frame (the game's own frame, its trace and --screenshot never
// change): the pause card with the controls, the controls card, the sign
// of the mute key, the sign of a replay being watched and its speed, the
// best score in a corner of the title, and a line of notice.
//
// The composer hands the host one and the same surface every time, its
// own, which changes by copyFrom alone: a copy of the game's frame, or of
// a second surface of its own where the overlays are drawn over a copy of
// the frame. copyFrom compares the blocks that can differ and stamps only
// those whose pixels did, so the surface's block stamps (and the rows
// they say changed) are exactly what a host has to send: what the game
// changed, what an overlay drew, and what an overlay covered last time and
// no longer does.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "components/Font.h"
#include "components/Surface.h"

namespace hb::front {

struct OverlayState {
    bool paused = false;        // the game's own pause (P)
    bool controls = false;      // the controls card (F2)
    bool muteSign = false;      // the mute key was just pressed
    bool muted = false;
    bool onTitle = false;
    bool hasBest = false;
    uint32_t best = 0;          // the best score of the records table
    bool watching = false;      // a record's replay plays
    int watchRate = 1;
    bool watchHeld = false;
    std::string notice;         // a line at the top, "" for none
    bool operator==(const OverlayState&) const = default;
    bool empty() const {
        return !paused && !controls && !muteSign && !(onTitle && hasBest) && !watching && notice.empty();
    }
};

class Overlay {
public:
    explicit Overlay(const components::FontFace* font);
    // The lines of the controls card: what to press, and what it does.
    // Until set, the game's own keys.
    void setControls(std::vector<std::pair<std::string, std::string>> lines) { lines_ = std::move(lines); }

    // The frame to show: the composer's own surface, always the same one,
    // showing `frame` with the overlays `state` asks for drawn over it (a
    // frame of another size than 800 x 600 is handed back as it is).
    const components::TDirectDrawSurface& compose(const components::TDirectDrawSurface& frame, const OverlayState& state);

private:
    void card(int x1, int y1, int x2, int y2);
    void text(int x, int y, const std::string& s, int points, uint32_t colour, bool centred = false);
    void controlsList(int x, int y);

    const components::FontFace* font_;
    components::TDirectDrawSurface out_;  // what the host is handed
    // The frame with the overlays drawn over it, made on the first overlay.
    std::unique_ptr<components::TDirectDrawSurface> drawn_;
    std::vector<std::pair<std::string, std::string>> lines_;
};

}  // namespace hb::front
