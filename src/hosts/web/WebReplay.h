// A replay run inside the page, exactly as the desktop's headless run does
// it (the same session and the same loop, back to back), all in memory:
// for comparing the two builds' traces, and for the score a shared run
// reaches.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "components/Components.h"
#include "run/Replay.h"

namespace hb::web {

// Runs the replay in `text` headless and returns the whole trace it makes
// (the header line, then one line per tick, each ending in a newline).
// False with a message ("replay:LINE: what") on a malformed replay or a
// failed run. `cheatFile`: whether a Cheat.dat lies beside the page (a
// replay that says "cheat on|off" plays as it says). `lastFrame`, when
// given, is shown the run's last frame (the picture the desktop's
// --screenshot writes).
bool runReplayTrace(std::string_view text, bool cheatFile, components::IPresenter* lastFrame, std::string& trace,
                    std::string& error);

// Where a replay leads, as the desktop's --verify finds it: the score and
// phase of the last game that ends in it (or of the game in play when it
// stops, when none ends), and whether the extra-life key gave a life in
// that game.
struct ReplayOutcome {
    uint32_t score = 0;
    uint8_t phase = 0;
    bool gameEnded = false;
    bool cheatLife = false;
    uint64_t ticks = 0;
};

// Runs the replay headless, without setting a pixel, to find where it
// leads; false with a message on a failed run.
bool replayOutcome(const replay::Replay& replay, bool cheatFile, ReplayOutcome& out, std::string& error);

}  // namespace hb::web
