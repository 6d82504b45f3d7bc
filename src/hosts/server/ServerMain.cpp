// highway-borvale-server: the online table of verified runs. Serves the
// page and the API from one origin, and verifies every run it is sent with
// the game's own rules before it lists it.
#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "hosts/server/Api.h"
#include "hosts/server/HttpServer.h"
#include "hosts/server/ServerOptions.h"
#include "hosts/server/SqliteStore.h"
#include "hosts/server/Verifiers.h"
#include "online/Runs.h"
#include "run/Verify.h"

#ifndef HB_VERSION
// Stands in when the build defines no version. It must be a string literal, because --version
// joins it to the literals on either side.
#define HB_VERSION "0"
#endif

using namespace hb;

namespace {

// Keeps whole lines apart on std::cerr; logLine is also handed to the verifiers as their log.
std::mutex logMutex;

void logLine(const std::string& line) {
    std::lock_guard lock(logMutex);
    std::cerr << "highway-borvale-server: " << line << std::endl;
}

// --hide / --unhide: on the store, also while a server uses it.
int moderate(online::Store& store, const server::ServerOptions& options) {
    // Exactly one of hide and unhide must be set: the parser refuses both together and main calls
    // this with at least one. With neither, the line below would read an empty optional.
    const bool hide = options.hide.has_value();
    const std::string& id = hide ? *options.hide : *options.unhide;
    try {
        if (!store.setHidden(id, hide, options.reason)) {
            std::cerr << "highway-borvale-server: no run has the id " << id << "\n";
            return 1;
        }
    } catch (const std::exception& e) {
        std::cerr << "highway-borvale-server: " << e.what() << "\n";
        return 1;
    }
    std::cout << "run " << id << (hide ? " hidden: " + options.reason : std::string(" back on the boards")) << "\n";
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    server::ServerOptions options;
    std::string error;
    if (!server::parseServerOptions(args, options, error)) {
        std::cerr << "highway-borvale-server: " << error << "\n";
        return 2;
    }
    if (options.help) {
        std::cout << server::serverUsage();
        return 0;
    }
    if (options.version) {
        std::cout << "highway-borvale-server " HB_VERSION "\n";
        return 0;
    }
    // An empty --data is refused while parsing, so empty here means the option was not given.
    // --help and --version have ended by now and so need no data folder.
    if (options.dataDir.empty()) options.dataDir = server::defaultDataDir();
    if (options.dataDir.empty()) {
        std::cerr << "highway-borvale-server: no data folder: give --data DIR (neither XDG_DATA_HOME nor HOME is set)\n";
        return 2;
    }
    std::unique_ptr<server::SqliteStore> store = server::SqliteStore::open(options.dataDir, error);
    if (!store) {
        std::cerr << "highway-borvale-server: " << error << "\n";
        return 1;
    }
    // Ends before the assets are loaded or a port is taken, so a moderator's command can run
    // beside a server on the same data.
    if (options.hide || options.unhide) return moderate(*store, options);

    if (!run::loadSharedAssets(error)) {
        std::cerr << "highway-borvale-server: " << error << "\n";
        return 1;
    }
    const server::PageFiles page(options.pageDir);
    if (!page.available())
        logLine("no page folder at " + options.pageDir + ": serving the API alone (build the page: scripts/build-web.sh)");

    server::Verifiers::Settings verifying;
    // hardware_concurrency may answer 0 when it can't tell, hence the floor of 1. An explicit 0
    // stays 0, while the option's default of -1 takes the per-core count.
    verifying.threads = options.verifiers >= 0 ? options.verifiers
                                               : static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    verifying.cpuSeconds = options.verifySeconds;
    // 0 means not given and leaves the default that Settings came with.
    if (options.budget > 0) verifying.budget = options.budget;
    verifying.log = logLine;
    server::Verifiers verifiers(*store, verifying);

    server::RateLimiter limiter(options.submitRate, options.submitBurst);
    server::Api::Settings apiSettings;
    apiSettings.trustedProxies = options.trustedProxies;
    apiSettings.version = HB_VERSION;
    // Holds a reference to verifiers, which is declared before api and so outlives it.
    apiSettings.added = [&verifiers] { verifiers.wake(); };
    server::Api api(*store, page, limiter, apiSettings);

    server::HttpLimits limits;
    limits.bodyBytes = online::kMaxReplayBytes;
    limits.readTimeoutSeconds = options.readTimeoutSeconds;
    limits.maxConnections = options.maxConnections;
    server::HttpServer http(api, limits, options.threads);
    // Listening comes before the verifiers start, so a port that can't be had ends the program
    // with none of them started.
    if (!http.listen(options.listenAddress, options.listenPort, error)) {
        std::cerr << "highway-borvale-server: " << error << "\n";
        return 1;
    }
    const std::string host =
        options.listenAddress.find(':') != std::string::npos ? "[" + options.listenAddress + "]" : options.listenAddress;
    // Asks http for its port, since the option may be 0. std::endl flushes, so a program reading
    // this through a pipe gets the line at once.
    std::cout << "highway-borvale-server: listening on http://" << host << ":" << http.port() << "/ (data "
              << store->path() << ", " << verifying.threads << " verifiers)" << std::endl;
    verifiers.start();
    http.run();
    verifiers.stop();
    logLine("stopped");
    return 0;
}
