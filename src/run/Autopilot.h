// The attract-mode autopilot: it plays the game as a careful player would.
// It looks only at the game state, never changes it, and answers with the
// input states a player would hold during the next tick, so that a game it
// plays is an ordinary replay.
#pragma once

#include <cstdint>
#include <vector>

#include "components/Input.h"
#include "state/Estado.h"

namespace hb {

class Autopilot {
public:
    Autopilot();

    // The states to hold during the next tick, decided from the state as it stands before that tick.
    components::TDXInputStates decide(const TJogo& g);

    // How many ticks ahead the traffic is predicted; the character can get at
    // most this many steps away from where it stands within that time.
    static constexpr int kHorizon = 31;

private:
    // The planning window: (2 * kHorizon + 1) rows and columns of steps
    // around the character, one 64-bit word per row, bit c for column c.
    static constexpr int kSide = 2 * kHorizon + 1;

    void chooseTarget(const TJogo& g, int32_t x0, int32_t y0);
    components::TDXInputStates steer(const TJogo& g);

    // The cells the character can be in, unhurt, after each tick of the
    // horizon: (kHorizon + 1) layers of kSide rows. Sized once, reused.
    std::vector<uint64_t> reach_;

    // The item walked to: its anchor, while such an item lies there.
    bool hasTarget_ = false;
    int32_t targetX_ = 0;
    int32_t targetY_ = 0;
    TCaixa targetCaixa_;
};

}  // namespace hb
