/*
 * Turns the command line into a ServerOptions and says in one message what is wrong with it.
 * parseServerOptions walks the arguments once: numeric options are looked up in two tables that
 * hold their bounds, their target field and their refusal text, and the others are handled by
 * name. Rules that tie options together are checked after the walk, so the order of arguments
 * doesn't matter. On failure the options may be partly filled and are not to be used. The default
 * data folder is left to the caller, which asks for it when none was given.
 */
#include "hosts/server/ServerOptions.h"

#include <arpa/inet.h>

#include <charconv>
#include <cstdlib>
#include <limits>

namespace hb::server {

namespace {

// The whole text must be the number: from_chars skips no spaces and takes no plus sign, and the
// test on end refuses "12x". A value too large for long long comes back as an error code. out can
// already hold a number that is then refused for its bounds.
bool integer(const std::string& text, long long lo, long long hi, long long& out) {
    if (text.empty()) return false;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    return ec == std::errc() && end == text.data() + text.size() && out >= lo && out <= hi;
}

// Follows the same rules as integer. "nan" parses but fails both comparisons, and "inf" fails the
// upper bound.
bool number(const std::string& text, double lo, double hi, double& out) {
    if (text.empty()) return false;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    return ec == std::errc() && end == text.data() + text.size() && out >= lo && out <= hi;
}

bool ipAddress(const std::string& text) {
    unsigned char buf[16];
    return inet_pton(AF_INET, text.c_str(), buf) == 1 || inet_pton(AF_INET6, text.c_str(), buf) == 1;
}

// "ADDR:PORT", "[V6]:PORT".
bool listenAt(const std::string& text, std::string& address, uint16_t& port) {
    // The last colon is the one before the port, as an IPv6 address has its own: "[::1]:8080"
    // splits into "[::1]" and "8080". Brackets are taken off if present but not required.
    const size_t colon = text.rfind(':');
    if (colon == std::string::npos) return false;
    std::string host = text.substr(0, colon);
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
    long long p = 0;
    // Both parts are checked before either output is written, so a refused text leaves the
    // caller's address and port as they were.
    if (!ipAddress(host) || !integer(text.substr(colon + 1), 0, 65535, p)) return false;
    address = host;
    port = static_cast<uint16_t>(p);
    return true;
}

// The options that take a number within bounds, and what a refusal says.
struct WholeOption {
    const char* name;
    int ServerOptions::*field;
    long long lo, hi;
    const char* what;
};
// A new whole-number option needs a row here, its field and a line in the usage text; the parser
// itself stays the same.
constexpr WholeOption kWholeOptions[] = {
    {"--verifiers", &ServerOptions::verifiers, 0, 1024, "not a number of verifiers from 0 to 1024"},
    {"--threads", &ServerOptions::threads, 1, 256, "not a number of threads from 1 to 256"},
    {"--read-timeout", &ServerOptions::readTimeoutSeconds, 1, 3600, "not a number of seconds from 1 to 3600"},
    {"--max-connections", &ServerOptions::maxConnections, 1, 100000, "not a number of connections from 1 to 100000"},
    {"--submit-burst", &ServerOptions::submitBurst, 1, 1000000, "not a number of submissions from 1 to 1000000"},
};
struct RealOption {
    const char* name;
    double ServerOptions::*field;
    double lo, hi;
    const char* what;
};
constexpr RealOption kRealOptions[] = {
    {"--verify-seconds", &ServerOptions::verifySeconds, 0.01, 86400, "not a number of seconds from 0.01 to 86400"},
    {"--submit-rate", &ServerOptions::submitRate, 0.01, 1e6, "not a number of submissions a minute from 0.01 to 1000000"},
};

// N is deduced from the array, so one search serves both tables whatever their length. Null means
// the name isn't in this table and the parser goes on to its next case.
template <class Option, size_t N>
const Option* optionNamed(const Option (&options)[N], const std::string& name) {
    for (const Option& o : options)
        if (name == o.name) return &o;
    return nullptr;
}

}  // namespace

bool parseServerOptions(const std::vector<std::string>& args, ServerOptions& out, std::string& error) {
    // Starts from the defaults, so nothing set in the caller's object before the call survives,
    // the trusted proxies included.
    out = ServerOptions{};
    bool reasonGiven = false;
    for (size_t i = 0; i < args.size(); ++i) {
        // Refers to the option's own element, so it still names the option in a message after
        // value() has moved i on.
        const std::string& a = args[i];
        // Moves i onto the value, which the loop's ++i then steps past. Whatever comes next is
        // taken, even if it looks like an option: "--page --help" sets the folder to "--help".
        auto value = [&](std::string& v) {
            if (i + 1 >= args.size()) {
                error = a + " needs a value";
                return false;
            }
            v = args[++i];
            return true;
        };
        // Always returns false, so that a case can set the message and leave in one statement.
        auto bad = [&](const std::string& v, const char* what) {
            error = a + " " + v + ": " + what;
            return false;
        };
        std::string v;
        long long n = 0;
        if (const WholeOption* o = optionNamed(kWholeOptions, a)) {
            if (!value(v)) return false;
            if (!integer(v, o->lo, o->hi, n)) return bad(v, o->what);
            out.*(o->field) = static_cast<int>(n);
        } else if (const RealOption* o = optionNamed(kRealOptions, a)) {
            if (!value(v)) return false;
            if (!number(v, o->lo, o->hi, out.*(o->field))) return bad(v, o->what);
        } else if (a == "--help" || a == "-h") {
            // Just sets a flag; the remaining arguments are still checked, so "--help --bogus" is
            // an error and not the help text.
            out.help = true;
        } else if (a == "--version") {
            out.version = true;
        } else if (a == "--listen") {
            if (!value(v)) return false;
            if (!listenAt(v, out.listenAddress, out.listenPort))
                return bad(v, "not ADDRESS:PORT (an IP address and a port from 0 to 65535)");
        } else if (a == "--page") {
            if (!value(out.pageDir)) return false;
        } else if (a == "--data") {
            if (!value(out.dataDir)) return false;
            if (out.dataDir.empty()) return bad(v, "needs a folder, not an empty name");
        } else if (a == "--budget") {
            if (!value(v)) return false;
            // Starts at 1 because 0 in the field means that no budget was given.
            if (!integer(v, 1, std::numeric_limits<long long>::max(), n))
                return bad(v, "not a number of timer intervals, 1 or more");
            out.budget = static_cast<uint64_t>(n);
        } else if (a == "--trusted-proxy") {
            if (!value(v)) return false;
            if (!ipAddress(v)) return bad(v, "not an IP address");
            out.trustedProxies.push_back(v);
        } else if (a == "--hide") {
            if (!value(v)) return false;
            out.hide = v;
        } else if (a == "--unhide") {
            if (!value(v)) return false;
            out.unhide = v;
        } else if (a == "--reason") {
            if (!value(out.reason)) return false;
            reasonGiven = true;
        } else {
            error = "unknown argument " + a + " (see --help)";
            return false;
        }
    }
    // These checks wait for the end of the walk, as --reason may stand before or after --hide.
    if (out.hide && out.unhide) {
        error = "--hide and --unhide go one at a time";
        return false;
    }
    if (out.hide && (!reasonGiven || out.reason.empty())) {
        error = "--hide needs --reason TEXT: why the run is taken off the boards";
        return false;
    }
    // reasonGiven tells an empty --reason from an absent one, so --reason "" on its own is refused
    // as well.
    if (reasonGiven && !out.hide && !out.unhide) {
        error = "--reason goes with --hide or --unhide";
        return false;
    }
    return true;
}

std::string defaultDataDir() {
    const char* xdg = std::getenv("XDG_DATA_HOME");
    // A relative XDG_DATA_HOME is passed over: with "data" there and HOME=/home/u the result is
    // /home/u/.local/share/highway-borvale-server.
    if (xdg && *xdg == '/') return std::string(xdg) + "/highway-borvale-server";
    const char* home = std::getenv("HOME");
    if (home && *home) return std::string(home) + "/.local/share/highway-borvale-server";
    return {};
}

// The defaults and bounds in this text are typed by hand; a change to ServerOptions or the tables
// above must be repeated here.
std::string serverUsage() {
    return "Usage: highway-borvale-server [OPTIONS]\n"
           "The online table of verified runs: serves the page and its API (/api/v1), and\n"
           "verifies every run sent to it by playing its replay before it lists it.\n"
           "\n"
           "  --listen ADDR:PORT     where to listen (default 127.0.0.1:8080; port 0: any free\n"
           "                         port, printed as the server starts)\n"
           "  --page DIR             the page's files (default build/web)\n"
           "  --data DIR             the store's folder (default $XDG_DATA_HOME/highway-borvale-server)\n"
           "  --verifiers N          threads that verify runs (default one per core; 0: only take\n"
           "                         runs in, for another server on the same data to verify)\n"
           "  --threads N            threads that answer requests (default 2)\n"
           "  --verify-seconds S     CPU time one run may take to verify (default 60)\n"
           "  --budget INTERVALS   timer intervals one run may take (default 24 hours' worth)\n"
           "  --read-timeout S       a request must arrive whole within S seconds (default 10)\n"
           "  --max-connections N    connections open at once (default 512)\n"
           "  --submit-rate N        submissions a minute an address earns back (default 6)\n"
           "  --submit-burst N       submissions an address may send at once (default 12)\n"
           "  --trusted-proxy ADDR   believe X-Forwarded-For from this address (repeatable)\n"
           "  --hide ID --reason TEXT   take a run off the boards, and end\n"
           "  --unhide ID            put it back, and end (also while a server runs)\n"
           "  --help, --version\n";
}

}  // namespace hb::server
