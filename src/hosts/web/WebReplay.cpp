#include "hosts/web/WebReplay.h"

#include <cstring>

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

}  // namespace hb::web
