// What a host hands a run, and all it may: the player's actions, the focus,
// a closed window; and what it asks of it between turns of the loop. A host
// gets a Control and a View (run/View.h) from the run assembly
// (front/Assembly.h) and never sees the runner or the form.
//
// The loop, for a host whose own loop calls (the browser's frames):
//
//     host.handleEvents(control);   // keys become actions: control.press(a)
//     assembly.step();              // the ticks due, the frame presented
//
// or, for a host that can wait, assembly.play() to the end.
#pragma once

#include <cstdint>
#include <optional>

#include "run/Action.h"

namespace hb::run {

class Control {
public:
    virtual ~Control() = default;
    // A key, button or touch that does `action` went down. The players'
    // layer hears it first (Mute, Help, a watched replay's speed and hold);
    // what it does not take and the game answers (Pause, Quit, Cheat) goes
    // to the game's key handler. The held actions (walking, Start) are read
    // as held once a tick, from the host's LiveInput; their presses come
    // here too.
    virtual void press(Action action) = 0;
    // A key or button that no action is bound to: it ends a demo (the
    // attract mode), and the game does not hear it.
    virtual void pressOther() = 0;
    // The application gained or lost the foreground.
    virtual void focus(bool on) = 0;
    // The window was closed: the run stops after the current tick.
    virtual void close() = 0;
    // When the next tick is due on the host's clock; nothing while none can
    // come (paused, without the focus, ended).
    virtual std::optional<uint64_t> due() const = 0;
    virtual bool ended() const = 0;
};

}  // namespace hb::run
