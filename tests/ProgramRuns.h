// Helpers for tests that run the program itself and read what it wrote:
// fresh working folders, whole files, members of trace lines, and a run of
// the program with its status and output.
#pragma once

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace hb::test {

// A fresh working folder per test (prefix and name keep tests apart), so
// that a Cheat.dat or output of one test never reaches another.
inline std::filesystem::path workDir(const std::string& prefix, const std::string& name) {
    const std::filesystem::path dir = std::filesystem::path(::testing::TempDir()) / (prefix + name);
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir;
}

// One game, from the title to "FIM DO JOGO": it takes the first item
// (and its time bonus), then walks up and down across the road until no
// life is left. 408 points in phase 1: a game that scores, as a record's
// must.
constexpr uint32_t kGameOverScore = 408;
inline std::string gameOverReplay() {
    std::string r = "highway-replay 1\nseed 12345\n40 -\n1 B\n380 -\n33 L\n3 U\n21 -\n160 U\n";
    for (int i = 0; i < 12; ++i) r += "180 U\n180 D\n";
    return r;
}

inline std::string readAll(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// The integer value of a member of a trace line's "state" object, or
// -999999 when it is not there.
inline long long stateInt(const std::string& line, const std::string& name) {
    const size_t state = line.find("\"state\":{");
    const size_t at = line.find("\"" + name + "\":", state);
    if (state == std::string::npos || at == std::string::npos) return -999999;
    return std::stoll(line.substr(at + name.size() + 3));
}

// The integer value of the first member of that name in a trace line.
inline long long member(const std::string& line, const std::string& name) {
    const size_t at = line.find("\"" + name + "\":");
    return at == std::string::npos ? -999999 : std::stoll(line.substr(at + name.size() + 3));
}

// What a run of the program gave: its exit status (-1 when a signal ended
// it) and what it wrote to standard output and error.
struct ProgramRun {
    int status = -1;
    std::string out, err;
};

// The most a test lets one run of the program take: far more than any of
// the tests' runs needs on any machine, and still a failure in minutes, not
// at the test runner's own limit, when a fault keeps a run from ending.
inline constexpr int kProgramSeconds = 120;

// The program as a test's shell command starts it: under that time limit
// (`timeout`, which exits with 124 when the limit ends the run, and kills a
// run that outlives the limit by 10 s, exiting with 137).
inline std::string gameCommand() { return "timeout -k 10 " + std::to_string(kProgramSeconds) + " '" HB_GAME_EXE "'"; }

// Runs a shell command that starts the program through gameCommand: its
// exit status, or -1 when a signal ended the shell. A run the time limit
// ended fails the test, naming the command, whatever status it expects.
inline int runShell(const std::string& cmd) {
    const int raw = std::system(cmd.c_str());
    const int status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    if (status == 124 || status == 137)
        ADD_FAILURE() << "the program did not end within " << kProgramSeconds << " s: " << cmd;
    return status;
}

// Runs the game in `dir` with a shell prefix (environment, limits, a pipe
// into it) and arguments, under the time limit.
inline ProgramRun runProgram(const std::filesystem::path& dir, const std::string& prefix, const std::string& args) {
    const std::string cmd = "cd '" + dir.string() + "' && " + prefix + " " + gameCommand() + " " + args + " > out.txt 2> err.txt";
    ProgramRun r;
    r.status = runShell(cmd);
    r.out = readAll(dir / "out.txt");
    r.err = readAll(dir / "err.txt");
    return r;
}

}  // namespace hb::test
