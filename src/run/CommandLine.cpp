/*
 * Turns the argument list into an Options value, or into one message saying why it cannot be used.
 * parseCommandLine walks the arguments once, and takeOption stores what each option says, pulling
 * a value from the walk where one is needed. The rules about combinations run after the walk, over
 * the finished Options and the set of names given, so the order in which options are typed does
 * not matter to them. Helpers that can refuse share one convention: false means the error text has
 * been set, and callers just pass the false up. The caller's Options are written at the very end,
 * so a refused command line leaves them as they were.
 */
#include "run/CommandLine.h"

#include <algorithm>
#include <charconv>
#include <iterator>
#include <set>
#include <string_view>
#include <utility>

#include "run/Words.h"

namespace hb {

namespace {

// T follows the variable that receives the number, so --seed is read as a uint32_t and --scale as
// an int.
template <typename T>
bool parseNumber(const std::string& s, T& out) {
    return run::wholeNumber(std::string_view(s), out);
}

}  // namespace

// Nothing ties this text to kOptionNames or to the ranges in takeOption: an option added or a
// limit changed there has to be written here by hand.
std::string usageText() {
    return "Usage: highway-borvale [OPTION]...\n"
           "Cross the eight-lane road, dodge the cars, the walkers and the dogs, and pick up the\n"
           "valuables on the far sidewalk. Without options the game opens its window.\n"
           "\n"
           "Keys: arrows, H J K L or the keypad 8 2 4 6 walk; Z starts; P pauses; Esc quits;\n"
           "F1 adds a life when a file Cheat.dat is in the current directory at start.\n"
           "\n"
           "Options:\n"
           "  --headless           run without a window, sound device, keyboard or joystick;\n"
           "                       the timer fires back to back\n"
           "  --seed S             seed the random generator with S (0 to 4294967295)\n"
           "  --replay FILE        take the input from a replay file (with --headless the run\n"
           "                       ends after its last line); at most 32 MiB, lines of at\n"
           "                       most 4096 bytes\n"
           "  --intervals N        headless without --replay: N timer intervals, nothing held\n"
           "  --trace FILE         write a JSON line for every tick that runs\n"
           "  --screenshot FILE    at the end, write the last frame shown as an 800x600 PNG\n"
           "  --record FILE        in a windowed game, write the session as a replay\n"
           "  --autopilot          the game plays itself (title, dodging, items), feeding the\n"
           "                       same input a player would\n"
           "  --soak TICKS         headless: play TICKS ticks with random input, checking the\n"
           "                       game's invariants after every tick\n"
           "  --no-sound           do not open a sound device\n"
           "  --scale N            open the window at N times 800x600 (1 to 8); not with\n"
           "                       --headless or --fullscreen\n"
           "  --fullscreen         fill the desktop, keeping the picture's proportions; not\n"
           "                       with --headless\n"
           "  --assets DIR         load the pictures and sounds from DIR (as --export-assets\n"
           "                       writes them) instead of the built-in ones\n"
           "  --export-assets DIR  write every picture as PNG and every sound as WAV into DIR\n"
           "                       and exit (no other option applies but --headless); on a\n"
           "                       failure, what it wrote is removed\n"
           "  --records DIR        keep the records table (the ten best games, each with its\n"
           "                       replay) in DIR; windowed games keep it by default in\n"
           "                       $XDG_DATA_HOME/highway-borvale (~/.local/share/...)\n"
           "  --no-records         keep no records\n"
           "  --scores             print the records table, best first, and exit\n"
           "  --verify             replay every record headless and check its score and\n"
           "                       phase; the status is 0 only when all hold\n"
           "  --watch N            watch record N in the window (Right faster, Left slower,\n"
           "                       P pause, Esc stop); in place of N, a replay FILE or a\n"
           "                       shared LINK (an address with \"#watch=\", as --share\n"
           "                       prints) plays that run\n"
           "  --share N            print the link that shares record N: the page's address\n"
           "                       (--page), \"#watch=\" and the record's replay, compressed;\n"
           "                       opened, the page plays the run and shows its score\n"
           "  --page URL           the address of the web page the --share link opens\n"
           "  --budget INTERVALS   with --verify or --watch: the most timer intervals\n"
           "                       (paused and unfocused ones included) the check of one\n"
           "                       run may take; past it the run is too long to verify\n"
           "                       (default 5760000: 24 hours at the game's speed)\n"
           "  --speed PERCENT      play at 50 to 100 % of the game's speed (records made\n"
           "                       below 100 are marked assisted)\n"
           "  --classic            the game alone: no records, overlays, mute key, attract\n"
           "                       mode or controls file\n"
           "  --submit N           send record N to the online table of --server, print the\n"
           "                       run's id, wait (a minute at most) for the server to replay\n"
           "                       it and print its place on the board of all time\n"
           "  --server URL         with --submit: the address of the online table's server,\n"
           "                       http:// or https://\n"
           "  --name NICK          with --submit: the name the run stands under (1 to 24\n"
           "                       characters; without it the server lists it as Anônimo)\n"
           "  --online URL         print the best runs of the board of all time of the\n"
           "                       server at URL, and exit\n"
           "  --help               show this help and exit\n"
           "  --version            show the version and exit\n"
           "\n"
           "Each option may be given once. A value that starts with -- is refused as a\n"
           "forgotten value: write ./--name for a file of that name.\n";
}

namespace {

// The arguments as parseCommandLine walks them: the one it stands on, and
// the values that follow an option.
class ArgumentWalk {
public:
    // Both arguments are kept as references, so the vector and the error string must outlive the
    // walk.
    ArgumentWalk(const std::vector<std::string>& args, std::string& error) : args_(args), error_(error) {}

    // Must hold before arg() is called, which indexes the vector without a check.
    bool more() const { return at_ < args_.size(); }
    const std::string& arg() const { return args_[at_]; }
    void next() { ++at_; }
    // What comes after the option, when it is there and not empty.
    const std::string* following() const {
        // An empty argument counts as no value: --trace "" is refused just as --trace at the end
        // of the line is. The pointer leads into the caller's vector, so it stays valid when the
        // walk moves on.
        return at_ + 1 < args_.size() && !args_[at_ + 1].empty() ? &args_[at_ + 1] : nullptr;
    }
    // Returns false in every case, so a caller can set the message and leave in one statement.
    bool fail(std::string message) {
        error_ = std::move(message);
        return false;
    }

    // The option's value. A path may be a file or folder named like an
    // option only when written as ./--name.
    bool value(std::string& dest, bool path = false) {
        const std::string* v = following();
        if (v == nullptr) return fail(arg() + " needs a value");
        // "--trace --no-sound" is a forgotten value, not a file to write.
        if (v->rfind("--", 0) == 0) {
            std::string message = arg() + " needs a value, and " + *v + " is an option";
            if (path) message += " (a file or folder of that name can be given as ./" + *v + ")";
            return fail(std::move(message));
        }
        // Written after both refusals, so a refused value leaves the destination as it was.
        dest = *v;
        // The walk now stands on the value, and the next() of the loop in parseCommandLine steps
        // past it. Without this step the value would be read again as an option and refused as
        // unknown.
        ++at_;
        return true;
    }

    // A whole number from `lowest` to `highest`, or the reason it is not.
    template <typename T, typename L, typename H>
    bool number(T& dest, L lowest, H highest, const char* what) {
        // Copied before value() runs, because value() moves the walk and arg() would then give the
        // number instead of the option that the message has to name.
        const std::string option = arg();
        std::string text;
        if (!value(text)) return false;
        T n{};
        // The range is tested after the text has been read as a number, and the destination is set
        // after both, so a default survives a refusal. For --scale 9 the bounds are 1 and 8, 9 > 8
        // holds, and the message is "--scale 9: not a whole number from 1 to 8". The bounds are
        // passed with the signedness of T, which keeps the comparisons free of mixed signs.
        if (!parseNumber(text, n) || n < lowest || n > highest) return fail(option + " " + text + ": " + what);
        dest = n;
        return true;
    }

private:
    const std::vector<std::string>& args_;
    std::string& error_;
    // Index of the argument stood on. value() moves it only onto an argument that exists and
    // next() adds one more, so at the loop's test it is at most args_.size().
    size_t at_ = 0;
};

// The options that only switch something on, and those that name a file
// or folder.
const std::pair<std::string_view, bool Options::*> kSwitches[] = {
    {"--headless", &Options::headless},     {"--help", &Options::help},         {"--version", &Options::version},
    {"--autopilot", &Options::autopilot},   {"--no-sound", &Options::noSound},  {"--fullscreen", &Options::fullscreen},
    {"--no-records", &Options::noRecords},  {"--scores", &Options::scores},     {"--verify", &Options::verify},
    {"--classic", &Options::classic}};
// Each row pairs a name with a pointer to the member it fills, which takeOption applies to its
// Options. A new option of either kind needs a row in its table and its name in kOptionNames, but
// no branch in takeOption.
const std::pair<std::string_view, std::string Options::*> kPaths[] = {
    {"--replay", &Options::replayPath},  {"--trace", &Options::tracePath},   {"--screenshot", &Options::screenshotPath},
    {"--record", &Options::recordPath},  {"--assets", &Options::assetsDir},  {"--export-assets", &Options::exportDir},
    {"--records", &Options::recordsDir}};

// Works on both tables because their rows each have the name in first. A name that is not there
// gives the table's own end, which the caller must test before using the iterator.
template <typename Table>
auto entryOf(const Table& table, const std::string& name) {
    return std::find_if(std::begin(table), std::end(table), [&](const auto& o) { return o.first == name; });
}

// Takes the option `name` the walk stands on, with its value, into `out`.
bool takeOption(ArgumentWalk& walk, const std::string& name, Options& out, bool& scaleGiven) {
    // A switch takes no value, so the walk stays put. In "--headless foo", foo is therefore the
    // next argument and is refused as unknown.
    if (const auto sw = entryOf(kSwitches, name); sw != std::end(kSwitches)) {
        out.*(sw->second) = true;
        return true;
    }
    // The true asks value() to add the ./ hint when the value starts with two dashes.
    if (const auto path = entryOf(kPaths, name); path != std::end(kPaths)) return walk.value(out.*(path->second), true);
    if (name == "--seed") {
        // Read into a plain variable because the field is an optional: it stays empty unless the
        // number is good, which keeps --seed 0 apart from no seed at all.
        uint32_t s = 0;
        if (!walk.number(s, 0u, UINT32_MAX, "not a 32-bit unsigned decimal number")) return false;
        out.seed = s;
    } else if (name == "--intervals") {
        uint64_t n = 0;
        // 0 is accepted here. The later checks ask whether the optional holds a value, not whether
        // it is nonzero, so --intervals 0 still counts as given.
        if (!walk.number(n, uint64_t{0}, UINT64_MAX, "not a whole number")) return false;
        out.intervals = n;
    } else if (name == "--soak") {
        uint64_t n = 0;
        if (!walk.number(n, uint64_t{1}, UINT64_MAX, "not a whole number of 1 or more")) return false;
        out.soakTicks = n;
    } else if (name == "--scale") {
        if (!walk.number(out.scale, 1, 8, "not a whole number from 1 to 8")) return false;
        // Options::scale is 1 by default, so its value cannot tell --scale 1 from no --scale. This
        // flag can, and windowIsSizedOnce uses it to refuse --scale 1 with --fullscreen as it does
        // --scale 2.
        scaleGiven = true;
    } else if (name == "--watch") {
        // A number is a record's place; anything else a replay file or a
        // shared link (a file named by digits can be given as ./N).
        const std::string* v = walk.following();
        // All digits means a place: 3 goes to number(), and so does 11, which is refused for its
        // range and not tried as a file. One other character is enough to make it a file or link,
        // as in run3.txt. A missing value falls through to number(), which reports it, and
        // --verify goes to value(), which refuses it as a forgotten value.
        if (v != nullptr && v->find_first_not_of("0123456789") != std::string::npos) return walk.value(out.watchFrom, true);
        // In Options a place of 0 means that the option was not given. Starting the range at 1
        // here, and for --share and --submit, lets the later checks use these fields as flags.
        return walk.number(out.watch, size_t{1}, size_t{10}, "not the place of a record, 1 to 10 (see --scores)");
    } else if (name == "--share") {
        return walk.number(out.share, size_t{1}, size_t{10}, "not the place of a record, 1 to 10 (see --scores)");
    } else if (name == "--page" || name == "--server" || name == "--online") {
        // One reference to the field chosen by name, so the three addresses share the same checks.
        // The field is filled before its characters are looked at, which does no harm since a
        // refusal discards the whole Options.
        std::string& url = name == "--page" ? out.pageUrl : name == "--server" ? out.serverUrl : out.onlineUrl;
        if (!walk.value(url)) return false;
        // The view's length is spelled out: space, tab, CR, LF and DEL make 5. The cast in the
        // second test matters where char is signed: the UTF-8 byte 0xC3 would be -61 there, below
        // 0x20, and an accented address would be refused; as unsigned it is 195 and passes.
        if (url.find_first_of(std::string_view(" \t\r\n\x7f", 5)) != std::string::npos ||
            std::any_of(url.begin(), url.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20; }))
            return walk.fail(name + " " + url + ": an address has no spaces or control characters");
    } else if (name == "--submit") {
        return walk.number(out.submit, size_t{1}, size_t{10}, "not the place of a record, 1 to 10 (see --scores)");
    } else if (name == "--name") {
        // value() refuses an empty name, so an empty nickname means that --name was not given,
        // which onlineStandsAlone relies on.
        return walk.value(out.nickname);
    } else if (name == "--budget") {
        uint64_t n = 0;
        if (!walk.number(n, uint64_t{1}, UINT64_MAX, "not a whole number of 1 or more")) return false;
        out.budget = n;
    } else if (name == "--speed") {
        return walk.number(out.speed, 50, 100, "not a whole percentage from 50 to 100 (100 is the game's own speed)");
    } else {
        // parseCommandLine has already refused names outside kOptionNames, so this is reached by a
        // name listed there that has neither a table row nor a branch above.
        return walk.fail("unknown argument \"" + walk.arg() + "\" (see --help)");
    }
    return true;
}

// The counterpart of ArgumentWalk::fail for the checks that run once the walk is over.
bool refuse(std::string& error, std::string message) {
    error = std::move(message);
    return false;
}

// Exporting writes the files and exits: nothing of a run applies.
bool exportStandsAlone(const Options& out, const std::set<std::string>& given, std::string& error) {
    // value() lets no empty folder name through, so empty here means not given. The same holds for
    // the other strings tested in the checks below.
    if (out.exportDir.empty()) return true;
    // The set is sorted, so the option named is the first by name and not the first typed: with
    // --trace and --seed both given, the message names --seed.
    for (const std::string& g : given)
        if (g != "--export-assets" && g != "--headless" && g != "--help" && g != "--version")
            return refuse(error, "--export-assets writes the pictures and sounds and exits: " + g + " cannot be used with it");
    return true;
}

// The online table's commands talk to a server and exit: --submit with
// the server, the run's name and the records folder it reads, --online
// with nothing at all.
bool onlineStandsAlone(const Options& out, const std::set<std::string>& given, std::string& error) {
    // These three tests settle the pairs first: past them, a server or a name implies --submit,
    // and --submit implies a server.
    if (!out.serverUrl.empty() && !out.submit) return refuse(error, "--server names the server --submit sends to: give --submit N too");
    if (!out.nickname.empty() && !out.submit) return refuse(error, "--name names the run --submit sends: give --submit N too");
    if (out.submit && out.serverUrl.empty()) return refuse(error, "--submit needs --server URL, the address of the online table's server");
    // With both --submit and --online given, the mode is --submit, and the loop below then refuses
    // --online as not one of its own.
    const char* mode = out.submit ? "--submit" : !out.onlineUrl.empty() ? "--online" : nullptr;
    if (mode == nullptr) return true;
    for (const std::string& g : given) {
        // What a mode may be combined with is listed here, so an option added later is refused
        // with --submit and --online until it is named. For example, --online with --records stops
        // at --records.
        const bool own = out.submit ? g == "--submit" || g == "--server" || g == "--name" || g == "--records" : g == "--online";
        if (!own && g != "--help" && g != "--version")
            return refuse(error, std::string(mode) + (out.submit ? " sends a record and exits: " : " prints the board and exits: ") + g +
                                     " cannot be used with it");
    }
    return true;
}

// What needs the records, and the players' layer, against what keeps none.
bool recordsAreKept(const Options& out, std::string& error) {
    // When both are given, the message names --no-records.
    if (!out.recordsDir.empty() && (out.noRecords || out.classic))
        return refuse(error, std::string("--records keeps records, ") + (out.noRecords ? "--no-records" : "--classic") + " keeps none");
    if ((out.scores || out.verify || out.watch) && out.classic)
        return refuse(error, "--classic keeps no records: --scores, --verify and --watch need them");
    if (out.share && out.classic) return refuse(error, "--classic keeps no records: --share needs them");
    // Kept apart from the test of --scores, --verify and --watch N above because a file or link
    // needs no record, so the reason given is a different one.
    if (!out.watchFrom.empty() && out.classic)
        return refuse(error, "--classic turns off the players' layer, which plays a watched replay: --watch cannot be used with it");
    return true;
}

// --scores, --verify, --watch and --share each do their own thing, with
// only the options of their own, and none of a game's run.
bool oneModeAlone(const Options& out, std::string& error) {
    if (out.share && (out.scores || out.verify || watching(out)))
        return refuse(error, "--share prints a link and exits: it cannot be used with --scores, --verify or --watch");
    // The three bools add up as integers, so two modes make 2 and are refused. watching() counts a
    // place, a file or a link alike as one.
    if (out.scores + out.verify + watching(out) > 1)
        return refuse(error, "--scores, --verify and --watch each do their own thing: give one of them");
    if (out.budget && !out.verify && !watching(out))
        return refuse(error, "--budget bounds the check of --verify and --watch: give one of them");
    // Together with the next test this makes --share and --page come both or not at all.
    if (out.share && out.pageUrl.empty())
        return refuse(error, "--share needs --page URL, the address of the page that plays the link");
    if (!out.pageUrl.empty() && !out.share)
        return refuse(error, "--page gives the address for --share's link: give --share N too");
    // The optionals are tested for being present, so --intervals 0 is refused here too.
    if (out.share && (out.headless || !out.replayPath.empty() || out.intervals || out.soakTicks || !out.tracePath.empty() ||
                      !out.screenshotPath.empty() || !out.recordPath.empty() || out.autopilot))
        return refuse(error, "--share prints a link and exits: it runs no game of its own");
    // Both modes at once were refused above, so exactly one is set here and the message can name
    // it.
    if ((out.scores || out.verify) && (out.headless || !out.replayPath.empty() || out.intervals || out.soakTicks ||
                                       !out.tracePath.empty() || !out.screenshotPath.empty() || !out.recordPath.empty()))
        return refuse(error, std::string(out.scores ? "--scores" : "--verify") + " reads the records and exits: it runs no game of its own");
    // --soak needs no mention: without --headless inputHasOneSource refuses it, and with
    // --headless this test does.
    if (watching(out) && (out.headless || !out.replayPath.empty() || out.autopilot || out.intervals))
        return refuse(error, std::string(out.watch ? "--watch plays a record in the window" : "--watch plays a replay in the window") +
                                 ": it cannot be used with --headless, --replay, --autopilot or --intervals");
    return true;
}

// The window's size: only for a window, and given one way.
bool windowIsSizedOnce(const Options& out, bool scaleGiven, std::string& error) {
    if (scaleGiven && out.headless) return refuse(error, "--scale sizes the window: a headless run has none");
    if (out.fullscreen && out.headless)
        return refuse(error, "--fullscreen fills the desktop with the window: a headless run has none");
    if (scaleGiven && out.fullscreen)
        return refuse(error, "--scale and --fullscreen cannot be used together: --fullscreen sizes the picture to the desktop");
    return true;
}

// A run's input comes from one place, and a headless run has one.
bool inputHasOneSource(const Options& out, std::string& error) {
    // Each test looks at whether the option was given, so --intervals 0 without --headless is
    // refused as well.
    if (out.intervals && !out.headless) return refuse(error, "--intervals is for headless runs: add --headless");
    if (out.intervals && !out.replayPath.empty()) return refuse(error, "--intervals and --replay cannot be used together");
    if (!out.recordPath.empty() && out.headless)
        return refuse(error, "--record writes a windowed game down; a headless run already has its replay");
    if (out.soakTicks && !out.headless) return refuse(error, "--soak is for headless runs: add --headless");
    if (out.soakTicks && (out.intervals || !out.replayPath.empty()))
        return refuse(error, "--soak makes its own input: it cannot be used with --replay or --intervals");
    if (out.autopilot && !out.replayPath.empty())
        return refuse(error, "--autopilot and --replay cannot be used together: both give the input");
    // --autopilot does not count as an input that ends a headless run: --headless --autopilot is
    // refused, while adding --intervals 100 makes it pass. --help, --version and --export-assets
    // excuse the lack of one because they play no game.
    if (out.headless && !out.intervals && !out.soakTicks && out.replayPath.empty() && out.exportDir.empty() && !out.help &&
        !out.version && !out.scores && !out.verify && !out.share)
        return refuse(error, "--headless needs --replay FILE, --intervals N or --soak TICKS");
    return true;
}

}  // namespace

// The arguments must come without the program's own name, which would be refused as an unknown
// argument. On success the error string is left as it came in, so the result, not the string,
// tells whether parsing worked.
bool parseCommandLine(const std::vector<std::string>& args, Options& o, std::string& error) {
    Options out;
    std::set<std::string> given;
    bool scaleGiven = false;
    for (ArgumentWalk walk(args, error); walk.more(); walk.next()) {
        const std::string& a = walk.arg();
        // One spelling from here on, so the tables need no row for -h, and "-h --help" counts as
        // the same option given twice.
        const std::string name = a == "-h" ? "--help" : a;
        if (std::find(std::begin(kOptionNames), std::end(kOptionNames), name) == std::end(kOptionNames))
            return walk.fail("unknown argument \"" + a + "\" (see --help)");
        // Tested before the option is taken, so a second value never replaces the first. Values do
        // not enter the set, since takeOption moves the walk over them.
        if (!given.insert(name).second) return walk.fail(name + " is given twice");
        if (!takeOption(walk, name, out, scaleGiven)) return false;
    }
    // The first combination refused is the one named.
    if (!exportStandsAlone(out, given, error) || !onlineStandsAlone(out, given, error) || !recordsAreKept(out, error) ||
        !oneModeAlone(out, error) || !windowIsSizedOnce(out, scaleGiven, error) || !inputHasOneSource(out, error))
        return false;
    o = std::move(out);
    return true;
}

}  // namespace hb
