#include "hosts/headless/HeadlessRun.h"

#include <cstdio>

#include "front/Players.h"
#include "run/Runner.h"

namespace hb {

int runHeadless(Session& session) {
    run::HostParts host;
    host.showError = [](const char* text) { std::fprintf(stderr, "highway-borvale: %s\n", text); };
    // The pixels are set only for a screenshot: nothing else looks at them.
    host.paint = !session.options().screenshotPath.empty();
    // Records only with --records: tests never touch a player's table.
    front::Players players(session.options(), nullptr, false);
    players.attach(host);
    run::Runner runner(session, std::move(host));
    players.setRunner(&runner);
    runner.start();
    while (const auto due = runner.nextDue()) runner.advance(*due);

    std::string error;
    if (!runner.finish(error)) {
        std::fprintf(stderr, "highway-borvale: %s\n", error.c_str());
        return 1;
    }
    return 0;
}

}  // namespace hb
