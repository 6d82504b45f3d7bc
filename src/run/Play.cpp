#include "run/Play.h"

#include "run/Message.h"

namespace hb::run {

void Host::showError(const char* text) { tell(text); }

void step(Runner& runner) {
    Host& host = runner.host();
    host.handleEvents(runner);
    if (runner.ended()) return;
    runner.advance(host.nowMicros());
    host.present(runner.view());
    runner.takeFrame();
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

bool playHeadless(Session& session, RunSetup setup, std::initializer_list<Listener*> listeners, std::string& error,
                  const std::function<void(const View&)>& atEnd) {
    HeadlessHost host;
    Runner runner(session, host, std::move(setup));
    for (Listener* l : listeners) runner.listen(l);
    runner.start();
    play(runner);
    if (!runner.finish(error)) return false;
    if (atEnd) atEnd(runner.view());
    return true;
}

}  // namespace hb::run
