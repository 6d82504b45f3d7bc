// Faults a player or an operator meets, each shown on the real program
// where it can be: no sound device, no display, the focus lost and
// regained, output files that cannot be written or fill up, and replay
// files cut off in the middle of a line.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "ProgramRuns.h"
#include "TestSupport.h"

namespace hb::test {
namespace {

namespace fs = std::filesystem;



std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
}



bool hasTool(const char* name) {
    return std::system(("command -v " + std::string(name) + " > /dev/null 2>&1").c_str()) == 0;
}

// A virtual X display of its own for one test, closed at the end.
class VirtualDisplay {
public:
    VirtualDisplay() {
        for (int attempt = 0; attempt < 20 && number_ < 0; ++attempt) {
            const int n = 300 + static_cast<int>((getpid() * 7 + attempt * 13) % 600);
            const std::string socket = "/tmp/.X11-unix/X" + std::to_string(n);
            if (fs::exists(socket) || fs::exists("/tmp/.X" + std::to_string(n) + "-lock")) continue;
            const std::string pidFile = (fs::path(::testing::TempDir()) / ("hb_xvfb_" + std::to_string(n) + ".pid")).string();
            const std::string cmd = "Xvfb :" + std::to_string(n) + " -screen 0 1024x768x24 -noreset -nolisten tcp > /dev/null 2>&1 & echo $! > '" +
                                    pidFile + "'";
            if (std::system(cmd.c_str()) != 0) continue;
            pid_ = std::atoi(readAll(pidFile).c_str());
            for (int wait = 0; wait < 100 && !fs::exists(socket); ++wait) std::this_thread::sleep_for(std::chrono::milliseconds(50));
            if (fs::exists(socket)) {
                number_ = n;
            } else {
                stop();
            }
        }
    }
    ~VirtualDisplay() { stop(); }
    bool ok() const { return number_ >= 0; }
    // The display and graphics libraries keep a few allocations to the end
    // of the process: leak checking is for the headless runs.
    std::string env() const {
        return "env -u WAYLAND_DISPLAY DISPLAY=:" + std::to_string(number_) +
               " SDL_VIDEODRIVER=x11 ASAN_OPTIONS=detect_leaks=0:abort_on_error=1";
    }

private:
    void stop() {
        if (pid_ > 0) std::system(("kill " + std::to_string(pid_) + " > /dev/null 2>&1").c_str());
        pid_ = -1;
    }
    int number_ = -1;
    int pid_ = -1;
};

const char* kHeader = "highway-replay 1\nseed 31337\n";

// --- No sound device ---------------------------------------------------------------

TEST(NoSoundDevice, TheFormSaysSoOnceAndPlaysASilentGame) {
    components::TApplication application;
    ScriptedInput input;
    RecordingAudio audio;
    audio.fail = true;
    AssetSet assets = plainAssets();
    components::TickLog log;
    std::vector<std::string> errors;
    TPlatform p;
    p.application = &application;
    p.input = &input;
    p.audio = &audio;
    p.assets = &assets;
    p.log = &log;
    p.randomizeSeed = [] { return 5u; };
    p.fileSearch = [](const char*) { return false; };
    p.showError = [&errors](const char* text) { errors.push_back(text); };
    TForm1 form(p);
    form.FormCreate();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("no sound card"), std::string::npos) << errors[0];
    // The start-up values were all set before the sound step.
    EXPECT_EQ(form.g.tela, kTelaTitulo);
    EXPECT_EQ(form.g.proximavida, 5000u);

    int started = 0;
    input.held = states({components::isButton1});
    for (int t = 0; t < 600; ++t) {
        log.clear();
        form.DXTimer1Timer();
        started += static_cast<int>(log.sounds().size());
        input.held = states({components::isUp});
    }
    EXPECT_EQ(form.g.tela, kTelaJogo);
    EXPECT_GT(started, 0) << "the game asked for its sounds";
    EXPECT_TRUE(audio.played.empty()) << "and none reached the device";
    EXPECT_EQ(errors.size(), 1u) << "said once";
}

TEST(NoSoundDevice, TheWindowedGameWritesTheReasonToStandardErrorAndPlaysOn) {
    if (!hasTool("Xvfb")) GTEST_SKIP() << "no Xvfb here";
    VirtualDisplay display;
    if (!display.ok()) GTEST_SKIP() << "no virtual display could be started";
    const fs::path dir = workDir("hb_faults_", "nosound");
    std::ofstream(dir / "in.replay") << kHeader << "10 -\n1 B\n60 U\n";
    // An audio driver that does not exist: the device cannot be opened.
    const ProgramRun r = runProgram(dir, display.env() + " SDL_AUDIODRIVER=no-such-driver HB_NO_MESSAGE_BOX=1",
                              "--replay in.replay --trace out.jsonl");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("Não foi possível iniciar o som"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("O jogo continua sem som"), std::string::npos) << r.err;
    size_t count = 0;
    for (size_t at = r.err.find("iniciar o som"); at != std::string::npos; at = r.err.find("iniciar o som", at + 1)) ++count;
    EXPECT_EQ(count, 1u) << r.err;
    const auto trace = lines(readAll(dir / "out.jsonl"));
    ASSERT_EQ(trace.size(), 1u + 71u);
    // The game went on: a new game, with its opening sound asked for.
    EXPECT_EQ(stateInt(trace[11], "tela"), 2);
    EXPECT_NE(trace[11].find("\"sounds\":[7"), std::string::npos) << trace[11].substr(0, 200);
    EXPECT_EQ(stateInt(trace.back(), "esperafase"), 380 - 61);
}

// --- No display --------------------------------------------------------------------

TEST(NoDisplay, TheWindowedGameExitsNonZeroAndSuggestsHeadless) {
    const char* cases[] = {
        "env DISPLAY= SDL_VIDEODRIVER=",
        "env -u DISPLAY -u WAYLAND_DISPLAY SDL_VIDEODRIVER=",
        "env -u WAYLAND_DISPLAY DISPLAY=:987 SDL_VIDEODRIVER=",
    };
    for (const char* env : cases) {
        const fs::path dir = workDir("hb_faults_", "nodisplay");
        const ProgramRun r = runProgram(dir, std::string(env) + " WAYLAND_DISPLAY= SDL_AUDIODRIVER=dummy HB_NO_MESSAGE_BOX=1", "--seed 1");
        EXPECT_NE(r.status, 0) << env;
        EXPECT_NE(r.status, 124) << env << ": the game ran on without a display";
        EXPECT_NE(r.err.find("--headless"), std::string::npos) << env << ": " << r.err;
        EXPECT_EQ(r.out, "") << env;
    }
}

// --- Focus lost and regained --------------------------------------------------------

TEST(Focus, TicksStopWhileAwayAndResumeWithoutCatchingUp) {
    const fs::path dir = workDir("hb_faults_", "focus");
    std::ofstream(dir / "in.replay") << kHeader << "1 B\n3 -\n" << "10 U\nfocus off\n25 U\nkey p\nkey p\nfocus on\n10 U\n";
    const ProgramRun r = runProgram(dir, "", "--headless --replay in.replay --trace out.jsonl");
    ASSERT_EQ(r.status, 0) << r.err;
    const auto trace = lines(readAll(dir / "out.jsonl"));
    // 1 + 3 + 10 ticks before, none of the 25 intervals away, 10 after.
    ASSERT_EQ(trace.size(), 1u + 24u);
    EXPECT_EQ(member(trace[14], "tick"), 14);
    EXPECT_EQ(member(trace[14], "interval"), 14);
    EXPECT_EQ(member(trace[15], "tick"), 15);
    EXPECT_EQ(member(trace[15], "interval"), 40) << "the intervals away are skipped, not caught up";
    // Nothing moved while away: the state the first tick back found is the
    // one the last tick before left (the tick moves the world on by one).
    EXPECT_EQ(stateInt(trace[15], "esperafase"), stateInt(trace[14], "esperafase") - 1);
    // P pressed twice while away leaves the timer running.
    EXPECT_EQ(member(trace.back(), "tick"), 24);
}

TEST(Focus, WhileAwayTheInputStatesAreAllOffAndComeBackWithTheFocus) {
    Harness h(3);
    h.input.held = states({components::isUp, components::isLeft, components::isButton1});
    h.form->DXInput1.Update();
    EXPECT_EQ(h.form->DXInput1.States.bits, h.input.held.bits);
    h.input.isActive = false;
    h.form->DXInput1.Update();
    EXPECT_EQ(h.form->DXInput1.States.bits, 0u);
    h.input.isActive = true;
    h.form->DXInput1.Update();
    EXPECT_EQ(h.form->DXInput1.States.bits, h.input.held.bits);
}

// --- Output files that cannot be written ------------------------------------------

struct OutputCase {
    const char* name;
    const char* prefix;   // shell before the program: limits
    const char* args;
    const char* named;    // the file the message must name
    bool made;            // the run started (the output failed at its end)
};

class UnwritableOutput : public ::testing::TestWithParam<OutputCase> {};

TEST_P(UnwritableOutput, IsAClearErrorAndANonZeroExit) {
    const OutputCase& c = GetParam();
    if (std::string(c.args).find("/dev/full") != std::string::npos && !fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    const fs::path dir = workDir("hb_faults_", std::string("out_") + c.name);
    std::ofstream(dir / "in.replay") << kHeader << "1 B\n400 U\n";
    std::ofstream(dir / "plain.txt") << "a file, not a folder\n";
    const ProgramRun r = runProgram(dir, c.prefix, c.args);
    EXPECT_EQ(r.status, 1) << "0: success reported; 124: a hang; -1: killed by a signal; " << r.err;
    EXPECT_NE(r.err.find(c.named), std::string::npos) << r.err;
    EXPECT_EQ(r.err.rfind("highway-borvale: ", 0), 0u) << r.err;
}

// SIGXFSZ is ignored so that a write past the file size limit fails with
// an error, as on a full disk, instead of killing the program.
INSTANTIATE_TEST_SUITE_P(
    Cases, UnwritableOutput,
    ::testing::Values(
        OutputCase{"TraceOnAFullDisk", "", "--headless --replay in.replay --trace /dev/full", "/dev/full", true},
        OutputCase{"TraceFillsTheSizeLimit", "trap '' XFSZ; ulimit -f 64;", "--headless --replay in.replay --trace big.jsonl",
                   "big.jsonl", true},
        OutputCase{"TraceInAMissingFolder", "", "--headless --replay in.replay --trace no/such/dir/t.jsonl", "no/such/dir/t.jsonl",
                   false},
        OutputCase{"TraceUnderAFile", "", "--headless --replay in.replay --trace plain.txt/t.jsonl", "plain.txt/t.jsonl", false},
        OutputCase{"ScreenshotOnAFullDisk", "", "--headless --replay in.replay --screenshot /dev/full", "/dev/full", true},
        OutputCase{"ScreenshotFillsTheSizeLimit", "trap '' XFSZ; ulimit -f 2;", "--headless --replay in.replay --screenshot s.png",
                   "s.png", true},
        OutputCase{"ScreenshotInAMissingFolder", "", "--headless --replay in.replay --screenshot no/dir/s.png", "no/dir/s.png", false},
        // A recording is made by a windowed game, but its file is opened
        // before the window: a bad path ends the program without one.
        OutputCase{"RecordInAMissingFolder", "env -u DISPLAY SDL_VIDEODRIVER=dummy", "--record no/dir/r.replay", "no/dir/r.replay",
                   false},
        OutputCase{"RecordUnderAFile", "env -u DISPLAY SDL_VIDEODRIVER=dummy", "--record plain.txt/r.replay", "plain.txt/r.replay",
                   false}),
    [](const ::testing::TestParamInfo<OutputCase>& info) { return std::string(info.param.name); });

TEST(UnwritableOutput, ATraceCutByTheSizeLimitIsReportedNotPassedOff) {
    const fs::path dir = workDir("hb_faults_", "trace_cut");
    std::ofstream(dir / "in.replay") << kHeader << "1 B\n400 U\n";
    const ProgramRun r = runProgram(dir, "trap '' XFSZ; ulimit -f 64;", "--headless --replay in.replay --trace big.jsonl");
    EXPECT_EQ(r.status, 1) << r.err;
    // What did reach the disk is cut short of the 401 ticks.
    const auto trace = lines(readAll(dir / "big.jsonl"));
    EXPECT_LT(trace.size(), 402u);
    EXPECT_NE(r.err.find("big.jsonl"), std::string::npos) << r.err;
}

TEST(UnwritableOutput, ARecordingOnAFullDiskIsAnErrorAtTheEndOfTheWindowedGame) {
    if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    if (!hasTool("Xvfb")) GTEST_SKIP() << "no Xvfb here";
    VirtualDisplay display;
    if (!display.ok()) GTEST_SKIP() << "no virtual display could be started";
    const fs::path dir = workDir("hb_faults_", "record_full");
    std::ofstream(dir / "in.replay") << kHeader << "1 B\n30 U\nkey p\nkey p\n10 L\n";
    const ProgramRun r = runProgram(dir, display.env() + " SDL_AUDIODRIVER=dummy HB_NO_MESSAGE_BOX=1",
                              "--replay in.replay --record /dev/full");
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.err.find("/dev/full"), std::string::npos) << r.err;
}

// --- Replay files cut off in the middle of a line -----------------------------------

struct CutCase {
    const char* name;
    const char* text;
    int line;        // the line named in the refusal; 0: the file is accepted
    size_t ticks;    // when accepted, the ticks that run
};

class CutReplay : public ::testing::TestWithParam<CutCase> {};

TEST_P(CutReplay, IsRefusedNamingItsLastLineOrRunsWhenTheLastLineIsWhole) {
    const CutCase& c = GetParam();
    const fs::path dir = workDir("hb_faults_", std::string("cut_") + c.name);
    std::ofstream(dir / "in.replay", std::ios::binary) << c.text;
    const ProgramRun r = runProgram(dir, "", "--headless --replay in.replay --trace out.jsonl");
    if (c.line == 0) {
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(lines(readAll(dir / "out.jsonl")).size(), 1 + c.ticks);
    } else {
        EXPECT_EQ(r.status, 1) << r.err;
        EXPECT_NE(r.err.find("in.replay:" + std::to_string(c.line) + ": "), std::string::npos) << r.err;
        // Refused before anything ran: no trace was written.
        EXPECT_TRUE(!fs::exists(dir / "out.jsonl") || readAll(dir / "out.jsonl").empty());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CutReplay,
    ::testing::Values(CutCase{"CountWithoutHeld", "highway-replay 1\nseed 5\n40 -\n40", 4, 0},
                      CutCase{"WholeLastLineWithoutNewline", "highway-replay 1\nseed 5\n40 -\n1 B\n7 U", 0, 48},
                      CutCase{"WholeLastLineWithCarriageReturn", "highway-replay 1\r\nseed 5\r\n9 UD\r", 0, 9},
                      CutCase{"KeyNameCut", "highway-replay 1\nseed 5\n3 -\nkey f", 4, 0},
                      CutCase{"KeyWithoutName", "highway-replay 1\nseed 5\n3 -\nkey", 4, 0},
                      CutCase{"FocusCut", "highway-replay 1\nseed 5\nfocus o", 3, 0},
                      CutCase{"HeaderCut", "highway-repl", 1, 0},
                      CutCase{"SeedCut", "highway-replay 1\nse", 2, 0},
                      CutCase{"SeedNumberMissing", "highway-replay 1\nseed", 2, 0},
                      CutCase{"InsideAUtf8Character", "highway-replay 1\nseed 5\n2 -\nkey \xc3", 4, 0},
                      CutCase{"AfterTheHeaderOnly", "highway-replay 1\n", 1, 0}),
    [](const ::testing::TestParamInfo<CutCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace hb::test
