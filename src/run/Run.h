// One run of a session, as the floors above the run build it: the runner
// and the form stay inside (private to the run floor), and what is handed
// out is the Control (the actions in), the View (what to show out) and
// what the players' layer steers (a watched replay's speed, a card that
// holds the run, the replays it keeps).
//
//     run::Run run(session, host, setup);
//     run.listen(&records);
//     run.setLayer(&players);
//     run.start(focused);
//     run.play(error);          // or, where the host's own loop calls, run.step()
//
// front/Assembly.h builds one with the players' layer for every host.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>

#include "components/Surface.h"
#include "run/Control.h"
#include "run/Host.h"
#include "run/Layer.h"
#include "run/Listener.h"
#include "run/RunSetup.h"
#include "run/Session.h"
#include "run/View.h"

namespace hb::run {

class Runner;

class Run {
public:
    Run(Session& session, Host& host, RunSetup setup = {});
    Run(const Run&) = delete;
    Run& operator=(const Run&) = delete;
    ~Run();

    // Before start: who hears the run, and the players' layer.
    void listen(Listener* listener);
    void setLayer(Layer* layer);
    // Creates the form and runs its creation handler. `focused`: whether
    // the application is the active one as it starts.
    void start(bool focused = true);

    // The loop to the run's end; then the session's files are finished
    // (false with a message), and a watched replay's end stays up while the
    // layer holds it.
    bool play(std::string& error);
    // One turn of the loop (the host's events, the ticks due, the frame),
    // for a host whose own loop calls.
    void step();
    // Finishes the session's files (the screenshot, the trace, the
    // recording), for a run driven by step; false with a message.
    bool finish(std::string& error);

    Control& control();
    const View& view() const;
    Session& session();

    // --- What the players' layer steers ---------------------------------------
    // A watched replay: its speed (1, 4, 16...) and its hold.
    void setPlaybackRate(int rate);
    void holdPlayback(bool held);
    // Holds the run under a card of the layer's own (see Runner::holdForCard).
    void holdForCard(bool held);
    // The game started last, as a replay of its own (what a record keeps),
    // and the whole session recorded so far.
    std::string gameReplay() const;
    std::string recordedReplay() const;

private:
    friend Runner& runnerOf(Run& run);
    std::unique_ptr<Runner> runner_;
};

// Runs a session headless from start to end, heard by `listeners`, and
// finishes its files; then `atEnd`, when given, sees how the run ended
// (its last frame, score, ticks). False with a message. (The page's
// replays, --verify's checks, the tests.)
bool playHeadless(Session& session, RunSetup setup, std::initializer_list<Listener*> listeners, std::string& error,
                  const std::function<void(const View&)>& atEnd = {});

}  // namespace hb::run
