// The one loop that runs a session, for every host: run::play to the end
// (the window, the headless run, --verify, the soak, the page's replays,
// the tests), or run::step, one turn of it, for a host whose own loop
// calls (the browser's animation frames).
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>

#include "run/Host.h"
#include "run/Runner.h"
#include "run/Session.h"
#include "run/View.h"

namespace hb::run {

// One turn: the host's events, the intervals due by its clock, the frame.
void step(Runner& runner);
// Turns and waits until the run ends (a replay's end, Esc, a closed window).
void play(Runner& runner);

// A host without a window, a sound device or a player: its clock jumps
// straight to the next interval due, so the intervals come back to back.
class HeadlessHost : public Host {
public:
    uint64_t nowMicros() override { return now_; }
    void wait(std::optional<uint64_t> dueMicros) override {
        if (dueMicros) now_ = *dueMicros;
    }

private:
    uint64_t now_ = 0;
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

// Runs a session headless from start to end, heard by `listeners`, and
// finishes its files; then `atEnd`, when given, sees how the run ended
// (its last frame, score, ticks). False with a message.
bool playHeadless(Session& session, RunSetup setup, std::initializer_list<Listener*> listeners, std::string& error,
                  const std::function<void(const View&)>& atEnd = {});

}  // namespace hb::run
