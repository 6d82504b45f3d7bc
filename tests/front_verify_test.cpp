// Records with their proof, run through the program: a headless game that
// ends enters the table given with --records, marked "cheat" when F1 gave
// a life in it; --scores prints it; --verify replays it and holds, and
// catches a table edited by hand; keeping records changes neither the
// trace nor the screenshot.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include "ProgramRuns.h"
#include "front/Records.h"

namespace hb::test {
namespace {

namespace fs = std::filesystem;

int run(const fs::path& dir, const std::string& args, const std::string& out = "out.txt") {
    const std::string cmd = "cd '" + dir.string() + "' && '" HB_GAME_EXE "' " + args + " >" + out + " 2>err.txt";
    const int raw = std::system(cmd.c_str());
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
}

TEST(RecordsWithProof, AnEndedGameEntersAndVerifiesAndAnEditedTableIsCaught) {
    const fs::path dir = workDir("verify_", "game");
    std::ofstream(dir / "over.replay") << gameOverReplay();
    ASSERT_EQ(run(dir, "--headless --replay over.replay --records rec --trace with.jsonl --screenshot with.png"), 0)
        << readAll(dir / "err.txt");
    ASSERT_EQ(run(dir, "--headless --replay over.replay --trace without.jsonl --screenshot without.png"), 0);
    EXPECT_TRUE(readAll(dir / "with.jsonl") == readAll(dir / "without.jsonl")) << "keeping records changed the trace";
    EXPECT_TRUE(readAll(dir / "with.png") == readAll(dir / "without.png")) << "keeping records changed the screenshot";

    ASSERT_EQ(run(dir, "--scores --records rec"), 0);
    const std::string scores = readAll(dir / "out.txt");
    EXPECT_EQ(scores.rfind("# highway-borvale records 1\n 1. ", 0), 0u) << scores;

    ASSERT_EQ(run(dir, "--verify --records rec"), 0) << readAll(dir / "out.txt");
    EXPECT_NE(readAll(dir / "out.txt").find(": verified\n"), std::string::npos) << readAll(dir / "out.txt");

    // A score edited by hand no longer holds.
    std::string table = readAll(dir / "rec/records.txt");
    const size_t points = table.find(" points");
    ASSERT_NE(points, std::string::npos);
    size_t start = table.rfind(' ', points - 1) + 1;
    table.replace(start, points - start, "999999");
    std::ofstream(dir / "rec/records.txt", std::ios::trunc) << table;
    EXPECT_EQ(run(dir, "--verify --records rec"), 1);
    EXPECT_NE(readAll(dir / "out.txt").find("FAILS: its replay ends with"), std::string::npos) << readAll(dir / "out.txt");
}

TEST(RecordsWithProof, AMissingReplayFailsTheVerification) {
    const fs::path dir = workDir("verify_", "missing");
    fs::create_directories(dir / "rec");
    std::ofstream(dir / "rec/records.txt") << "# highway-borvale records 1\n 1. 500 points phase 1 2026-12-18 10:00:00 - gone.replay\n";
    EXPECT_EQ(run(dir, "--verify --records rec"), 1);
    EXPECT_NE(readAll(dir / "out.txt").find("FAILS: "), std::string::npos) << readAll(dir / "out.txt");
}

struct MarkCase {
    const char* name;
    const char* cheat;  // the replay's cheat statement
    bool f1;            // F1 pressed in the game
    bool marked;
};

void PrintTo(const MarkCase& c, std::ostream* os) { *os << c.name; }

class CheatMark : public ::testing::TestWithParam<MarkCase> {};

// Only a game in which F1 gave a spare life is marked; the mark and the
// replay's own cheat statement travel with the record, which verifies.
TEST_P(CheatMark, OnlyAGameInWhichF1GaveALifeIsMarked) {
    const MarkCase& c = GetParam();
    const fs::path dir = workDir("verify_", std::string("mark") + c.name);
    std::string replay = std::string("highway-replay 1\nseed 7\n") + c.cheat + "\n1 B\n10 -\n" + (c.f1 ? "key f1\n" : "");
    // Into the road and back until the last life is lost.
    for (int i = 0; i < 20; ++i) replay += "130 U\n130 D\n";
    std::ofstream(dir / "game.replay") << replay;
    ASSERT_EQ(run(dir, "--headless --replay game.replay --records rec"), 0) << readAll(dir / "err.txt");

    const std::string text = readAll(dir / "rec/records.txt");
    std::vector<front::Record> table;
    std::string error;
    ASSERT_TRUE(front::parseTable(text, table, error)) << error << "\n" << text;
    ASSERT_EQ(table.size(), 1u) << text;
    EXPECT_EQ(table[0].cheat, c.marked) << text;
    EXPECT_FALSE(table[0].assisted) << text;
    EXPECT_NE(text.find(c.marked ? "  cheat  " : "  -  "), std::string::npos) << text;
    const std::string kept = readAll(dir / "rec" / table[0].replay);
    EXPECT_NE(kept.find(std::string("\n") + c.cheat + "\n"), std::string::npos) << kept;
    EXPECT_EQ(kept.find("key f1\n") != std::string::npos, c.f1) << kept;

    ASSERT_EQ(run(dir, "--verify --records rec"), 0) << readAll(dir / "out.txt");
}

INSTANTIATE_TEST_SUITE_P(Cases, CheatMark,
                         ::testing::Values(MarkCase{"F1GaveALife", "cheat on", true, true},
                                           MarkCase{"CheatFileWithoutF1", "cheat on", false, false},
                                           MarkCase{"F1WithoutTheCheatFile", "cheat off", true, false}),
                         [](const ::testing::TestParamInfo<MarkCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace hb::test
