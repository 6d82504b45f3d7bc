#include "hosts/headless/HeadlessRun.h"

#include <cstdio>

#include "front/Players.h"
#include "run/Message.h"
#include "run/Play.h"

namespace hb {

int runHeadless(Session& session) {
    run::HeadlessHost host;
    run::RunSetup setup;
    // The pixels are set only for a screenshot: nothing else looks at them.
    setup.paint = !session.options().screenshotPath.empty();
    // Records only with --records: tests never touch a player's table.
    front::Players players(session.options(), nullptr, false);
    players.attach(setup);
    run::Runner runner(session, host, std::move(setup));
    players.setRunner(&runner);
    runner.start();
    run::play(runner);

    std::string error;
    if (!runner.finish(error)) {
        hb::run::tell(error);
        return 1;
    }
    // The run's own files are whole; a game it could not keep in the
    // records (said when it ended) is a failure all the same.
    if (players.recordNotKept()) {
        hb::run::tell("the run ended, but a game of it is not in the records table (see above)");
        return 1;
    }
    return 0;
}

}  // namespace hb
