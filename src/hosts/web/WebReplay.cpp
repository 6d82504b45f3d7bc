#include "hosts/web/WebReplay.h"

#include <cstring>
#include <utility>

#include "run/Play.h"
#include "run/Replay.h"
#include "run/Session.h"

namespace hb::web {

bool runReplayTrace(std::string_view text, bool cheatFile, components::IPresenter* lastFrame, std::string& trace,
                    std::string& error) {
    SessionData data;
    data.replay.emplace();
    if (!replay::parse(text, "replay", *data.replay, error)) return false;
    data.traceInMemory = true;
    Options options;
    options.headless = true;
    Session session;
    if (!session.prepare(options, std::move(data), error)) return false;
    run::HeadlessHost host;
    run::RunSetup setup;
    // The pixels are set only when the last frame is shown.
    setup.paint = lastFrame != nullptr;
    setup.fileSearch = [cheatFile](const char* name) { return cheatFile && std::strcmp(name, "Cheat.dat") == 0; };
    run::Runner runner(session, host, std::move(setup));
    runner.start();
    run::play(runner);
    if (!runner.finish(error)) return false;
    trace = session.trace().text();
    if (lastFrame != nullptr) lastFrame->present(runner.view().frame());
    return true;
}

namespace {

// Hears the games of a run: the last that ended.
class Games : public run::Listener {
public:
    void happened(const run::Happening& h) override {
        if (h.event != GameEvent::GameEnded) return;
        last = h;
        ended = true;
    }
    run::Happening last;
    bool ended = false;
};

}  // namespace

bool replayOutcome(const replay::Replay& replay, bool cheatFile, ReplayOutcome& out, std::string& error) {
    SessionData data;
    data.replay = replay;
    Options options;
    options.headless = true;
    Session session;
    if (!session.prepare(options, std::move(data), error)) return false;
    run::HeadlessHost host;
    run::RunSetup setup;
    setup.paint = false;
    setup.fileSearch = [cheatFile](const char* name) { return cheatFile && std::strcmp(name, "Cheat.dat") == 0; };
    Games games;
    run::Runner runner(session, host, std::move(setup));
    runner.listen(&games);
    runner.start();
    run::play(runner);
    if (!runner.finish(error)) return false;
    const run::View& view = runner.view();
    out.gameEnded = games.ended;
    out.score = games.ended ? games.last.score : view.score();
    out.phase = games.ended ? games.last.phase : view.phase();
    out.cheatLife = games.ended && games.last.cheatUsed;
    out.ticks = view.ticks();
    return true;
}

}  // namespace hb::web
