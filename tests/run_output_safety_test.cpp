// What the program promises about the files it writes, checked by running
// it: an output never destroys an input or another output, an existing
// output is kept whole when the run fails or is killed before its end, an
// interrupted run finishes its files, and outputs that are not plain files
// (a device, a pipe, a link) are handled as what they are.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "ProgramRuns.h"
#include "run/OutputFile.h"

namespace hb::test {
namespace {

namespace fs = std::filesystem;

// The step lines count intervals: 30 + 2 + 200 = 232. The complete-run test expects 233 trace
// lines, one more than that, so a change to these counts must be carried into that number.
constexpr const char* kReplay = "highway-replay 1\nseed 77\n30 -\n2 B\n200 U\n";

struct Outcome {
    int status = -1;
    std::string err;
};

// Runs the game in `dir` with `args` (a shell command line's words).
Outcome runIn(const fs::path& dir, const std::string& args, const std::string& env = "") {
    // The `cd` makes relative paths in `args` resolve inside `dir`, and `env` stands before the
    // program so that it can hold assignments or an `env` command. The path is put between single
    // quotes, so it must not contain one. Only the error stream is kept; `err.txt` has no leading
    // dot, so leftovers() does not count it.
    const std::string cmd = "cd '" + dir.string() + "' && " + env + " " + gameCommand() + " " + args + " >/dev/null 2>err.txt";
    Outcome r;
    r.status = runShell(cmd);
    r.err = readAll(dir / "err.txt");
    return r;
}

// The names in `dir` that start with a dot: the temporary files of outputs.
std::vector<std::string> leftovers(const fs::path& dir) {
    std::vector<std::string> names;
    // Only the top level of `dir` is looked at, not its subfolders. A directory entry's name is
    // never empty, so reading its first character is valid.
    for (const auto& e : fs::directory_iterator(dir))
        if (e.path().filename().string()[0] == '.') names.push_back(e.path().filename().string());
    return names;
}

// A cheap test for a trace cut short, not a JSON parse: each line must start with `{` and end with
// `}`. On failure `lines` holds the number of good lines before the bad one.
bool wholeJsonLines(const std::string& text, size_t& lines) {
    lines = 0;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line); ++lines)
        if (line.empty() || line.front() != '{' || line.back() != '}') return false;
    // std::getline accepts a last line without its newline, so a text cut just before that newline
    // passes the loop and is caught here. An empty text gives no lines and is refused too.
    return !text.empty() && text.back() == '\n';
}

bool wholePng(const std::string& bytes) {
    static const std::string kStart("\x89PNG\r\n\x1a\n", 8);
    // A PNG ends with the IEND chunk: 4 bytes of length, 4 of type, 4 of checksum, so the type
    // stands 8 bytes before the end. The size test comes first because `size() - 8` would wrap
    // around on a shorter string; 20 is the 8-byte signature plus that 12-byte chunk.
    return bytes.size() > 20 && bytes.compare(0, 8, kStart) == 0 && bytes.compare(bytes.size() - 8, 4, "IEND") == 0;
}

// --- An output that is an input, or another output --------------------------------

struct ClashCase {
    // Serves both as the test's name, where googletest takes only letters, digits and underscores,
    // and as part of the work folder's name.
    const char* name;
    const char* args;
    const char* says;  // a piece of the message
};

class OutputClash : public ::testing::TestWithParam<ClashCase> {};

TEST_P(OutputClash, IsRefusedBeforeAnythingRunsAndTheInputStays) {
    const fs::path dir = workDir("outclash_", GetParam().name);
    // The unnamed stream is destroyed at the end of the statement, which flushes and closes the
    // file before the game is started.
    std::ofstream(dir / "in.replay") << kReplay;
    // The target is relative, so it is resolved from the link's own folder.
    fs::create_symlink("in.replay", dir / "link.replay");
    fs::create_directories(dir / "assets");
    std::ofstream(dir / "keep.jsonl") << "KEEP\n";
    const Outcome r = runIn(dir, GetParam().args);
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.err.find(GetParam().says), std::string::npos) << r.err;
    EXPECT_EQ(readAll(dir / "in.replay"), kReplay);
    EXPECT_EQ(readAll(dir / "keep.jsonl"), "KEEP\n");
    // Renaming a finished file onto the link's path would leave a plain file here, even with the
    // replay's contents unharmed.
    EXPECT_TRUE(fs::is_symlink(dir / "link.replay"));
    EXPECT_TRUE(leftovers(dir).empty());
}

// SpelledAnotherWay goes up and back into its own work folder by name, so its path must change
// together with the case's name or the `outclash_` prefix.
INSTANTIATE_TEST_SUITE_P(
    Cases, OutputClash,
    ::testing::Values(
        ClashCase{"TraceOverTheReplay", "--headless --replay in.replay --trace in.replay", "would overwrite the replay"},
        ClashCase{"ScreenshotOverTheReplay", "--headless --replay in.replay --screenshot in.replay", "would overwrite the replay"},
        ClashCase{"ThroughALink", "--headless --replay in.replay --trace link.replay", "would overwrite the replay"},
        ClashCase{"SpelledAnotherWay", "--headless --replay ./in.replay --trace ../outclash_SpelledAnotherWay/in.replay",
                  "would overwrite the replay"},
        ClashCase{"RecordingOverTheReplay", "--replay in.replay --record in.replay", "would overwrite the replay"},
        ClashCase{"TwoOutputsOneFile", "--headless --replay in.replay --trace keep.jsonl --screenshot ./keep.jsonl",
                  "would write the same file"},
        ClashCase{"TwoNewOutputsOneFile", "--headless --replay in.replay --trace new.out --screenshot new.out",
                  "would write the same file"},
        ClashCase{"IntoTheAssetsFolder", "--headless --replay in.replay --assets assets --screenshot assets/shot.png",
                  "would write into the folder"}),
    [](const ::testing::TestParamInfo<ClashCase>& info) { return std::string(info.param.name); });

// --- A start that fails keeps what was there -------------------------------------

struct FailedStartCase {
    const char* name;
    const char* args;
    const char* env;
};

class FailedStart : public ::testing::TestWithParam<FailedStartCase> {};

// All three old files exist in every case, though a case may not name them all as outputs. Any
// non-zero status is accepted, as the cases fail at different points.
TEST_P(FailedStart, LeavesTheExistingOutputsAsTheyWere) {
    const fs::path dir = workDir("outfail_", GetParam().name);
    std::ofstream(dir / "in.replay") << kReplay;
    std::ofstream(dir / "t.jsonl") << "OLD TRACE\n";
    std::ofstream(dir / "s.png") << "OLD PICTURE";
    std::ofstream(dir / "r.replay") << "OLD RECORDING\n";
    const Outcome r = runIn(dir, GetParam().args, GetParam().env);
    EXPECT_NE(r.status, 0) << r.err;
    EXPECT_EQ(readAll(dir / "t.jsonl"), "OLD TRACE\n");
    EXPECT_EQ(readAll(dir / "s.png"), "OLD PICTURE");
    EXPECT_EQ(readAll(dir / "r.replay"), "OLD RECORDING\n");
    EXPECT_TRUE(leftovers(dir).empty());
}

// In the first case the trace could be written and only the screenshot's folder is absent, so one
// good output must not be replaced when another fails. NoDisplay removes both display variables
// and asks SDL for x11, so that it fails to start on a desktop machine as well.
INSTANTIATE_TEST_SUITE_P(
    Cases, FailedStart,
    ::testing::Values(
        FailedStartCase{"ASecondOutputCannotBeWritten", "--headless --replay in.replay --trace t.jsonl --screenshot no/such/s.png", ""},
        FailedStartCase{"ABadAssetFolder", "--headless --replay in.replay --trace t.jsonl --screenshot s.png --assets nowhere", ""},
        FailedStartCase{"NoDisplay", "--trace t.jsonl --screenshot s.png --record r.replay",
                        "env -u DISPLAY -u WAYLAND_DISPLAY SDL_VIDEODRIVER=x11 HB_NO_MESSAGE_BOX=1"}),
    [](const ::testing::TestParamInfo<FailedStartCase>& info) { return std::string(info.param.name); });

TEST(Outputs, ACompleteRunReplacesThemWholeAndKeepsTheirPermissions) {
    const fs::path dir = workDir("outwhole_", "run");
    std::ofstream(dir / "in.replay") << kReplay;
    std::ofstream(dir / "t.jsonl") << "OLD TRACE\n";
    ::chmod((dir / "t.jsonl").c_str(), 0640);
    // The trace is written through this link, so the run has to replace the file it points to and
    // leave the link alone.
    fs::create_symlink("t.jsonl", dir / "t-link.jsonl");
    const Outcome r = runIn(dir, "--headless --replay in.replay --trace t-link.jsonl --screenshot s.png");
    ASSERT_EQ(r.status, 0) << r.err;
    size_t lines = 0;
    EXPECT_TRUE(wholeJsonLines(readAll(dir / "t.jsonl"), lines));
    EXPECT_EQ(lines, 233u);
    EXPECT_TRUE(fs::is_symlink(dir / "t-link.jsonl")) << "the link stays a link to the new trace";
    struct stat st {};
    ASSERT_EQ(::stat((dir / "t.jsonl").c_str(), &st), 0);
    // The mask drops the file type bits from `st_mode`. 0640 differs from the 0644 a new file gets
    // under the common umask of 022, so a mode that was not carried over shows up.
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    EXPECT_TRUE(wholePng(readAll(dir / "s.png")));
    EXPECT_TRUE(leftovers(dir).empty());
}

TEST(Outputs, DevicesAreWrittenInPlaceAndAPipeNobodyReadsIsRefused) {
    const fs::path dir = workDir("outspecial_", "run");
    std::ofstream(dir / "in.replay") << kReplay;
    // Both outputs name the same path here and the run must still succeed, unlike two outputs
    // sharing a plain file in the clash cases.
    EXPECT_EQ(runIn(dir, "--headless --replay in.replay --trace /dev/null --screenshot /dev/null").status, 0);
    // On Linux `/dev/full` opens normally and fails each write with "no space", so this reaches
    // the failure while writing, not the one at opening.
    const Outcome full = runIn(dir, "--headless --replay in.replay --trace /dev/full");
    EXPECT_EQ(full.status, 1);
    EXPECT_NE(full.err.find("could not be written in full"), std::string::npos) << full.err;
    ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);
    // A plain blocking open of a FIFO for writing waits until a reader comes, so a program that
    // opened it that way would hang this test instead of failing it.
    const Outcome pipe = runIn(dir, "--headless --replay in.replay --screenshot pipe");
    EXPECT_EQ(pipe.status, 1);
    EXPECT_NE(pipe.err.find("nothing reads"), std::string::npos) << pipe.err;
    const Outcome folder = runIn(dir, "--headless --replay in.replay --trace .");
    EXPECT_EQ(folder.status, 1);
    EXPECT_NE(folder.err.find("it is a folder"), std::string::npos) << folder.err;
}

// An output that cannot be written says the system's reason, and keeps
// it for a caller that tells a full disk from a folder it may not write
// in (the records' card says which).
TEST(Outputs, AFailureKeepsTheSystemsReason) {
    const fs::path dir = workDir("outreason_", "run");
    struct Case {
        std::string path;
        std::errc reason;
        const char* says;
    };
    std::ofstream(dir / "plain") << "a file\n";
    // The second path goes through a plain file as if it were a folder, which the system reports
    // as "not a directory". For a folder the message has the program's own words, while the kept
    // reason is still the standard code.
    const Case cases[] = {
        {"/dev/full", std::errc::no_space_on_device, "the trace could not be written in full: No space left on device"},
        {(dir / "plain" / "t.jsonl").string(), std::errc::not_a_directory, "cannot be written: Not a directory"},
        {dir.string(), std::errc::is_a_directory, "cannot be written: it is a folder"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        run::OutputFile out;
        std::string error;
        // A case may fail in open() or only in commit(), and either way `error` and failure() are
        // checked below. If open() succeeds, commit() has to report the failed write.
        if (out.open(c.path, error)) {
            out.write(std::string(100000, 'x'));
            EXPECT_FALSE(out.commit("the trace", error));
        }
        EXPECT_EQ(out.failure(), c.reason);
        EXPECT_NE(error.find(c.says), std::string::npos) << error;
    }
    // The counterpart: after a successful commit no reason may be set, so a caller can test
    // failure() by itself.
    run::OutputFile out;
    std::string error;
    ASSERT_TRUE(out.open((dir / "t.jsonl").string(), error)) << error;
    out.write("{}\n");
    EXPECT_TRUE(out.commit("the trace", error)) << error;
    EXPECT_FALSE(out.failure());
}

// --- Interrupted runs -----------------------------------------------------------

struct SignalCase {
    const char* name;
    int signal;
};

class Interrupted : public ::testing::TestWithParam<SignalCase> {};

// Signalled once it is well under way, a headless run stops at the end of
// a tick, finishes its trace and screenshot, and ends with the signal's
// usual status.
TEST_P(Interrupted, FinishesItsFilesAndEndsAsTheSignalWould) {
    const fs::path dir = workDir("outsignal_", GetParam().name);
    std::ofstream(dir / "t.jsonl") << "OLD TRACE\n";
    // Starts the game in the background and polls up to 600 times, 0.05 s apart (about 30 s),
    // until the trace's temporary file passes 200 KiB; `t.jsonl` itself keeps its old contents
    // meanwhile. The interval count is far too large to finish first. A POSIX shell without job
    // control starts background commands with SIGINT and SIGQUIT ignored, so those cases also need
    // the program to set its own handling of them.
    const std::string cmd = "cd '" + dir.string() + "' && ('" HB_GAME_EXE
                            "' --headless --autopilot --seed 5 --intervals 4000000000 --trace t.jsonl --screenshot s.png "
                            "2>err.txt & pid=$!; "
                            "for i in $(seq 600); do "
                            "  [ -n \"$(find . -maxdepth 1 -name '.t.jsonl.*' -size +200k)\" ] && break; sleep 0.05; "
                            "done; kill -" +
                            std::to_string(GetParam().signal) + " $pid; wait $pid; echo $? > status)";
    // This is the status of the script's last command, the `echo`, and says nothing about how the
    // game ended; that is in the `status` file.
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    // Shells report a death by signal as 128 plus its number: 130 for SIGINT (2), 143 for SIGTERM
    // (15).
    EXPECT_EQ(std::stoi(readAll(dir / "status")), 128 + GetParam().signal) << readAll(dir / "err.txt");
    size_t lines = 0;
    const std::string trace = readAll(dir / "t.jsonl");
    // The old trace has no braces, so it fails this check if it was left in place. The message
    // shows at most the last 200 characters, and the comparison keeps the subtraction from
    // wrapping on a short trace.
    EXPECT_TRUE(wholeJsonLines(trace, lines)) << trace.substr(trace.size() > 200 ? trace.size() - 200 : 0);
    EXPECT_GT(lines, 10u);
    EXPECT_TRUE(wholePng(readAll(dir / "s.png")));
    EXPECT_TRUE(leftovers(dir).empty());
}

INSTANTIATE_TEST_SUITE_P(Signals, Interrupted,
                         ::testing::Values(SignalCase{"Int", SIGINT}, SignalCase{"Term", SIGTERM}, SignalCase{"Hup", SIGHUP},
                                           SignalCase{"Quit", SIGQUIT}),
                         [](const ::testing::TestParamInfo<SignalCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace hb::test
