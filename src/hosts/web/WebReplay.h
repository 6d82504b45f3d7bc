// A replay run inside the page, exactly as the desktop's headless run does
// it (the same session and the same loop, back to back), all in memory:
// for comparing the two builds' traces. (Where a shared run leads is the
// verification's to say: run/Verify.h.)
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

}  // namespace hb::web
