// The program's entry: read the command line, create the form and run the
// game, in a window or headless.
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "assets/AssetStore.h"
#include "front/OnlineClient.h"
#include "front/Players.h"
#include "run/Arguments.h"
#include "run/CommandLine.h"
#include "run/Console.h"
#include "run/Message.h"
#include "run/Signals.h"
#include "run/Session.h"
#include "run/ShareLink.h"
#include "hosts/headless/HeadlessRun.h"
#include "run/Soak.h"
#include "hosts/sdl/SdlRun.h"

#ifndef HB_VERSION
#define HB_VERSION "0"
#endif

int main(int argc, char** argv) {
    hb::run::useStartingConsole();
    std::vector<std::string> args;
    hb::Options options;
    std::string error;
    if (!hb::run::programArguments(argc, argv, args, error) || !hb::parseCommandLine(args, options, error)) {
        hb::run::tell(error);
        return 2;
    }
    if (options.help) {
        std::fputs(hb::usageText().c_str(), stdout);
        return 0;
    }
    if (options.version) {
        std::printf("highway-borvale %s\n", HB_VERSION);
        return 0;
    }
    if (!options.exportDir.empty()) {
        if (!hb::assets::exportAssets(options.exportDir, error)) {
            hb::run::tell(error);
            return 1;
        }
        return 0;
    }
    if (options.scores) return hb::front::printScores(options);
    if (options.verify) return hb::front::verifyRecords(options);
    if (options.share) return hb::front::printShareLink(options);
    if (options.submit) return hb::front::submitRecord(options);
    if (!options.onlineUrl.empty()) return hb::front::printOnlineBoard(options);
    // Watching a record, a replay file or a shared link is playing its
    // replay in the window; a link's replay is read here, from the link.
    hb::SessionData data;
    if (options.watch) {
        if (!hb::front::watchedReplay(options, options.replayPath, data, error)) {
            hb::run::tell(error);
            return 1;
        }
    } else if (!options.watchFrom.empty() && hb::run::looksLikeShareLink(options.watchFrom)) {
        hb::run::SharedRun shared;
        hb::run::ShareFailure failure;
        if (!hb::run::readShareLink(options.watchFrom, shared, failure, error)) {
            hb::run::tell("--watch: " + error);
            return 1;
        }
        if (!shared.checked) hb::run::tell("--watch: this link carries no check (an older link): a changed letter in it would go unnoticed");
        data.replay = std::move(shared.replay);
    } else if (!options.watchFrom.empty()) {
        options.replayPath = options.watchFrom;
    }
    // A watched run is verified first: one that cannot end within the
    // budget is not played.
    if (hb::watching(options) && !hb::front::checkWatched(options, data, error)) {
        hb::run::tell(error);
        return 1;
    }
    // An output over one of the players' files would destroy it.
    if (!hb::front::checkOutputs(options, error)) {
        hb::run::tell(error);
        return 1;
    }
    hb::run::catchStopSignals();
    int status = 1;
    {
        hb::Session session;
        if (!session.prepare(options, std::move(data), error)) {
            hb::run::tell(error);
            return 1;
        }
        if (options.soakTicks) status = hb::runSoak(session);
        else status = options.headless ? hb::runHeadless(session) : hb::sdl::runWindowed(session);
    }
    // Stopped by a signal: the files are finished; now end as it would have.
    if (const int signal = hb::run::stopSignal()) hb::run::endBySignal(signal);
    return status;
}
