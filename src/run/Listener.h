// What hears a run: the game's reports (a game started or ended, a phase
// opened, a cheat life), after the tick or key in which they happened; and,
// for the run layer's own checks and the tests, every tick with the game
// state before and after it.
#pragma once

#include <cstdint>

#include "components/DrawLog.h"
#include "state/Estado.h"
#include "state/GameEvent.h"

namespace hb::run {

// One thing the game reported, as the listeners hear it.
struct Happening {
    GameEvent event = GameEvent::GameStarted;
    uint64_t tick = 0;        // the tick it came in (for a key: the ticks run before it)
    uint32_t score = 0;       // the game's score, phase and lives just after it
    uint8_t phase = 0;
    uint8_t lives = 0;
    bool cheatUsed = false;   // GameEnded: the extra-life key gave a life in that game
};

class Listener {
public:
    virtual ~Listener() = default;
    virtual void happened(const Happening& h) { (void)h; }
    virtual void beforeTick(uint64_t tick, const TJogo& g) { (void)tick, (void)g; }
    virtual void afterTick(uint64_t tick, const TJogo& g, const components::TickLog& log) { (void)tick, (void)g, (void)log; }
};

// Hears the games of a run: the last one that ended.
class LastGame : public Listener {
public:
    void happened(const Happening& h) override {
        if (h.event != GameEvent::GameEnded) return;
        last = h;
        ended = true;
    }
    Happening last;
    bool ended = false;
};

}  // namespace hb::run
