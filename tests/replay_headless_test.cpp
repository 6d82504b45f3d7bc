// End-to-end runs of the program itself: headless, driven by replay files,
// checked through the trace it writes and its exit status.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "ProgramRuns.h"
#include "assets/Catalogue.h"

namespace {

namespace fs = std::filesystem;
using hb::test::gameCommand;
using hb::test::member;
using hb::test::readAll;
using hb::test::runShell;
using hb::test::stateInt;
using hb::test::workDir;

// The header takes index 0 and a tick writes one line, so tick t is found at lines[t]. Intervals
// in which the game stands still write none, so the index is not the interval number.
struct GameRun {
    int status = -1;
    std::vector<std::string> lines;  // the trace, header first
    std::string stderrText;
};



GameRun runGame(const fs::path& dir, const std::string& replayText, const std::string& extraArgs = "") {
    std::ofstream(dir / "in.replay") << replayText;
    const std::string cmd = "cd '" + dir.string() + "' && " + gameCommand() + " --headless --replay in.replay --trace out.jsonl " +
                            extraArgs + " 2> err.txt";
    GameRun r;
    r.status = runShell(cmd);
    std::istringstream in(readAll(dir / "out.jsonl"));
    for (std::string line; std::getline(in, line);) r.lines.push_back(line);
    r.stderrText = readAll(dir / "err.txt");
    return r;
}



// The list is wrapped in commas and so is the wave sought, so that only whole numbers match: in
// [5,12] the text becomes ",5,12," and a search for ",2," finds nothing. The line has to be that
// of a tick, since the header has no list of sounds.
bool hasSound(const std::string& line, int wave) {
    const size_t at = line.find("\"sounds\":[");
    const size_t end = line.find(']', at);
    std::string list = ",";
    // 10 is the length of the text searched for above, from its first quote to the bracket, so the
    // copy starts at the first number. An empty list gives ",,", which matches no wave.
    list.append(line, at + 10, end - at - 10);
    list += ',';
    std::string item = ",";
    item += std::to_string(wave);
    item += ',';
    return list.find(item) != std::string::npos;
}

const char* kHeader = "highway-replay 1\nseed 2024\n";

// The replay lasts 5 + 1 + 3 = 9 intervals and gives 9 ticks. Button B goes down in the sixth,
// which is why lines[6] is the first of the game; esperafase falls by one a tick, from 379 there
// to 376 at tick 9.
TEST(HeadlessReplay, TheTitleThenANewGameWithItsOpening) {
    const GameRun r = runGame(workDir("hb_replay_", "newgame"), std::string(kHeader) + "5 -\n1 B\n3 -\n");
    ASSERT_EQ(r.status, 0) << r.stderrText;
    ASSERT_EQ(r.lines.size(), 1u + 9u);
    EXPECT_EQ(r.lines[0], "{\"trace\":\"highway-borvale\",\"version\":1,\"seed\":2024}");
    for (int t = 1; t <= 5; ++t) EXPECT_EQ(stateInt(r.lines[static_cast<size_t>(t)], "tela"), 1);
    const std::string& start = r.lines[6];
    EXPECT_EQ(member(start, "tick"), 6);
    EXPECT_EQ(stateInt(start, "tela"), 2);
    EXPECT_EQ(stateInt(start, "esperafase"), 379);
    EXPECT_TRUE(hasSound(start, hb::assets::kIntroducao)) << "the opening sound plays on the game's first tick";
    EXPECT_EQ(stateInt(r.lines[9], "esperafase"), 376);
}

// Of the 2 + 10 + 1 + 7 + 1 = 21 intervals only 4 become ticks. Tick 3 comes after the 10 paused
// intervals, at 2 + 10 + 1 = 13, and tick 4 after the 7 without focus, at 13 + 7 + 1 = 21.
TEST(HeadlessReplay, PauseAndFocusLossStopTheTicksAndNothingIsCaughtUp) {
    const GameRun r = runGame(workDir("hb_replay_", "pause"), std::string(kHeader) +
                                                "2 -\nkey p\n10 B\nkey p\n1 -\nfocus off\n7 B\nfocus on\n1 -\n");
    ASSERT_EQ(r.status, 0) << r.stderrText;
    ASSERT_EQ(r.lines.size(), 1u + 4u);
    EXPECT_EQ(member(r.lines[3], "tick"), 3);
    EXPECT_EQ(member(r.lines[3], "interval"), 13);
    EXPECT_EQ(member(r.lines[4], "interval"), 21);
    EXPECT_EQ(stateInt(r.lines[4], "tela"), 1) << "B held while paused or away started nothing";
}

TEST(HeadlessReplay, TheCheatFileCountsOnlyAsAFileInTheCurrentDirectory) {
    // Two presses of F1 fall between the two ticks, so the second tick shows their effect: with
    // the cheat file the lives go from 3 to 5, otherwise they stay at 3.
    const std::string replay = std::string(kHeader) + "1 -\nkey f1\nkey f1\n1 -\n";
    const struct {
        const char* name;
        int setup;  // 0 none, 1 file, 2 folder
        long long vidas;
    } cases[] = {{"nocheat", 0, 3}, {"cheatfile", 1, 5}, {"cheatfolder", 2, 3}};
    for (const auto& c : cases) {
        const fs::path dir = workDir("hb_replay_", c.name);
        // The file is left empty, because its presence is what counts and not its content.
        if (c.setup == 1) std::ofstream(dir / "Cheat.dat") << "";
        if (c.setup == 2) fs::create_directory(dir / "Cheat.dat");
        const GameRun r = runGame(dir, replay);
        ASSERT_EQ(r.status, 0) << r.stderrText;
        ASSERT_EQ(r.lines.size(), 3u);
        EXPECT_EQ(stateInt(r.lines[2], "vidas"), c.vidas) << c.name;
        EXPECT_NE(r.lines[2].find(c.vidas == 5 ? "\"trapaca\":true" : "\"trapaca\":false"), std::string::npos) << c.name;
    }
}

// Three ticks are traced before the key, and the 50 intervals after it leave no line. Leaving this
// way counts as success, hence status 0.
TEST(HeadlessReplay, EscEndsTheRunAtOnce) {
    const GameRun r = runGame(workDir("hb_replay_", "esc"), std::string(kHeader) + "3 -\nkey esc\n50 -\n");
    EXPECT_EQ(r.status, 0) << r.stderrText;
    EXPECT_EQ(r.lines.size(), 1u + 3u);
}

TEST(HeadlessReplay, WalkingIntoTrafficEndsTheGameAndANewPressReturnsToTheTitle) {
    // Walk up and down across the road: the character is hit again and again
    // until no spare life is left; then the message, and a new press of Z.
    std::string replay = std::string(kHeader) + "1 B\n1 -\n";
    // Twelve rounds of 180 up and 180 down make 4320 intervals, which have to be enough to lose
    // all lives with this seed.
    for (int i = 0; i < 12; ++i) replay += "180 U\n180 D\n";
    // The idle interval before B releases the buttons, so that B counts as a new press. The tail
    // of fixed length also lets the checks below count back from the end of the trace.
    const GameRun r = runGame(workDir("hb_replay_", "gameover"), replay + "1 -\n1 B\n3 -\n");
    ASSERT_EQ(r.status, 0) << r.stderrText;
    size_t firstMessage = 0;
    for (size_t i = 1; i < r.lines.size(); ++i)
        if (r.lines[i].find("\"FIM DO JOGO\"") != std::string::npos) {
            firstMessage = i;
            break;
        }
    ASSERT_GT(firstMessage, 0u) << "no game over in 6000 ticks of walking into the traffic";
    EXPECT_EQ(stateInt(r.lines[firstMessage], "vidas"), 0);
    EXPECT_EQ(stateInt(r.lines[firstMessage], "contador"), 200);
    // The last three lines are the idle ticks, n - 3 to n - 1, so n - 4 is the press of B. In that
    // tick the state has already changed to the title, while the picture was still drawn for the
    // game.
    const size_t n = r.lines.size();
    EXPECT_EQ(stateInt(r.lines[n - 4], "tela"), 1) << "the tick of the new press ends on the title";
    EXPECT_NE(r.lines[n - 4].find("\"FIM DO JOGO\""), std::string::npos) << "its frame still shows the game";
    EXPECT_NE(r.lines[n - 3].find("\"HIGHWAY\""), std::string::npos) << "the title from the next tick on";
}

TEST(HeadlessReplay, BadInputEndsTheProgramBeforeAnythingRunsNamingFileAndLine) {
    const fs::path dir = workDir("hb_replay_", "bad");
    const GameRun r = runGame(dir, std::string(kHeader) + "3 -\n2 Q\n");
    EXPECT_NE(r.status, 0);
    EXPECT_NE(r.stderrText.find("in.replay:4:"), std::string::npos) << r.stderrText;

    const struct {
        const char* args;
        const char* says;
    } cases[] = {
        {"--headless --replay /nonexistent/x.replay", "/nonexistent/x.replay"},
        {"--headless --intervals 3 --trace /nonexistent/dir/t.jsonl", "/nonexistent/dir/t.jsonl"},
        {"--headless --intervals 3 --screenshot /nonexistent/dir/s.png", "/nonexistent/dir/s.png"},
        {"--bogus", "--bogus"},
        {"--assets /nonexistent/assets --headless --intervals 1", "/nonexistent/assets"},
    };
    for (const auto& c : cases) {
        const std::string cmd = gameCommand() + " " + c.args + " 2> '" + (dir / "e.txt").string() + "'";
        EXPECT_GT(runShell(cmd), 0) << c.args;
        EXPECT_NE(readAll(dir / "e.txt").find(c.says), std::string::npos) << c.args << ": " << readAll(dir / "e.txt");
    }
}

TEST(HeadlessReplay, AFullTraceDiskIsAnErrorNotASilentlyTruncatedFile) {
    if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full here";
    const fs::path dir = workDir("hb_replay_", "full");
    const std::string cmd = gameCommand() + " --headless --intervals 200 --trace /dev/full 2> '" + (dir / "e.txt").string() + "'";
    EXPECT_GT(runShell(cmd), 0);
    EXPECT_NE(readAll(dir / "e.txt").find("/dev/full"), std::string::npos);
}

TEST(HeadlessReplay, TheSameReplayGivesTheSameTraceAndScreenshot) {
    // The 400 idle intervals outlast the opening wait of about 380 ticks, so the walking up and
    // left takes place in the running game.
    const std::string replay = std::string(kHeader) + "2 -\n1 B\n400 -\n120 U\n30 L\n";
    const fs::path a = workDir("hb_replay_", "same_a"), b = workDir("hb_replay_", "same_b");
    const GameRun ra = runGame(a, replay, "--screenshot shot.png");
    const GameRun rb = runGame(b, replay, "--screenshot shot.png");
    ASSERT_EQ(ra.status, 0) << ra.stderrText;
    EXPECT_EQ(ra.lines, rb.lines);
    const std::string shot = readAll(a / "shot.png");
    // Guards the comparison that follows: two missing or empty pictures would be equal as well.
    EXPECT_GT(shot.size(), 1000u);
    EXPECT_EQ(shot, readAll(b / "shot.png"));
}

// Without --screenshot a headless run sets no pixels; the game must not
// notice. The autopilot plays a game through phases, items and the score
// texts, so its trace covers every kind of drawing call.
TEST(HeadlessReplay, TheTraceIsTheSameWithOrWithoutAScreenshot) {
    // Both runs share the folder but write different traces, and the screenshot option is the only
    // other difference between them.
    const fs::path dir = workDir("hb_replay_", "paint");
    const std::string args = "--headless --seed 7 --autopilot --intervals 4000 --trace ";
    const hb::test::ProgramRun shot = hb::test::runProgram(dir, "", args + "a.jsonl --screenshot shot.png");
    const hb::test::ProgramRun plain = hb::test::runProgram(dir, "", args + "b.jsonl");
    ASSERT_EQ(shot.status, 0) << shot.err;
    ASSERT_EQ(plain.status, 0) << plain.err;
    const std::string a = readAll(dir / "a.jsonl");
    // A trace this long shows that the run was really recorded, so the equality is not that of two
    // empty files.
    EXPECT_GT(a.size(), 100000u);
    EXPECT_EQ(a, readAll(dir / "b.jsonl"));
}

TEST(ExportAssets, WritesEveryPictureAndSoundThatLoadsBackWithAssets) {
    const fs::path dir = workDir("hb_replay_", "export");
    const std::string exe = HB_GAME_EXE;
    ASSERT_EQ(std::system(("'" + exe + "' --export-assets '" + (dir / "a").string() + "'").c_str()), 0);
    size_t files = 0;
    for (const auto& e : fs::recursive_directory_iterator(dir / "a")) files += e.is_regular_file();
    EXPECT_EQ(files, 53u + 8u);
    EXPECT_TRUE(fs::exists(dir / "a" / "Borvale" / "12-Seu Borvale-13.png"));
    EXPECT_TRUE(fs::exists(dir / "a" / "Waves" / "7-Introducao.wav"));
    const std::string run = gameCommand() + " --headless --intervals 2 --assets '" + (dir / "a").string() + "'";
    EXPECT_EQ(runShell(run), 0);

    // A picture of the wrong size is refused, naming the file.
    fs::copy_file(dir / "a" / "Icones" / "04-Pneu1.png", dir / "a" / "Icones" / "00-Sombra.png",
                  fs::copy_options::overwrite_existing);
    const std::string bad = run + " 2> '" + (dir / "e.txt").string() + "'";
    EXPECT_GT(runShell(bad), 0);
    EXPECT_NE(readAll(dir / "e.txt").find("00-Sombra.png"), std::string::npos) << readAll(dir / "e.txt");
}

}  // namespace
