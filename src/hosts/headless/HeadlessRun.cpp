#include "hosts/headless/HeadlessRun.h"

#include "front/Assembly.h"
#include "run/Message.h"

namespace hb {

int runHeadless(Session& session) {
    run::HeadlessHost host;
    // Records only with --records: tests never touch a player's table.
    front::Assembly game(session, host, front::HostKind::Headless);
    game.start();
    std::string error;
    if (!game.play(error)) {
        hb::run::tell(error);
        return 1;
    }
    // The run's own files are whole; a game it could not keep in the
    // records (said when it ended) is a failure all the same.
    if (game.players().recordNotKept()) {
        hb::run::tell("the run ended, but a game of it is not in the records table (see above)");
        return 1;
    }
    return 0;
}

}  // namespace hb
