// Fuzzes the command line: the input is cut at its NUL bytes into
// arguments. Every command line is either taken or refused with a reason,
// the same way every time; what is taken keeps the rules the parser
// promises: no option twice, no value that looks like an option, and no
// option where it cannot apply.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "run/CommandLine.h"

namespace {

// Aborting makes the fuzzer report the input as a crash and keep it. Since this never returns, the
// checks below need no way out of their own after a failure.
[[noreturn]] void broken(const char* what, const std::string& detail) {
    std::fprintf(stderr, "fuzz_cmdline: %s: %s\n", what, detail.c_str());
    std::abort();
}

// Compares whole arguments as they were given, so a value equal to the name would match too, and
// -h is not matched by --help.
bool has(const std::vector<std::string>& args, const char* name) {
    for (const std::string& a : args)
        if (a == name) return true;
    return false;
}

// Compares field by field, so an option added to hb::Options must be added here as well, or a
// difference in it goes unnoticed by the checks that use this.
bool sameOptions(const hb::Options& a, const hb::Options& b) {
    return a.headless == b.headless && a.seed == b.seed && a.replayPath == b.replayPath && a.intervals == b.intervals &&
           a.tracePath == b.tracePath && a.screenshotPath == b.screenshotPath && a.recordPath == b.recordPath &&
           a.assetsDir == b.assetsDir && a.exportDir == b.exportDir && a.autopilot == b.autopilot && a.soakTicks == b.soakTicks &&
           a.noSound == b.noSound && a.scale == b.scale && a.fullscreen == b.fullscreen && a.help == b.help && a.version == b.version &&
           a.recordsDir == b.recordsDir && a.noRecords == b.noRecords && a.scores == b.scores && a.verify == b.verify &&
           a.watch == b.watch && a.speed == b.speed && a.classic == b.classic && a.watchFrom == b.watchFrom && a.share == b.share &&
           a.pageUrl == b.pageUrl && a.budget == b.budget && a.submit == b.submit && a.serverUrl == b.serverUrl &&
           a.nickname == b.nickname && a.onlineUrl == b.onlineUrl;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<std::string> args;
    std::string arg;
    // Stops at 64 arguments and ignores the bytes after them.
    for (size_t i = 0; i < size && args.size() < 64; ++i) {
        if (data[i] == 0) {
            // A NUL ends an argument even when nothing came before it, so two in a row give an
            // empty argument, which the parser must cope with too.
            args.push_back(arg);
            arg.clear();
        } else {
            arg += static_cast<char>(data[i]);
        }
    }
    // The last argument needs no NUL: "--seed", NUL, "5" gives two arguments. A closing NUL adds
    // no empty one.
    if (args.size() < 64 && !arg.empty()) args.push_back(arg);

    hb::Options o;
    std::string error;
    const bool taken = hb::parseCommandLine(args, o, error);
    hb::Options again;
    std::string error2;
    if (hb::parseCommandLine(args, again, error2) != taken || error2 != error) broken("two parses differ", error + " / " + error2);
    if (!taken) {
        if (error.empty()) broken("a refusal without a reason", "");
        // The options must still be at their defaults, even if good arguments came before the bad
        // one.
        if (!sameOptions(o, hb::Options{})) broken("a refused command line changed the options", error);
        return 0;
    }
    if (!sameOptions(o, again)) broken("two parses gave different options", "");
    if (!error.empty()) broken("a reason on a command line taken", error);

    // The options, walked as the parser does: each at most once, and the
    // value after one that takes a value never starts with --.
    static const std::vector<std::string> kTakesValue = {"--seed",   "--intervals",  "--soak",   "--scale",         "--replay",
                                                         "--trace",  "--screenshot", "--record", "--assets",        "--export-assets",
                                                         "--records", "--watch",     "--speed",  "--share",         "--page",
                                                         "--budget",  "--submit",    "--server", "--name",          "--online"};
    std::vector<std::string> options;
    for (size_t i = 0; i < args.size(); ++i) {
        // Folded into one name so that -h together with --help counts as the same option twice.
        const std::string name = args[i] == "-h" ? "--help" : args[i];
        for (const std::string& seen : options)
            if (seen == name) broken("an option taken twice", name);
        options.push_back(name);
        for (const std::string& v : kTakesValue) {
            // An option that takes a value but is absent from the list would have its value walked
            // as an option, and two equal values would then be reported as a repeat.
            if (name != v) continue;
            if (i + 1 >= args.size() || args[i + 1].rfind("--", 0) == 0) broken("an option taken without its value", name);
            // Steps over the value, so "--seed 5 --scale 5" records two options and no repeated
            // "5". The name is a copy, so moving i does not disturb the rest of this loop.
            ++i;
        }
    }
    // Looks at the stored results instead of the arguments, which catches an option name that
    // ended up in a field by another way.
    for (const std::string* path :
         {&o.replayPath, &o.tracePath, &o.screenshotPath, &o.recordPath, &o.assetsDir, &o.exportDir, &o.recordsDir, &o.watchFrom, &o.pageUrl,
          &o.serverUrl, &o.nickname, &o.onlineUrl})
        if (path->rfind("--", 0) == 0) broken("a value that is an option taken as a path", *path);

    if (o.scale < 1 || o.scale > 8) broken("a scale out of range", std::to_string(o.scale));
    // The scale has a value even when not asked for, so only the arguments tell whether it was
    // given. The walk above has already ruled out --scale as another option's value.
    if (has(args, "--scale") && (o.headless || o.fullscreen)) broken("--scale taken where it cannot apply", "");
    if (o.fullscreen && o.headless) broken("--fullscreen taken with --headless", "");
    if (o.intervals && (!o.headless || !o.replayPath.empty())) broken("--intervals taken where it cannot apply", "");
    if (!o.recordPath.empty() && o.headless) broken("--record taken with --headless", "");
    if (o.soakTicks && (!o.headless || o.intervals || !o.replayPath.empty())) broken("--soak taken where it cannot apply", "");
    if (o.autopilot && !o.replayPath.empty()) broken("--autopilot taken with --replay", "");
    // A headless run needs something that bounds or feeds it, and --autopilot alone does not
    // count: "--headless --autopilot" must be refused, while adding --intervals or --soak makes it
    // acceptable.
    if (o.headless && !o.intervals && !o.soakTicks && o.replayPath.empty() && o.exportDir.empty() && !o.help && !o.version)
        broken("--headless taken without an input", "");
    // Uses the names gathered by the walk, so the folder given to --export-assets is not mistaken
    // for an option, and -h passes as --help.
    if (!o.exportDir.empty())
        for (const std::string& name : options)
            if (name != "--export-assets" && name != "--headless" && name != "--help" && name != "--version")
                broken("--export-assets taken with an option it ignores", name);
    return 0;
}
