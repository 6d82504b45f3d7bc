// The few things a run asks of the host it runs in: its clock, its events,
// showing a frame, waiting, and what it brings to the game (sound, the
// player's devices, an error box). Every host implements this one small
// interface (the window, the browser page, the headless run), and one loop
// (the run assembly's play, or step for a host whose own loop calls)
// drives them all:
//
//     while (!control.ended()) {
//         host.handleEvents(control);           // actions, focus, a closed window
//         ...the ticks that are due run...      // on host.nowMicros()
//         host.present(frame);                  // the frame, when it is new
//         host.wait(control.due());             // until the next one is due
//     }
//
// A host sees the run only through the Control it is handed and the View
// its assembly gives; never the runner or the form.
#pragma once

#include <cstdint>
#include <optional>

#include "components/Input.h"
#include "components/Sound.h"
#include "components/Surface.h"
#include "run/Control.h"

namespace hb::run {

// A player's devices (keyboard, pads, touch) as a host reads them: the held
// actions (walking, Start) as the game's input states.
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
    // Hands the run what happened since the last call: the actions of keys,
    // buttons and touches (control.press), focus changes (control.focus), a
    // closed window (control.close).
    virtual void handleEvents(Control& control) { (void)control; }
    // Shows a frame: the run's, with what the players' layer draws over it.
    // Called only when there is something new to show.
    virtual void present(const components::TDirectDrawSurface& frame) { (void)frame; }
    // Whether the host shows frames at all (a headless run does not: no
    // overlay is composed for it).
    virtual bool presents() const { return true; }
    // Waits towards `dueMicros` on the host's clock, or until an event comes
    // (which the next handleEvents hands over); with nothing due (paused,
    // without the focus), until an event comes.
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

// A host without a window, a sound device or a player: its clock jumps
// straight to the next interval due, so the intervals come back to back.
class HeadlessHost : public Host {
public:
    uint64_t nowMicros() override { return now_; }
    bool presents() const override { return false; }
    void wait(std::optional<uint64_t> dueMicros) override {
        if (dueMicros) now_ = *dueMicros;
    }

private:
    uint64_t now_ = 0;
};

}  // namespace hb::run
