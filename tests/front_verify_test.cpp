// Records with their proof, run through the program: a headless game that
// ends enters the table given with --records, marked "cheat" when F1 gave
// a life in it; --scores prints it; --verify replays it and holds, and
// catches a table edited by hand, in its score or its phase; keeping
// records changes neither the trace nor the screenshot. Only a player's
// game that scored is a record: none the autopilot played, none of no
// points. And --share puts a record's replay in a link, and nothing else.
#include <gtest/gtest.h>

#include <cstdio>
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
    return runShell("cd '" + dir.string() + "' && " + gameCommand() + " " + args + " >" + out + " 2>err.txt");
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
}

// A line edited by hand no longer holds, in its score or in its phase
// alone: --verify says what the replay really ends with.
TEST(RecordsWithProof, ATableEditedInItsScoreOrItsPhaseAloneFails) {
    // The score and phase of a line as the table writes them.
    const auto line = [](uint32_t score, unsigned phase) {
        char text[64];
        std::snprintf(text, sizeof text, "%10u points  phase %3u  ", score, phase);
        return std::string(text);
    };
    struct Edit {
        const char* name;
        uint32_t score;
        unsigned phase;
    };
    for (const Edit& e : {Edit{"score", 999999, 1}, Edit{"phase", kGameOverScore, 2}}) {
        SCOPED_TRACE(e.name);
        const fs::path dir = workDir("verify_", std::string("edited_") + e.name);
        std::ofstream(dir / "over.replay") << gameOverReplay();
        ASSERT_EQ(run(dir, "--headless --replay over.replay --records rec"), 0) << readAll(dir / "err.txt");
        std::string table = readAll(dir / "rec/records.txt");
        const size_t at = table.find(line(kGameOverScore, 1));
        ASSERT_NE(at, std::string::npos) << table;
        table.replace(at, line(kGameOverScore, 1).size(), line(e.score, e.phase));
        std::ofstream(dir / "rec/records.txt", std::ios::trunc) << table;
        EXPECT_EQ(run(dir, "--verify --records rec"), 1) << readAll(dir / "out.txt");
        const std::string said = "FAILS: its replay ends with " + std::to_string(kGameOverScore) + " points in phase 1\n";
        EXPECT_NE(readAll(dir / "out.txt").find(said), std::string::npos) << readAll(dir / "out.txt");
    }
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
    // The game of gameOverReplay, F1 pressed in its opening, and more
    // crossings for the life it may give.
    std::string replay = std::string("highway-replay 1\nseed 12345\n") + c.cheat + "\n40 -\n1 B\n10 -\n" + (c.f1 ? "key f1\n" : "") +
                         "370 -\n33 L\n3 U\n21 -\n160 U\n";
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

namespace hb::test {
namespace {

// --share N puts the record's replay in the link, and nothing else: a
// record whose file is a link out of the records folder (to a secret of
// the player's, to /proc/self/environ) or is not a replay is refused, with
// nothing on standard output. A link to a replay inside the folder is
// shared as the replay itself is.
TEST(SharingARecord, OnlyAReplayOfTheRecordsFolderIsShared) {
    struct Case {
        const char* name;
        // Puts something in the place of the record's replay `at` (its
        // own bytes are `replay`), in the test's folder `dir`.
        void (*place)(const fs::path& dir, const fs::path& at, const std::string& replay);
        bool shared;
        const char* says;
    };
    const Case cases[] = {
        {"TheReplay", [](const fs::path&, const fs::path&, const std::string&) {}, true, ""},
        {"ALinkToAReplayInTheFolder",
         [](const fs::path& dir, const fs::path& at, const std::string& replay) {
             fs::create_directories(dir / "rec/kept");
             std::ofstream(dir / "rec/kept/game.replay") << replay;
             fs::remove(at);
             fs::create_symlink("kept/game.replay", at);
         },
         true, ""},
        {"ALinkToASecretOutside",
         [](const fs::path& dir, const fs::path& at, const std::string&) {
             std::ofstream(dir / "secret.txt") << "highway-replay 1\nseed 1\n# the player's secret\n";
             fs::remove(at);
             fs::create_symlink(dir / "secret.txt", at);
         },
         false, "is a link out of the records folder"},
        {"ALinkOutThroughTheFolder",
         [](const fs::path& dir, const fs::path& at, const std::string&) {
             std::ofstream(dir / "secret.txt") << "highway-replay 1\nseed 1\n";
             fs::remove(at);
             fs::create_symlink("../rec/../secret.txt", at);
         },
         false, "is a link out of the records folder"},
        {"ALinkToTheEnvironment",
         [](const fs::path&, const fs::path& at, const std::string&) {
             fs::remove(at);
             fs::create_symlink("/proc/self/environ", at);
         },
         false, "is a link out of the records folder"},
        {"AFileThatIsNoReplay",
         [](const fs::path&, const fs::path& at, const std::string&) { std::ofstream(at, std::ios::trunc) << "HOME=/home/me\nTOKEN=x\n"; },
         false, "the record's file is not a replay, and only a replay is shared"},
        {"AnEmptyFile", [](const fs::path&, const fs::path& at, const std::string&) { std::ofstream(at, std::ios::trunc); }, false,
         "the record's file is not a replay"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path dir = workDir("share_", c.name);
        std::ofstream(dir / "over.replay") << gameOverReplay();
        ASSERT_EQ(run(dir, "--headless --replay over.replay --records rec"), 0) << readAll(dir / "err.txt");
        std::vector<front::Record> table;
        std::string error;
        ASSERT_TRUE(front::parseTable(readAll(dir / "rec/records.txt"), table, error)) << error;
        ASSERT_EQ(table.size(), 1u);
        const fs::path at = dir / "rec" / table[0].replay;
        const std::string replay = readAll(at);
        c.place(dir, at, replay);

        const int status = run(dir, "--share 1 --records rec --page https://borvale.example/");
        const std::string out = readAll(dir / "out.txt"), err = readAll(dir / "err.txt");
        if (c.shared) {
            EXPECT_EQ(status, 0) << err;
            EXPECT_EQ(out.rfind("https://borvale.example/#watch=", 0), 0u) << out;
            EXPECT_TRUE(err.empty()) << err;
            continue;
        }
        EXPECT_EQ(status, 1) << out;
        EXPECT_TRUE(out.empty()) << "something was shared: " << out;
        EXPECT_NE(err.find("highway-borvale: --share 1: "), std::string::npos) << err;
        EXPECT_NE(err.find(c.says), std::string::npos) << err;
    }
}

}  // namespace
}  // namespace hb::test
