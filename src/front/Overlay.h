// What a player sees beyond the game itself, drawn over a copy of the
// finished frame (the game's own frame, its trace and --screenshot never
// change): the cards (the pause card with the controls, the controls
// card, the phase's opening, the records table on the title, a new
// record after a game, the end of a watched replay), the signs (the mode
// the run is in: a demonstration, a replay being watched and its speed, a
// slower game; the mute key), the best score in a corner of the title,
// and a line of notice.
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
#include <vector>

#include "components/Font.h"
#include "components/Surface.h"
#include "front/Controls.h"
#include "front/Records.h"

namespace hb::front {

struct OverlayState {
    bool paused = false;        // the game's own pause (P)
    bool controls = false;      // the controls card (F2)
    bool cheatKey = false;      // F1 gives a life in this run: the cards list it
    bool inGame = false;        // a game is played (not the title): the pause card says its phase
    uint8_t phase = 0;
    bool opening = false;       // a phase's opening holds the field still
    bool muteSign = false;      // the mute key was just pressed
    bool muted = false;
    bool onTitle = false;
    bool hasBest = false;
    uint32_t best = 0;          // the best score of the records table
    bool records = false;       // the records card, on the title
    uint32_t recordsVersion = 0;  // changes whenever the table given does
    bool watching = false;      // a record's replay plays
    int watchRate = 1;
    bool watchHeld = false;
    bool replayOver = false;    // the watched replay played to its end
    bool demo = false;          // the autopilot plays until a key is pressed
    int speedPercent = 100;     // the game's pace (--speed)
    size_t recordPlace = 0;     // the game that ended entered the table here (from 1); 0: none
    uint32_t recordScore = 0;
    // The game that ended was among the best, but its record could not be
    // kept, for this reason; None: no such game.
    StoreFailure recordLost = StoreFailure::None;
    std::string notice;         // a line at the top, "" for none
    bool operator==(const OverlayState&) const = default;
    bool empty() const {
        return !paused && !controls && !opening && !muteSign && !(onTitle && hasBest) && !records && !watching &&
               !replayOver && !demo && speedPercent >= 100 && recordPlace == 0 && recordLost == StoreFailure::None &&
               notice.empty();
    }
};

class Overlay {
public:
    // A card or a sign as drawn: the rectangle it covers, right and bottom
    // edges excluded; `card` when it is a card with its rim, false for
    // text alone (the best score's corner).
    struct Box {
        int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
        bool card = true;
        bool overlaps(const Box& o) const { return x1 < o.x2 && o.x1 < x2 && y1 < o.y2 && o.y1 < y2; }
    };

    explicit Overlay(const components::FontFace* font);
    // The lines of the controls card (see controlLines), and the names of
    // the keys that pause and that show the controls card (for the cards'
    // last lines). Until set, those of the default keys.
    void setControls(std::vector<ControlLine> lines, std::string pauseKey, std::string helpKey);
    // What the card at a watched replay's end tells the player to do (the
    // window waits for a key; the page offers its own buttons, and gives
    // ""). Until set, to press a key.
    void setReplayEndHint(std::string hint) { replayEndHint_ = std::move(hint); }
    // The records table the records card shows, best first.
    void setRecords(std::vector<Record> table) {
        records_ = std::move(table);
        composed_ = false;
    }

    // The frame to show: the composer's own surface, always the same one,
    // showing `frame` with the overlays `state` asks for drawn over it (a
    // frame of another size than 800 x 600 is handed back as it is). The
    // same frame, unchanged since, under the same overlays is not drawn
    // again: the surface shows it already.
    const components::TDirectDrawSurface& compose(const components::TDirectDrawSurface& frame, const OverlayState& state);

    // The cards and signs the last frame composed has, in the order drawn.
    const std::vector<Box>& drawn() const { return drawn_; }

private:
    struct Text {
        std::string text;
        int points;
        uint32_t colour;
    };
    int width(const std::string& s, int points) const;
    int height(int points) const;
    // `opaque`: a card that stands in for the frame under it.
    Box card(int x1, int y1, int x2, int y2, bool opaque = false);
    void text(int x, int y, const std::string& s, int points, uint32_t colour);
    // A card of lines one under the other, each centred, in the middle of
    // the frame's width with its top at `top`.
    Box stack(const std::vector<Text>& lines, int top);
    // The pause and the controls card: a title, maybe a line under it, the
    // controls and a last line.
    void controlsCard(const Text& title, const std::string& subtitle, const std::string& last, bool cheatKey);
    void recordsCard();
    // Its top `below` the top of the frame.
    void bestCorner(uint32_t best, int below);
    // The sign of the run's mode, if it is in one.
    void modeSign(const OverlayState& s);

    const components::FontFace* font_;
    components::TDirectDrawSurface out_;  // what the host is handed
    // The frame with the overlays drawn over it, made on the first overlay.
    std::unique_ptr<components::TDirectDrawSurface> canvas_;
    std::vector<ControlLine> lines_;
    std::string pauseKey_;
    std::string helpKey_;
    std::string replayEndHint_ = "aperte uma tecla para sair";
    std::vector<Record> records_;
    std::vector<Box> drawn_;
    // What out_ shows: the frame (its serial and stamp) and the overlays of
    // the last compose, unless a setter changed what they look like since.
    bool composed_ = false;
    uint64_t composedSerial_ = 0;
    uint64_t composedStamp_ = 0;
    OverlayState composedState_;
};

// A place in the records table as Portuguese writes it: "1º", "4º".
std::string ordinal(size_t place);
// Why a record could not be kept, as the card under "FIM DO JOGO" says
// it: "sem espaço para gravar", "pasta só de leitura"...
std::string lostRecordReason(StoreFailure failure);

// A record's date as the cards show it: "2026-12-18 19:30:05" is
// "18/12/2026"; a time of another form is shown as it is.
std::string recordDate(const std::string& when);

}  // namespace hb::front
