// What the hosts and the players' layer see of a run: read-only, and only
// this. They never read the form or the game state themselves.
#pragma once

#include <cstdint>
#include <string>

#include "components/Surface.h"

namespace hb::run {

class Runner;

class View {
public:
    explicit View(const Runner& runner) : runner_(runner) {}

    // --- The picture ----------------------------------------------------------
    // The frame: the game's back surface as the last tick left it; black
    // before the first tick, and in a run that sets no pixels.
    const components::TDirectDrawSurface& frame() const;
    // A tick presented a frame since the host last presented one.
    bool frameIsNew() const;

    // --- The run -----------------------------------------------------------------
    uint64_t ticks() const;      // ticks that ran
    uint64_t intervals() const;  // intervals that came, with or without a tick
    bool ended() const;
    // A replay or script played to its end (it was not stopped by Esc, a
    // closed window or a signal).
    bool playedOut() const;
    // The player plays (no replay or script brings the input).
    bool live() const;
    // The application is the active one.
    bool active() const;
    // The game's own pause (P) holds a live game.
    bool paused() const;
    // The autopilot plays.
    bool selfPlaying() const;
    // A replay being watched: its speed (1, 4, 16...), and whether it is held.
    int playbackRate() const;
    bool playbackHeld() const;
    // The players' layer holds the run under a card of its own.
    bool heldForCard() const;

    // --- The game, as a player sees it ---------------------------------------------
    bool onTitle() const;
    // A phase's opening holds the field still.
    bool opening() const;
    uint32_t score() const;
    uint8_t phase() const;
    uint8_t lives() const;
    // F1 gives a life in this run (the cheat file was there at start).
    bool cheatKey() const;

    // The trace line of the last tick that ran (the same JSON as a --trace
    // line), or "" before the first tick; whole only in a run that keeps its
    // ticks' drawing (a trace, or RunSetup::logTicks).
    void traceLine(std::string& out) const;

private:
    const Runner& runner_;
};

}  // namespace hb::run
