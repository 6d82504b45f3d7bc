// The soak's invariant checker, fed broken states and logs of our own so
// that every check is shown to catch its fault, and the soak itself run
// through the real executable: its summary line and exit status.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <regex>
#include <string>

#include "ProgramRuns.h"
#include "TestSupport.h"
#include "rules/Traffic.h"
#include "run/Soak.h"

namespace hb::test {
namespace {

// A state in the middle of a game: walking at the start, a vehicle, a
// walker and an item in place.
TJogo playing() {
    // One tick with button 1 held leaves the title screen and starts a new game, so the rest of
    // the state comes from the real start-up code and only a few fields are set by hand.
    Harness h(99);
    h.tick(states({components::isButton1}));
    TJogo g = h.form->g;
    // esperafase counts down by one a tick after a new game; zero puts the state past that wait.
    g.esperafase = 0;
    g.congelado = false;
    // Every slot is emptied first, so that traffic from the first tick cannot add a failure of its
    // own to the cases below.
    for (TInimigo& s : g.inimigos) s = TInimigo{};
    // The cases below address these two by index: slot 0 is the vehicle on the first lane and slot
    // 1 the walker. Moving them to other slots means changing the cases too.
    g.inimigos[0] = TInimigo{300, kFaixas[0].y, kCaixaVeiculo, 1, 0, 0, 2, 0, 0.0, 8.0};
    g.inimigos[1] = TInimigo{kCaminhantes[0].x, kCaminhantes[0].y, kCaixaPedestre, 7, 6, 0, 32, 0, 0.0, 2.0};
    return g;
}

// breakIt gets a copy of the good state and an empty log and puts one fault into either. The
// expected text is looked for in the first failure only, so when a fault trips several checks it
// has to belong to the one reported first.
struct BrokenCase {
    const char* name;
    std::function<void(TJogo& after, components::TickLog& log)> breakIt;
    const char* expected;  // a piece of the first failure's text
};

class CheckerCatches : public ::testing::TestWithParam<BrokenCase> {};

// The untouched pair is checked first and has to pass. Without that step a fault already present
// in playing() could make a case pass for the wrong reason.
TEST_P(CheckerCatches, TheFault) {
    const BrokenCase& c = GetParam();
    const TJogo before = playing();
    TJogo after = before;
    components::TickLog log;
    soak::Checker clean;
    clean.check(1, before, after, log);
    ASSERT_EQ(clean.failures(), 0u) << (clean.firstFailures().empty() ? "" : clean.firstFailures()[0]);

    c.breakIt(after, log);
    // A second checker starts with no failures, so the count and the first text below come from
    // the broken state alone.
    soak::Checker checker;
    checker.check(42, before, after, log);
    ASSERT_GE(checker.failures(), 1u);
    // rfind with position 0 can match only at the very start, so this asks that the text begin
    // with the tick number given to check().
    EXPECT_EQ(checker.firstFailures()[0].rfind("tick 42: ", 0), 0u) << checker.firstFailures()[0];
    EXPECT_NE(checker.firstFailures()[0].find(c.expected), std::string::npos) << checker.firstFailures()[0];
}

// The values lie close to the limit they cross, such as 25 for the step counter, 1001 for tempo or
// 19.5 for jogadorx, so a limit loosened by a little in the checker shows up here. A changed game
// rule needs its number and its text changed together.
INSTANTIATE_TEST_SUITE_P(
    Cases, CheckerCatches,
    ::testing::Values(
        BrokenCase{"VehicleKindOutOfRange", [](TJogo& g, components::TickLog&) { g.inimigos[3].tipo = 10; }, "inimigos[3].tipo is 10"},
        BrokenCase{"ItemKindOutOfRange", [](TJogo& g, components::TickLog&) { g.efeitos[9].tipo = 6; }, "efeitos[9].tipo is 6"},
        BrokenCase{"ItemOffItsPlace", [](TJogo& g, components::TickLog&) { g.efeitos[0].x = 101; }, "efeitos[0] lies at (101"},
        BrokenCase{"VehicleOffItsLane", [](TJogo& g, components::TickLog&) { g.inimigos[0].y = 264; }, "off its lanes"},
        BrokenCase{"VehiclePastTheRemovalBound", [](TJogo& g, components::TickLog&) { g.inimigos[0].x = 901; }, "stands at x 901"},
        BrokenCase{"VehicleWithAWrongBox", [](TJogo& g, components::TickLog&) { g.inimigos[0].caixa.dir = 71; }, "wrong hitbox"},
        BrokenCase{"WalkerPastItsTurn", [](TJogo& g, components::TickLog&) { g.inimigos[1].x = 47; }, "(a walker) stands at x 47"},
        BrokenCase{"WalkingLeftOfThePlayArea", [](TJogo& g, components::TickLog&) { g.jogadorx = 19.5; }, "walking character stands"},
        BrokenCase{"WalkingRightOfThePlayArea", [](TJogo& g, components::TickLog&) { g.jogadorx = 780.5; }, "walking character stands"},
        BrokenCase{"WalkingAboveThePlayArea", [](TJogo& g, components::TickLog&) { g.jogadory = 9; }, "walking character stands"},
        BrokenCase{"WalkingBelowThePlayArea", [](TJogo& g, components::TickLog&) { g.jogadory = 541; }, "walking character stands"},
        BrokenCase{"StepCounterPast24", [](TJogo& g, components::TickLog&) { g.contador = 25; }, "step counter is 25"},
        BrokenCase{"TimeBarAboveFull", [](TJogo& g, components::TickLog&) { g.tempo = 1001; }, "tempo is 1001"},
        BrokenCase{"TimeBarBelowEmptyOutsideATally", [](TJogo& g, components::TickLog&) { g.tempo = -1; }, "tempo is -1"},
        BrokenCase{"TimeBarFarBelowEmptyInATally", [](TJogo& g, components::TickLog&) { g.bonus = true; g.tempo = -5; }, "tempo is -5"},
        BrokenCase{"NegativeLift", [](TJogo& g, components::TickLog&) { g.altura = -0.5; }, "altura"},
        BrokenCase{"ImageBeyondItsList", [](TJogo&, components::TickLog& l) { l.draw(1, 15, 0, 0); }, "image 15 of list 1"},
        BrokenCase{"NegativeImage", [](TJogo&, components::TickLog& l) { l.drawRotate(3, -1, 0, 0, 2, 2, 0.5, 0.5, 0); }, "image -1 of list 3"},
        BrokenCase{"NoSuchList", [](TJogo&, components::TickLog& l) { l.draw(4, 0, 0, 0); }, "of list 4"},
        BrokenCase{"NoSuchWave", [](TJogo&, components::TickLog& l) { l.sound(8); }, "wave 8"},
        BrokenCase{"CrashSoundWithoutAHit", [](TJogo&, components::TickLog& l) { l.sound(2); }, "hit sounds without a hit"},
        BrokenCase{"TwoHitsInOneTick", [](TJogo& g, components::TickLog& l) {
                       // The state says hit, so the sounds are not refused for want of one; what
                       // is wrong is their number. Wave 2 is the crash and waves 3 and 4 are the
                       // screams, which makes two of each.
                       g.estado = kAtropelado;
                       l.sound(2); l.sound(3); l.sound(2); l.sound(4);
                   }, "2 crash and 2 scream"},
        BrokenCase{"AHitWithoutItsSounds", [](TJogo& g, components::TickLog&) { g.estado = kDerrubado; }, "without its sounds"},
        BrokenCase{"AVehicleHitWithOnlyAWalkersSound", [](TJogo& g, components::TickLog& l) {
                       // A vehicle hit needs the crash, wave 2, beside a scream. Wave 3 alone is
                       // enough for a walker's hit, as the Walker case further down shows.
                       g.estado = kAtropelado;
                       l.sound(3);
                   }, "without its sounds"},
        BrokenCase{"AHitWhileProtected", [](TJogo& g, components::TickLog& l) {
                       // Wave 3 is the right sound for this state, so the protection left in
                       // protecao is all that makes the hit a fault.
                       g.estado = kDerrubado;
                       g.protecao = 5;
                       l.sound(3);
                   }, "a hit while protected"},
        BrokenCase{"ScoreJumps", [](TJogo& g, components::TickLog&) { g.pontos += 100000; }, "the score went from"},
        BrokenCase{"ScoreFalls", [](TJogo& g, components::TickLog&) { g.pontos -= 1; }, "the score went from"},
        BrokenCase{"PhaseSkips", [](TJogo& g, components::TickLog&) { g.fase = static_cast<uint8_t>(g.fase + 2); }, "the phase went from"},
        BrokenCase{"LivesJump", [](TJogo& g, components::TickLog&) { g.vidas = static_cast<uint8_t>(g.vidas + 2); }, "the lives went from"},
        BrokenCase{"NoSuchScreen", [](TJogo& g, components::TickLog&) { g.tela = 3; }, "tela is 3"},
        BrokenCase{"NoSuchState", [](TJogo& g, components::TickLog&) { g.estado = 4; }, "estado is 4"}),
    [](const ::testing::TestParamInfo<BrokenCase>& info) { return std::string(info.param.name); });

// The sounds are wave numbers, logged in the order given.
struct SoundCase {
    const char* name;
    uint8_t estado;
    std::vector<int32_t> sounds;
};

class CheckerAccepts : public ::testing::TestWithParam<SoundCase> {};

// The counterpart of the cases above: a rule made too strict would pass those and fail here.
TEST_P(CheckerAccepts, AHitWithItsOwnSounds) {
    const SoundCase& c = GetParam();
    const TJogo before = playing();
    TJogo after = before;
    after.estado = c.estado;
    components::TickLog log;
    for (int32_t s : c.sounds) log.sound(s);
    soak::Checker checker;
    checker.check(7, before, after, log);
    EXPECT_EQ(checker.failures(), 0u) << (checker.firstFailures().empty() ? "" : checker.firstFailures()[0]);
}

// Waves 0, 1, 5, 6 and 7 count neither as crash nor as scream: they may stand beside a hit, or
// sound without one, and wave 5 may come twice in a tick.
INSTANTIATE_TEST_SUITE_P(Cases, CheckerAccepts,
                         ::testing::Values(SoundCase{"VehicleWithFirstScream", kAtropelado, {2, 3}},
                                           SoundCase{"VehicleWithSecondScream", kAtropelado, {0, 2, 4}},
                                           SoundCase{"Walker", kDerrubado, {3, 5}},
                                           SoundCase{"NoHitButHornsAndGold", kAndando, {0, 1, 5, 5, 6, 7}}),
                         [](const ::testing::TestParamInfo<SoundCase>& info) { return std::string(info.param.name); });

TEST(Checker, KeepsTheFirstFailuresAndCountsThemAll) {
    soak::Checker checker;
    // 25 failures are more than the checker keeps, so the count has to go on after the list is
    // full. The text for tick 0 shows that the oldest are the ones kept.
    for (int i = 0; i < 25; ++i) checker.fail(static_cast<uint64_t>(i), "broken");
    EXPECT_EQ(checker.failures(), 25u);
    ASSERT_EQ(checker.firstFailures().size(), soak::Checker::kKept);
    EXPECT_EQ(checker.firstFailures()[0], "tick 0: broken");
}

TEST(Checker, TheSummaryLine) {
    // A result filled in by hand fixes the exact wording, which the runs of the real program below
    // match again, there with a line end.
    soak::Result r;
    r.ticks = 200000;
    r.games = 31;
    r.deepestPhase = 12;
    r.failures = 0;
    EXPECT_EQ(soak::summaryLine(r), "soak: 200000 ticks, 31 games, deepest phase 12, 0 invariant failures");
}

// --- The soak of the real program ------------------------------------------------

struct GameRun {
    int status = -1;
    std::string out;
    std::string err;
};

// A file that cannot be opened gives an empty string, the same as an empty file.
std::string slurp(const std::string& path) {
    std::string text;
    if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
        char buf[4096];
        // The loop appends just the n bytes read, so a short last block adds nothing stale, and it
        // ends when fread returns 0.
        for (size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) text.append(buf, n);
        std::fclose(f);
    }
    return text;
}

// The tag names the two output files, so runs whose results must not overwrite each other need
// different tags. The arguments go to the shell unquoted and are split there into words.
GameRun runGame(const std::string& args, const std::string& tag) {
    const std::string dir = ::testing::TempDir();
    const std::string out = dir + "hb_soak_" + tag + ".out", err = dir + "hb_soak_" + tag + ".err";
    const std::string cmd = gameCommand() + " " + args + " > '" + out + "' 2> '" + err + "'";
    GameRun r;
    r.status = runShell(cmd);
    r.out = slurp(out);
    r.err = slurp(err);
    return r;
}

// The name serves both as the test's name and as the tag of its output files, so it has to be
// unique and made of letters and digits.
struct SoakRunCase {
    const char* name;
    const char* args;
};

class SoakRun : public ::testing::TestWithParam<SoakRunCase> {};

TEST_P(SoakRun, PlaysTheTicksChecksThemAndPrintsTheSummary) {
    const GameRun r = runGame(GetParam().args, GetParam().name);
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    // regex_match takes the whole of standard output, so any other line printed there fails the
    // test. The 4000 has to agree with the --soak value in the cases below.
    const std::regex summary(R"(soak: 4000 ticks, (\d+) games, deepest phase (\d+), 0 invariant failures\n)");
    std::smatch m;
    // The matches point into r.out, which therefore has to outlive m. A failed match ends the test
    // here, before the groups are read as numbers.
    ASSERT_TRUE(std::regex_match(r.out, m, summary)) << r.out;
    EXPECT_GE(std::stoi(m[1].str()), 1);
    EXPECT_GE(std::stoi(m[2].str()), 1);
}

// Both runs share the seed and the length and differ only in who plays.
INSTANTIATE_TEST_SUITE_P(Cases, SoakRun,
                         ::testing::Values(SoakRunCase{"Random", "--headless --soak 4000 --seed 11"},
                                           SoakRunCase{"Autopilot", "--headless --soak 4000 --seed 11 --autopilot"}),
                         [](const ::testing::TestParamInfo<SoakRunCase>& info) { return std::string(info.param.name); });

// What is compared is the summary line: the same ticks, games, deepest phase and failure count.
TEST(SoakRun, TheSameSeedPlaysTheSameSoak) {
    const GameRun a = runGame("--headless --soak 3000 --seed 5", "same_a");
    const GameRun b = runGame("--headless --soak 3000 --seed 5", "same_b");
    EXPECT_EQ(a.status, 0);
    EXPECT_EQ(a.out, b.out);
}

TEST(SoakRun, TheAutopilotGetsPastTheFirstPhases) {
    const GameRun r = runGame("--headless --soak 20000 --seed 3 --autopilot", "deep");
    ASSERT_EQ(r.status, 0) << r.err;
    std::smatch m;
    // A search is enough here, as only the phase number is wanted from the line.
    ASSERT_TRUE(std::regex_search(r.out, m, std::regex(R"(deepest phase (\d+))")));
    EXPECT_GE(std::stoi(m[1].str()), 3) << r.out;
}

// Refused before any summary is printed: standard output stays empty, and the message names the
// option that has to be added.
TEST(SoakRun, NeedsHeadless) {
    const GameRun r = runGame("--soak 10", "windowed");
    EXPECT_NE(r.status, 0);
    EXPECT_NE(r.err.find("--headless"), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
}

}  // namespace
}  // namespace hb::test
