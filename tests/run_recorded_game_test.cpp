// A record's replay plays to the end of its game and no further: the run
// ends with the first game that ends with the record's score and phase,
// or, when none does, as soon as nothing more can happen in it (on the
// title or at "FIM DO JOGO", paused or away for good, with no key and no
// button to come), however long the replay goes on idle. A replay that
// is not a record's plays to its end as ever; and --watch plays a record
// as --verify does.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "BoundedHost.h"
#include "ProgramRuns.h"
#include "front/Players.h"
#include "run/Play.h"

namespace hb::test {
namespace {

namespace fs = std::filesystem;

// Walks up and down across the road until no life is left: a game of 0
// points that ends in phase 1.
std::string gameOver(uint32_t seed = 2024) {
    std::string r = "highway-replay 1\nseed " + std::to_string(seed) + "\n1 B\n1 -\n";
    for (int i = 0; i < 12; ++i) r += "180 U\n180 D\n";
    return r;
}

// The most intervals a line can hold.
const std::string kEndless = "18446744073709551615 -\n";

// What a run of a replay came to: its intervals, and the interval each game
// ended in.
struct Played {
    uint64_t intervals = 0;
    std::vector<uint64_t> ends;
};

class Ends : public run::Listener {
public:
    explicit Ends(const run::Runner& runner) : runner_(runner) {}
    void happened(const run::Happening& h) override {
        if (h.event == GameEvent::GameEnded) ends.push_back(runner_.intervals());
    }
    std::vector<uint64_t> ends;

private:
    const run::Runner& runner_;
};

Played play(const std::string& text, std::optional<RecordedGame> recorded) {
    SessionData data;
    data.replay.emplace();
    std::string error;
    EXPECT_TRUE(replay::parse(text, "test.replay", *data.replay, error)) << error;
    data.recordedGame = recorded;
    Session session;
    EXPECT_TRUE(session.prepare(Options{}, std::move(data), error)) << error;
    BoundedHost host;
    run::RunSetup setup;
    setup.paint = false;
    run::Runner runner(session, host, std::move(setup));
    Ends ends(runner);
    runner.listen(&ends);
    runner.start();
    run::play(runner);
    return {runner.intervals(), ends.ends};
}

struct RecordCase {
    const char* name;
    std::string text;
    std::optional<RecordedGame> recorded;
    // The intervals the run comes to: a number, or (0) the interval the
    // last game heard ends in.
    uint64_t intervals;
    size_t ends;  // games heard to end
};

void PrintTo(const RecordCase& c, std::ostream* os) { *os << c.name; }

class RecordsReplay : public ::testing::TestWithParam<RecordCase> {};

TEST_P(RecordsReplay, PlaysNoFurtherThanAnythingCanHappen) {
    const RecordCase& c = GetParam();
    const Played p = play(c.text, c.recorded);
    EXPECT_EQ(p.ends.size(), c.ends);
    if (c.intervals == 0) {
        ASSERT_FALSE(p.ends.empty());
        EXPECT_EQ(p.intervals, p.ends.back()) << "it goes on after the game's end";
    } else {
        EXPECT_EQ(p.intervals, c.intervals);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RecordsReplay,
    ::testing::Values(
        // The record's game ends: so does the run, whatever comes after.
        RecordCase{"EndsWithItsGame", gameOver() + kEndless, RecordedGame{0, 1}, 0, 1},
        RecordCase{"EndsWithTheFirstGameOfItsScore", gameOver() + "30 -\n1 B\n1 -\n1 B\n" + gameOver().substr(27) + kEndless,
                   RecordedGame{0, 1}, 0, 1},
        RecordCase{"EndsWithItsGameWithAButtonToCome", gameOver() + kEndless + "1 B\n", RecordedGame{0, 1}, 0, 1},
        // No game of the record's ends: the run ends when none can start or end.
        RecordCase{"AnotherGameEndsThenIdle", gameOver() + kEndless, RecordedGame{999, 1}, 0, 1},
        // A game of its score in another phase is not the record's: the
        // run goes past it, and past a second one, until nothing can happen.
        RecordCase{"GamesOfItsScoreInAnotherPhase", gameOver() + "30 -\n1 B\n1 -\n1 B\n" + gameOver().substr(27) + kEndless,
                   RecordedGame{0, 2}, 0, 2},
        RecordCase{"IdleOnTheTitle", "highway-replay 1\nseed 3\n" + kEndless, RecordedGame{0, 1}, 1, 0},
        RecordCase{"PausedInAGameForGood", "highway-replay 1\nseed 3\n1 B\n300 U\nkey p\n" + kEndless, RecordedGame{0, 1}, 302, 0},
        RecordCase{"AwayFromAGameForGood", "highway-replay 1\nseed 3\n1 B\n300 U\nfocus off\n" + kEndless, RecordedGame{0, 1}, 302, 0},
        RecordCase{"OnTheTitleTheFocusChangesNothing",
                   "highway-replay 1\nseed 3\n10 -\nfocus off\n10 -\nfocus on\n" + kEndless + "focus off\n" + kEndless,
                   RecordedGame{0, 1}, 1, 0},
        // Something is still to come: it plays on.
        RecordCase{"AButtonToCome", "highway-replay 1\nseed 3\n5000 -\n1 B\n", RecordedGame{0, 1}, 5001, 0},
        RecordCase{"AKeyToCome", "highway-replay 1\nseed 3\n1 B\n300 U\nkey p\n5000 -\nkey p\n", RecordedGame{0, 1}, 5301, 0},
        RecordCase{"TheFocusToCome", "highway-replay 1\nseed 3\n1 B\n300 U\nfocus off\n5000 -\nfocus on\n100 -\n", RecordedGame{0, 1},
                   5401, 0},
        // A game in play may still end (or not: this one stands at the
        // start), so its idle intervals are played.
        RecordCase{"AGameGoingOn", "highway-replay 1\nseed 3\n1 B\n300 U\n5000 -\n", RecordedGame{0, 1}, 5301, 0},
        // Not a record's replay: played to its end, as ever.
        RecordCase{"NotARecordsReplay", gameOver() + "5000 -\n", std::nullopt, 1 + 1 + 12 * 360 + 5000, 1},
        RecordCase{"NotARecordsReplayOnTheTitle", "highway-replay 1\nseed 3\n5000 -\n", std::nullopt, 5000, 0}),
    [](const ::testing::TestParamInfo<RecordCase>& info) { return std::string(info.param.name); });

TEST(RecordsReplay, TheAutopilotIsNeverSettled) {
    Options o;
    o.autopilot = true;
    o.intervals = 100;
    Session session;
    std::string error;
    ASSERT_TRUE(session.prepare(o, error)) << error;
    BoundedHost host;
    run::Runner runner(session, host);
    runner.start();
    EXPECT_FALSE(runner.settled());
    run::play(runner);
    EXPECT_EQ(runner.intervals(), 100u);
}

// --watch plays a record's replay as --verify does: to its game's end.
TEST(WatchingARecord, PlaysItsReplayToItsGamesEnd) {
    const fs::path dir = workDir("recorded_", "watch");
    fs::create_directories(dir / "rec");
    std::ofstream(dir / "rec/records.txt") << " 1. 700 points phase 3 2026-12-18 10:00:00 - a.replay\n";
    std::ofstream(dir / "rec/a.replay") << "\xEF\xBB\xBFhighway-replay 1\nseed 31\n1 B\n";
    Options o;
    o.watch = 1;
    o.recordsDir = (dir / "rec").string();
    std::string path, error;
    SessionData data;
    ASSERT_TRUE(front::watchedReplay(o, path, data, error)) << error;
    EXPECT_EQ(path, (dir / "rec/a.replay").string());
    ASSERT_TRUE(data.replay.has_value());
    EXPECT_EQ(data.replay->seed, 31u);
    ASSERT_TRUE(data.recordedGame.has_value());
    EXPECT_EQ(data.recordedGame->score, 700u);
    EXPECT_EQ(data.recordedGame->phase, 3u);
}

// A record whose replay goes on idle without end after its game verifies,
// and one whose game is not there fails, both at once.
TEST(VerifyingARecord, AReplayThatGoesOnWithoutEndIsPlayedToItsGamesEndOnly) {
    const fs::path dir = workDir("recorded_", "verify");
    std::ofstream(dir / "over.replay") << gameOverReplay();
    ASSERT_EQ(runProgram(dir, "", "--headless --replay over.replay --records rec").status, 0);
    for (const auto& e : fs::directory_iterator(dir / "rec"))
        if (e.path().extension() == ".replay") std::ofstream(e.path(), std::ios::app) << kEndless;
    ProgramRun r = runProgram(dir, "", "--verify --records rec");
    EXPECT_EQ(r.status, 0) << "124: it played the whole tail; " << r.out << r.err;
    EXPECT_NE(r.out.find(": verified\n"), std::string::npos) << r.out;

    std::string table = readAll(dir / "rec/records.txt");
    const std::string score = " " + std::to_string(kGameOverScore) + " points";
    table.replace(table.find(score), score.size(), " 9 points");
    std::ofstream(dir / "rec/records.txt", std::ios::trunc) << table;
    r = runProgram(dir, "", "--verify --records rec");
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    EXPECT_NE(r.out.find("FAILS: its replay ends with" + score + " in phase 1"), std::string::npos) << r.out;
}

}  // namespace
}  // namespace hb::test
