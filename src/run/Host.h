// The few things a run asks of the host it runs in: its clock, its events,
// showing a frame, waiting, and what it brings to the game (sound, the
// player's devices, an error box). Every host implements this one small
// interface (the window, the browser page, the headless run), and one loop
// (run::play, run/Play.h) drives them all:
//
//     while (!runner.ended()) {
//         host.handleEvents(runner);            // keys, focus, quit
//         runner.advance(host.nowMicros());     // the ticks that are due
//         host.present(runner.view());          // the frame, when it is new
//         host.wait(runner.nextDue());          // until the next one is due
//     }
#pragma once

#include <cstdint>
#include <optional>

#include "components/Input.h"
#include "components/Sound.h"

namespace hb::run {

class Runner;
class View;

// A player's devices (keyboard, pads, touch) as a host reads them.
class LiveInput {
public:
    virtual ~LiveInput() = default;
    // The states the devices show now; read once before every tick.
    virtual components::TDXInputStates snapshot() = 0;
};

class Host {
public:
    virtual ~Host() = default;

    // --- The loop --------------------------------------------------------------
    // The host's clock, in microseconds; it never goes back.
    virtual uint64_t nowMicros() = 0;
    // Hands the runner what happened since the last call: key-downs
    // (runner.keyDown), focus changes (runner.setFocus), a closed window
    // (runner.quit).
    virtual void handleEvents(Runner& runner) { (void)runner; }
    // Called after every advance: shows the run's frame when it is new
    // (view.frameIsNew()), or when what the host draws over it changed.
    virtual void present(const View& view) { (void)view; }
    // Waits towards `dueMicros` on the host's clock, or for an event; with
    // nothing due (paused, without the focus), until an event comes.
    virtual void wait(std::optional<uint64_t> dueMicros) = 0;

    // --- What it brings to the game ----------------------------------------------
    // The sound device the game opens; null: silent.
    virtual components::IAudioDevice* audio() { return nullptr; }
    // The player's devices; null when nobody plays live.
    virtual LiveInput* live() { return nullptr; }
    // The error box of a failed start-up step (the sound device); standard
    // error unless the host has better.
    virtual void showError(const char* text);
};

}  // namespace hb::run
