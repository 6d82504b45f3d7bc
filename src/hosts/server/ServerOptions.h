// The server's command line: where it listens, what it serves and keeps,
// its limits, and the moderator's --hide / --unhide, which act on the
// store and end.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace hb::server {

struct ServerOptions {
    std::string listenAddress = "127.0.0.1";
    uint16_t listenPort = 8080;  // 0: any free port (the one taken is printed)
    std::string pageDir = "build/web";  // the page's files (a folder that is not there: the API alone)
    std::string dataDir;         // empty: $XDG_DATA_HOME/highway-borvale-server
    int verifiers = -1;          // -1: one per core; 0: this server only takes runs in
    int threads = 2;             // the HTTP front's threads
    double verifySeconds = 60;   // the CPU time one run's verification may take
    uint64_t budget = 0;         // the timer intervals it may take; 0: the verification's own default
    int readTimeoutSeconds = 10; // a request must arrive whole within this
    int maxConnections = 512;
    double submitRate = 6;       // submissions a minute an address earns back
    int submitBurst = 12;        // submissions an address may send at once
    std::vector<std::string> trustedProxies;  // X-Forwarded-For is believed from these alone

    // The moderator's: act on the store and end.
    std::optional<std::string> hide, unhide;
    std::string reason;

    bool help = false;
    bool version = false;
};

// Reads the arguments (without the program's name); false with a message
// naming the argument that is wrong.
bool parseServerOptions(const std::vector<std::string>& args, ServerOptions& out, std::string& error);

// The help text (--help).
std::string serverUsage();

// The data folder when none is given: $XDG_DATA_HOME/highway-borvale-server,
// or ~/.local/share/highway-borvale-server; empty when neither is set.
std::string defaultDataDir();

}  // namespace hb::server
