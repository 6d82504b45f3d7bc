#include "run/Play.h"

#include "run/Message.h"
#include "run/Run.h"
#include "run/Signals.h"

namespace hb::run {

void Host::showError(const char* text) { tell(text); }

namespace {

// Shows what is new: the run's frame, with what its layer draws over it.
void present(Runner& runner) {
    Host& host = runner.host();
    if (host.presents()) {
        const components::TDirectDrawSurface* frame = nullptr;
        if (Layer* layer = runner.layer()) frame = layer->frameToShow(runner.view(), host.nowMicros());
        else if (runner.frameWaiting()) frame = &runner.lastFrame();
        if (frame != nullptr) host.present(*frame);
    }
    runner.takeFrame();
}

// What the host hands over while a run's end is held: any action, or a
// closed window, lets it go.
class EndRelease : public Control {
public:
    void press(Action) override { released = true; }
    void pressOther() override { released = true; }
    void focus(bool) override {}
    void close() override { released = true; }
    std::optional<uint64_t> due() const override { return std::nullopt; }
    bool ended() const override { return released; }
    bool released = false;
};

}  // namespace

void step(Runner& runner) {
    Host& host = runner.host();
    host.handleEvents(runner);
    if (runner.ended()) return;
    runner.advance(host.nowMicros());
    present(runner);
}

void play(Runner& runner) {
    while (!runner.ended()) {
        step(runner);
        if (runner.ended()) break;
        const std::optional<uint64_t> due = runner.nextDue();
        // Only a player (or a replay held, or a run held under a card) can
        // make a run go on that has nothing due; a run of a script alone
        // has then ended.
        if (!due && !runner.live() && !runner.playbackHeld() && !runner.heldForCard()) break;
        runner.host().wait(due);
    }
}

void holdEnd(Runner& runner) {
    Layer* layer = runner.layer();
    Host& host = runner.host();
    if (layer == nullptr || !host.presents()) return;
    EndRelease release;
    while (layer->holdsEnd() && stopSignal() == 0) {
        if (const components::TDirectDrawSurface* frame = layer->frameToShow(runner.view(), host.nowMicros())) host.present(*frame);
        host.handleEvents(release);
        if (release.released) return;
        host.wait(std::nullopt);
    }
}

bool playHeadless(Session& session, RunSetup setup, std::initializer_list<Listener*> listeners, std::string& error,
                  const std::function<void(const View&)>& atEnd) {
    HeadlessHost host;
    Run run(session, host, std::move(setup));
    for (Listener* l : listeners) run.listen(l);
    run.start();
    if (!run.play(error)) return false;
    if (atEnd) atEnd(run.view());
    return true;
}

}  // namespace hb::run
