// The players' layer as a run sees it: what it takes of the player's
// actions before the game, what it draws over the game's frame, and
// whether it keeps the run's last frame up once the run has ended. The run
// assembly (front/Assembly.h) sets it; it never changes the game.
#pragma once

#include <cstdint>

#include "components/Surface.h"
#include "run/Action.h"
#include "run/Listener.h"

namespace hb::run {

class View;

// It is a listener too: the run it is set on tells it what the game
// reported.
class Layer : public Listener {
public:
    // An action, before the game hears it, at `nowMicros` on the host's
    // clock; true when the layer took it (and the game does not hear it).
    virtual bool press(Action action, uint64_t nowMicros) = 0;
    // The frame to show now: the game's frame with what the layer draws over
    // it; null when neither changed since the last frame it gave.
    virtual const components::TDirectDrawSurface* frameToShow(const View& view, uint64_t nowMicros) = 0;
    // After the run ended, its last frame stays up (with what the layer
    // draws over it) until a press or a closed window: a watched replay's
    // end.
    virtual bool holdsEnd() const { return false; }
};

}  // namespace hb::run
