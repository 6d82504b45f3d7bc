/*
 * Plays a replay given as text and hands back the trace it makes. The text is parsed into the
 * session's data, the session is prepared with that data, and the loop then runs with a callback
 * that shows the closing frame. A stage that fails ends the call with false and leaves the
 * caller's trace as it was.
 */
#include "hosts/web/WebReplay.h"

#include <cstring>
#include <functional>
#include <initializer_list>
#include <utility>

#include "run/Run.h"
#include "run/Replay.h"
#include "run/Session.h"

namespace hb::web {

namespace {

// The page's replays run headless and in memory, with the page's answer
// about a Cheat.dat beside it; the pixels are set only when `paint`.
bool playInPage(Session& session, SessionData data, bool cheatFile, bool paint, std::initializer_list<run::Listener*> listeners,
                const std::function<void(const run::View&)>& atEnd, std::string& error) {
    Options options;
    options.headless = true;
    if (!session.prepare(options, std::move(data), error)) return false;
    run::RunSetup setup;
    setup.paint = paint;
    setup.fileSearch = [cheatFile](const char* name) { return cheatFile && std::strcmp(name, "Cheat.dat") == 0; };
    return run::playHeadless(session, std::move(setup), listeners, error, atEnd);
}

}  // namespace

bool runReplayTrace(std::string_view text, bool cheatFile, components::IPresenter* lastFrame, std::string& trace,
                    std::string& error) {
    SessionData data;
    // The parse writes through *data.replay, so the optional has to hold a value first.
    data.replay.emplace();
    if (!replay::parse(text, "replay", *data.replay, error)) return false;
    data.traceInMemory = true;
    Session session;
    const auto showLast = [lastFrame](const run::View& view) {
        if (lastFrame != nullptr) lastFrame->present(view.frame());
    };
    // Painting is asked for only when there is a presenter to take the frame.
    if (!playInPage(session, std::move(data), cheatFile, lastFrame != nullptr, {}, showLast, error)) return false;
    trace = session.trace().text();
    return true;
}

}  // namespace hb::web
