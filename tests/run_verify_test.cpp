// The verification of a run (run/Verify.h): the quiet run that plays the
// rules alone gives, tick for tick, the state a full drawing run gives, for
// every replay the tests hold and for the soak's random input; it ends
// within its budget whatever the replay holds (a pause of 2^64 intervals,
// an idle tail of as many, Z held forever after a game), with the verdict;
// and after its first run it allocates nothing in a tick. Through the
// program: --verify of forged tables and --budget.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "CountingAllocator.h"
#include "ProgramRuns.h"
#include "run/Play.h"
#include "run/Replay.h"
#include "run/Session.h"
#include "run/Soak.h"
#include "run/Trace.h"
#include "run/Verify.h"

namespace hb::test {
namespace {

namespace fs = std::filesystem;

constexpr const char* kForever = "18446744073709551615";  // 2^64 - 1 intervals

// A hash of the whole game state after each tick, in order.
class StateHashes : public run::Listener {
public:
    void afterTick(uint64_t tick, const TJogo& g, const components::TickLog&) override {
        line_.clear();
        trace::formatTick(line_, tick, 0, g, empty_);
        hashes.push_back(std::hash<std::string_view>{}(line_));
    }
    std::vector<size_t> hashes;

private:
    std::string line_;
    components::TickLog empty_;
};

// What the full run of a replay gives: it draws every frame and logs every
// call, as a headless run with a trace and a screenshot does.
struct FullRun {
    bool parsed = false;
    StateHashes states;
    run::LastGame games;
    uint64_t ticks = 0;
};

// The full run goes as far as the verification went (a stretch of 2^64
// intervals it would walk one by one, to the end of time), and no further
// than `mostIntervals`.
FullRun fullRun(const std::string& text, std::optional<RecordedGame> claim, uint64_t mostTicks, uint64_t mostIntervals) {
    FullRun out;
    SessionData data;
    data.replay.emplace();
    std::string error;
    if (!replay::parse(text, "replay", *data.replay, error)) return out;
    out.parsed = true;
    data.recordedGame = claim;
    Options options;
    options.headless = true;
    Session session;
    EXPECT_TRUE(session.prepare(options, std::move(data), error)) << error;
    run::RunSetup setup;
    setup.logTicks = true;
    setup.fileSearch = [](const char*) { return false; };
    run::HeadlessHost host;
    run::Runner runner(session, host, std::move(setup));
    runner.listen(&out.states);
    runner.listen(&out.games);
    runner.start();
    while (!runner.ended() && runner.ticks() < mostTicks && runner.intervals() < mostIntervals) {
        run::step(runner);
        const std::optional<uint64_t> due = runner.nextDue();
        if (!due) break;
        host.wait(due);
    }
    out.ticks = runner.ticks();
    return out;
}

// The verification and the full run agree on every tick the verification
// ran (it may stop earlier: nothing more could happen), on the game it
// reaches and on the tick that game ended in.
void expectSameRun(run::Verifier& verifier, const std::string& text, std::optional<RecordedGame> claim = std::nullopt) {
    StateHashes quiet;
    verifier.watchTicks(&quiet);
    // Far beyond any replay of the tests that ends, short of the default
    // bound, so that one whose input goes on for ever is compared as far.
    constexpr uint64_t kMostIntervals = 300000;
    run::VerifyRequest request;
    request.claim = claim;
    request.budget = kMostIntervals;
    verifier.begin(text, request);
    ASSERT_TRUE(verifier.run(UINT64_MAX));
    verifier.watchTicks(nullptr);
    const run::Verdict& v = verifier.verdict();
    const FullRun full = fullRun(text, claim, v.ticks, kMostIntervals);
    if (!full.parsed) {
        EXPECT_EQ(v.status, run::VerifyStatus::NotAReplay);
        return;
    }
    EXPECT_EQ(v.ticks, quiet.hashes.size());
    ASSERT_LE(full.states.hashes.size(), quiet.hashes.size());
    for (size_t i = 0; i < full.states.hashes.size(); ++i)
        ASSERT_EQ(quiet.hashes[i], full.states.hashes[i]) << "the states differ after tick " << i + 1;
    // A stretch the full run could not walk through: compared as far as it went.
    if (full.ticks < v.ticks || v.status == run::VerifyStatus::TooLong) return;
    EXPECT_EQ(v.gameEnded, full.games.ended);
    if (full.games.ended) {
        EXPECT_EQ(v.score, full.games.last.score);
        EXPECT_EQ(v.phase, full.games.last.phase);
        EXPECT_EQ(v.endTick, full.games.last.tick);
        EXPECT_EQ(v.cheatLife, full.games.last.cheatUsed);
    }
}

std::vector<fs::path> filesIn(const fs::path& dir) {
    std::vector<fs::path> out;
    for (const auto& e : fs::directory_iterator(dir))
        if (e.is_regular_file()) out.push_back(e.path());
    std::sort(out.begin(), out.end());
    return out;
}

TEST(VerifyingARun, GivesTheFullRunsStateOnEveryTickOfEveryReplayOfTheTests) {
    run::Verifier verifier;
    std::vector<fs::path> files = filesIn(fs::path(HB_SOURCE_DIR) / "tests/release/replays");
    for (const fs::path& p : filesIn(fs::path(HB_SOURCE_DIR) / "fuzz/corpus/replay")) files.push_back(p);
    files.push_back(fs::path(HB_SOURCE_DIR) / "web/phase2.replay");
    ASSERT_GE(files.size(), 5u);
    for (const fs::path& p : files) {
        SCOPED_TRACE(p.string());
        expectSameRun(verifier, readAll(p));
    }
    SCOPED_TRACE("the game-over replay, as a record's");
    expectSameRun(verifier, gameOverReplay(), RecordedGame{kGameOverScore, 1});
    EXPECT_TRUE(verifier.verdict().counts());
    EXPECT_EQ(verifier.verdict().score, kGameOverScore);
}

// The soak's random input (pauses, spells without the focus, F1 with the
// cheat file, any held states), recorded as a replay.
std::string soakReplay(uint32_t seed, uint64_t ticks) {
    const fs::path dir = workDir("verify_soak_", std::to_string(seed));
    Options options;
    options.headless = true;
    options.noSound = true;
    options.soakTicks = ticks;
    options.seed = seed;
    options.recordPath = (dir / "soak.replay").string();
    Session session;
    std::string error;
    EXPECT_TRUE(session.prepare(options, error)) << error;
    const soak::Result result = soak::play(session);
    EXPECT_EQ(result.ticks, ticks);
    return readAll(dir / "soak.replay");
}

TEST(VerifyingARun, GivesTheFullRunsStateOnEveryTickOfTheSoaksRandomInput) {
    run::Verifier verifier;
    for (uint32_t seed : {1u, 77u, 4242u}) {
        SCOPED_TRACE("soak seed " + std::to_string(seed));
        const std::string text = soakReplay(seed, 30000);
        ASSERT_NE(text.find("highway-replay"), std::string::npos);
        expectSameRun(verifier, text);
    }
}

// Replays that never end by themselves, each with what its verification
// says, well within the budget or at it.
TEST(VerifyingARun, EndsWithItsVerdictWhateverTheReplayHolds) {
    const std::string game = gameOverReplay();
    const std::string idle = std::string(kForever) + " -\n";
    std::string pausedBeforeTheEnd = game;
    pausedBeforeTheEnd.insert(pausedBeforeTheEnd.find("160 U\n"), std::string("key p\n") + idle + "key p\n");
    struct Case {
        const char* name;
        std::string text;
        std::optional<RecordedGame> claim;
        run::VerifyStatus status;
        uint64_t mostIntervals;  // it stops by then
        uint64_t budget = run::kDefaultVerifyBudget;
    };
    const uint64_t gameIntervals = 40 + 1 + 380 + 33 + 3 + 21 + 160 + 12 * 360;
    const Case cases[] = {
        {"an idle link alone", "highway-replay 1\nseed 1\n" + idle, std::nullopt, run::VerifyStatus::NoGameEnded, 0},
        {"an idle tail after a game", game + idle, std::nullopt, run::VerifyStatus::Counts, gameIntervals},
        {"an idle tail after a record's game", game + idle, RecordedGame{kGameOverScore, 1}, run::VerifyStatus::Counts,
         gameIntervals},
        {"a claim never reached, then idle", game + idle, RecordedGame{999, 1}, run::VerifyStatus::NotTheClaim, gameIntervals},
        {"Z held forever after the game", game + kForever + " B\n", std::nullopt, run::VerifyStatus::TooLong, 100000, 100000},
        {"Z held forever after a claim never reached", game + kForever + " B\n", RecordedGame{999, 1},
         run::VerifyStatus::TooLong, 100000, 100000},
        {"a pause of 2^64 intervals before the game's end", pausedBeforeTheEnd, RecordedGame{kGameOverScore, 1},
         run::VerifyStatus::TooLong, UINT64_MAX},
        {"paused forever on the title", "highway-replay 1\nseed 1\nkey p\n" + idle + "key p\n", std::nullopt,
         run::VerifyStatus::TooLong, UINT64_MAX},
        {"away for good during a game", "highway-replay 1\nseed 1\n40 -\n1 B\n50 U\nfocus off\n" + std::string(kForever) + " U\n",
         std::nullopt, run::VerifyStatus::NoGameEnded, 92},
    };
    run::Verifier verifier;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        run::VerifyRequest request;
        request.claim = c.claim;
        request.budget = c.budget;
        verifier.begin(c.text, request);
        ASSERT_TRUE(verifier.run(UINT64_MAX));
        const run::Verdict& v = verifier.verdict();
        EXPECT_EQ(v.status, c.status) << run::statusText(v.status);
        EXPECT_LE(v.intervals, c.mostIntervals);
        if (c.status == run::VerifyStatus::Counts || c.status == run::VerifyStatus::NotTheClaim) {
            EXPECT_EQ(v.score, kGameOverScore);
            EXPECT_EQ(v.phase, 1);
        }
    }
}

TEST(VerifyingARun, StopsAtTheBudgetGivenAndRunsInSlices) {
    const std::string game = gameOverReplay();
    run::Verifier verifier;
    run::VerifyRequest request;
    request.budget = 1000;
    verifier.begin(game, request);
    EXPECT_FALSE(verifier.run(600));
    EXPECT_EQ(verifier.intervals(), 600u);
    EXPECT_TRUE(verifier.run(600));
    EXPECT_EQ(verifier.verdict().status, run::VerifyStatus::TooLong);
    EXPECT_EQ(verifier.verdict().intervals, 1000u);
    EXPECT_STREQ(run::statusText(verifier.verdict().status), "too long to verify");

    // In slices of any size, the same verdict as in one.
    const run::Verdict whole = run::verifyRun(game);
    ASSERT_TRUE(whole.counts());
    for (uint64_t slice : {1ull, 7ull, 1000ull}) {
        verifier.begin(game);
        int calls = 0;
        while (!verifier.run(slice)) ++calls;
        EXPECT_GT(calls, 0);
        EXPECT_EQ(verifier.verdict().ticks, whole.ticks);
        EXPECT_EQ(verifier.verdict().endTick, whole.endTick);
        EXPECT_EQ(verifier.verdict().score, whole.score);
    }
}

TEST(VerifyingARun, SaysWhatTheReplaySaysAndWhyBytesAreNotAReplay) {
    std::string said = gameOverReplay();
    said.insert(said.find("40 -"), "cheat off\nspeed 75\n");
    const run::Verdict v = run::verifyRun(said);
    EXPECT_EQ(v.cheatFile, std::optional<bool>(false));
    EXPECT_EQ(v.speed, std::optional<int>(75));
    EXPECT_TRUE(v.counts());

    const run::Verdict bad = run::verifyRun("highway-replay 1\nseed 1\n12 Q\n");
    EXPECT_EQ(bad.status, run::VerifyStatus::NotAReplay);
    EXPECT_NE(bad.why.find("replay:3:"), std::string::npos) << bad.why;
}

TEST(VerifyingARun, AllocatesNothingInATickAfterItsFirstRun) {
    const std::string text = soakReplay(9, 20000);
    run::Verifier verifier;
    verifier.begin(text);
    verifier.run(UINT64_MAX);
    const run::Verdict first = verifier.verdict();
    const soak::AllocationCounter& counter = allocationCounter();
    verifier.begin(text);
    verifier.run(1);  // the first interval: the form's first tick
    counter.count(true);
    const uint64_t before = counter.total();
    verifier.run(UINT64_MAX);
    const uint64_t made = counter.total() - before;
    counter.count(false);
    EXPECT_EQ(made, 0u) << "allocations in " << verifier.verdict().ticks << " ticks";
    EXPECT_EQ(verifier.verdict().ticks, first.ticks);
    EXPECT_GT(first.ticks, 10000u);
}

// Verifiers share nothing that changes: one per thread, each gives what a
// verifier alone gives.
TEST(VerifyingARun, OnePerThreadGivesWhatOneAloneGives) {
    const std::vector<std::string> texts = {soakReplay(31, 15000), soakReplay(32, 15000), gameOverReplay(),
                                            readAll(fs::path(HB_SOURCE_DIR) / "tests/release/replays/long3.replay")};
    std::vector<run::Verdict> alone;
    for (const std::string& t : texts) alone.push_back(run::verifyRun(t));
    std::vector<std::vector<run::Verdict>> together(4);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < together.size(); ++i)
        threads.emplace_back([&, i] {
            run::Verifier verifier;
            for (size_t round = 0; round < 2; ++round)
                for (size_t k = 0; k < texts.size(); ++k) {
                    verifier.begin(texts[(k + i) % texts.size()]);
                    verifier.run(UINT64_MAX);
                    together[i].push_back(verifier.verdict());
                }
        });
    for (std::thread& t : threads) t.join();
    for (size_t i = 0; i < together.size(); ++i)
        for (size_t n = 0; n < together[i].size(); ++n) {
            const run::Verdict& a = alone[(n + i) % texts.size()];
            const run::Verdict& b = together[i][n];
            EXPECT_EQ(b.status, a.status);
            EXPECT_EQ(b.ticks, a.ticks);
            EXPECT_EQ(b.intervals, a.intervals);
            EXPECT_EQ(b.score, a.score);
            EXPECT_EQ(b.endTick, a.endTick);
        }
}

// --- Through the program ----------------------------------------------------

// A table of one record made by the game-over replay, whose replay is then
// replaced by `forged`.
fs::path tableWithReplay(const std::string& name, const std::string& forged) {
    const fs::path dir = workDir("verify_forged_", name);
    std::ofstream(dir / "over.replay") << gameOverReplay();
    const ProgramRun made = runProgram(dir, "", "--headless --replay over.replay --records rec");
    EXPECT_EQ(made.status, 0) << made.err;
    for (const auto& e : fs::directory_iterator(dir / "rec"))
        if (e.path().extension() == ".replay") std::ofstream(e.path(), std::ios::trunc) << forged;
    return dir;
}

TEST(VerifyingARun, VerifyOfAForgedTableEndsWithItsVerdict) {
    std::string paused = gameOverReplay();
    paused.insert(paused.find("160 U\n"), std::string("key p\n") + kForever + " -\nkey p\n");
    struct Case {
        const char* name;
        std::string replay;
        const char* budget;
        const char* said;
    };
    const Case cases[] = {
        {"idle_tail", gameOverReplay() + kForever + " -\n", "", ": verified\n"},
        {"z_held_forever", gameOverReplay() + kForever + " B\n", " --budget 20000",
         "FAILS: too long to verify: no end within 20000 timer intervals"},
        {"paused_forever", paused, "", "FAILS: too long to verify: no end within 5760000 timer intervals"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path dir = tableWithReplay(c.name, c.replay);
        // The claim is the real game's, so that Z held forever runs past it
        // only when the table says another score.
        if (std::string(c.name) == "z_held_forever") {
            std::string table = readAll(dir / "rec/records.txt");
            const size_t at = table.find(std::to_string(kGameOverScore) + " points");
            ASSERT_NE(at, std::string::npos) << table;
            table.replace(at, 3, "409");
            std::ofstream(dir / "rec/records.txt", std::ios::trunc) << table;
        }
        const ProgramRun r = runProgram(dir, "", std::string("--verify --records rec") + c.budget);
        EXPECT_NE(r.status, 124) << "--verify hung";
        EXPECT_NE(r.out.find(c.said), std::string::npos) << r.out << r.err;
        EXPECT_EQ(r.status, std::string(c.said) == ": verified\n" ? 0 : 1) << r.out;
    }
}

// --watch verifies first: a run that never ends within the budget is not
// played (no window opens).
TEST(VerifyingARun, WatchRefusesARunTooLongToVerify) {
    const fs::path dir = workDir("verify_", "watch_too_long");
    std::ofstream(dir / "forged.replay") << gameOverReplay() + kForever + " B\n";
    const ProgramRun r = runProgram(dir, "SDL_VIDEODRIVER=offscreen", "--watch forged.replay --budget 20000 --no-sound");
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.err.find("too long to verify"), std::string::npos) << r.err;
}

TEST(VerifyingARun, BudgetIsACommandLineOptionOfVerifyAndWatch) {
    const fs::path dir = workDir("verify_", "budget_option");
    for (const char* bad : {"--budget 0 --verify", "--budget x --verify", "--budget 100 --scores", "--headless --budget 5"}) {
        SCOPED_TRACE(bad);
        const ProgramRun r = runProgram(dir, "", bad);
        EXPECT_EQ(r.status, 2) << r.err;
        EXPECT_NE(r.err.find("--budget"), std::string::npos) << r.err;
    }
    const ProgramRun help = runProgram(dir, "", "--help");
    EXPECT_NE(help.out.find("--budget INTERVALS"), std::string::npos);
}

}  // namespace
}  // namespace hb::test
