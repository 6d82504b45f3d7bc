// The program's command line. Without arguments the program is the game;
// the options only add to it (headless runs, replays, traces, screenshots,
// recordings, and the pictures and sounds as files).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace hb {

struct Options {
    bool headless = false;
    std::optional<uint32_t> seed;
    std::string replayPath;
    std::optional<uint64_t> intervals;
    std::string tracePath;
    std::string screenshotPath;
    std::string recordPath;
    std::string assetsDir;
    std::string exportDir;
    bool autopilot = false;            // the game plays itself
    std::optional<uint64_t> soakTicks;  // headless: play this many ticks with random input, checking invariants
    bool noSound = false;              // never open a sound device
    int scale = 1;                     // window size as a multiple of 800 x 600
    bool fullscreen = false;
    bool help = false;
    bool version = false;
    // The players' layer.
    std::string recordsDir;            // where the records live ("": the default, or none)
    bool noRecords = false;
    bool scores = false;               // print the records and exit
    bool verify = false;               // replay every record and check it
    size_t watch = 0;                  // watch record N (from 1) in the window
    std::string watchFrom;             // or the replay of a file, or of a shared link ("...#watch=...")
    size_t share = 0;                  // print the link that shares record N (from 1)
    std::string pageUrl;               // the page's address, for --share
    int speed = 100;                   // percent of the game's speed
    std::optional<uint64_t> budget;    // --verify, --watch: the most timer intervals one verification takes
    bool classic = false;              // the game alone, without the players' layer
    // The online table.
    size_t submit = 0;                 // send record N (from 1) to the table's server
    std::string serverUrl;             // the server --submit sends to
    std::string nickname;              // the name the run stands under ("": the server's default)
    std::string onlineUrl;             // print the board of all time of the server at this address
};

// Every option the command line takes (-h is --help).
inline constexpr std::string_view kOptionNames[] = {
    "--headless", "--help",     "--version",  "--seed",     "--intervals", "--autopilot",     "--no-sound", "--fullscreen",
    "--soak",     "--scale",    "--replay",   "--trace",    "--screenshot", "--record",       "--assets",   "--export-assets",
    "--records",  "--no-records", "--scores", "--verify",  "--watch",     "--speed",         "--classic",
    "--share",    "--page",     "--budget",   "--submit",   "--server",    "--name",          "--online"};

// Whether the run plays a replay to watch: a record's, a file's or a link's.
inline bool watching(const Options& o) { return o.watch > 0 || !o.watchFrom.empty(); }

// False with a message on a bad argument.
bool parseCommandLine(const std::vector<std::string>& args, Options& out, std::string& error);
std::string usageText();

}  // namespace hb
