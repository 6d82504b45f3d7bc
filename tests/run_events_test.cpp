// What the game reports through the runner: a game started, a phase's
// opening began, "FIM DO JOGO" showed, F1 gave a spare life. Each comes
// once, on the tick (or key) that made it, with the game's score, phase
// and lives as that tick left them, and the end of a game says whether F1
// gave a life in it. The ticks are checked against the run's own trace.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "BoundedHost.h"
#include "ProgramRuns.h"
#include "TestSupport.h"
#include "run/Play.h"

namespace hb::test {
namespace {

using components::isButton1;
using components::isUp;
using components::TDXInputStates;

constexpr uint64_t kMs = 1000;  // the runner's clock is in microseconds

// Every Happening a run hands its listeners, in the order they came.
class EventLog : public run::Listener {
public:
    void happened(const run::Happening& h) override { all.push_back(h); }
    std::vector<run::Happening> of(GameEvent event) const {
        std::vector<run::Happening> out;
        for (const run::Happening& h : all)
            if (h.event == event) out.push_back(h);
        return out;
    }
    std::vector<run::Happening> all;
};

std::vector<uint64_t> ticksOf(const std::vector<run::Happening>& list) {
    std::vector<uint64_t> out;
    for (const run::Happening& h : list) out.push_back(h.tick);
    return out;
}

// The replay that plays the first phase through into the second phase's
// opening (seed 12345), as text.
std::string phase2Replay() {
    const std::string text = readAll(HB_SOURCE_DIR "/web/phase2.replay");
    EXPECT_EQ(text.rfind("highway-replay 1\nseed 12345\n", 0), 0u) << "web/phase2.replay is not what the tests expect";
    return text;
}

// Walks into the road and back out of it, again and again, until a car
// has knocked the character down for the last time and "FIM DO JOGO"
// stays up: a game of three or four lives ends well within it.
std::string inAndOutOfTheTraffic() {
    std::string r;
    for (int i = 0; i < 20; ++i) r += "130 U\n130 D\n";
    return r;
}

// At the end of a game: Z leaves "FIM DO JOGO" for the title, and Z there
// starts the next game.
const char* kNextGame = "30 -\n1 B\n1 -\n1 B\n";

// What each tick's trace line shows (the line the trace writes for it, as
// the run's view gives it): the few members these tests read. The lines
// themselves are not kept, as a long run's trace runs to many megabytes.
struct TickFacts {
    long long tela = 0, fase = 0, pontos = 0, vidas = 0, esperafase = 0;
    bool gameOver = false;  // its draws show "FIM DO JOGO"
};

class TraceFacts : public run::Listener {
public:
    explicit TraceFacts(const run::Runner& runner) : runner_(runner) {}
    void afterTick(uint64_t tick, const TJogo&, const components::TickLog&) override {
        runner_.view().traceLine(line_);
        EXPECT_EQ(member(line_, "tick"), static_cast<long long>(tick));
        TickFacts f;
        f.tela = stateInt(line_, "tela");
        f.fase = stateInt(line_, "fase");
        f.pontos = stateInt(line_, "pontos");
        f.vidas = stateInt(line_, "vidas");
        f.esperafase = stateInt(line_, "esperafase");
        f.gameOver = line_.find("[\"texto\",400,250,\"FIM DO JOGO\"") != std::string::npos;
        ticks.resize(tick + 1);
        ticks[tick] = f;
    }
    std::vector<TickFacts> ticks;  // ticks[t]: tick t (ticks[0] stays empty)

private:
    const run::Runner& runner_;
    std::string line_;
};

// A run of a replay, back to back, with every Happening and what every
// tick's trace line shows.
struct EventRun {
    EventLog log;
    std::vector<TickFacts> ticks;
};

EventRun playReplay(const std::string& text, const std::string& name) {
    EventRun out;
    replay::Replay replay;
    std::string error;
    EXPECT_TRUE(replay::parse(text, name, replay, error)) << error;
    Session session;
    EXPECT_TRUE(session.prepare(Options{}, SessionData{std::move(replay)}, error)) << error;
    BoundedHost host;
    run::RunSetup setup;
    setup.paint = false;
    setup.logTicks = true;
    run::Runner runner(session, host, std::move(setup));
    TraceFacts facts(runner);
    runner.listen(&out.log);
    runner.listen(&facts);
    runner.start();
    run::play(runner);
    EXPECT_TRUE(runner.finish(error)) << error;
    out.ticks = std::move(facts.ticks);
    EXPECT_EQ(out.ticks.size(), runner.ticks() + 1);
    return out;
}

// What the trace shows happened, found from the state and the draws alone.
struct FromTrace {
    std::vector<uint64_t> started;        // the title's tick that went into a game
    std::vector<uint64_t> opened;         // a phase's opening counted its first tick
    std::vector<long long> openedPhases;
    std::vector<uint64_t> ended;          // "FIM DO JOGO" drawn for the first time in a game
    size_t gameOverTicks = 0;             // ticks that drew "FIM DO JOGO"
};

FromTrace fromTrace(const std::vector<TickFacts>& ticks) {
    FromTrace f;
    long long tela = kTelaTitulo;  // the form starts on the title
    bool endShown = false;
    for (size_t t = 1; t < ticks.size(); ++t) {
        const TickFacts& now = ticks[t];
        if (tela == kTelaTitulo && now.tela == kTelaJogo) {
            f.started.push_back(t);
            endShown = false;
        }
        tela = now.tela;
        // The opening counts down from 380 and starts on the tick that
        // takes it to 379.
        if (now.esperafase == 379) {
            f.opened.push_back(t);
            f.openedPhases.push_back(now.fase);
        }
        if (now.gameOver) {
            ++f.gameOverTicks;
            if (!endShown) f.ended.push_back(t);
            endShown = true;
        }
    }
    return f;
}

// Two games: the first played through phase 1 into phase 2 and lost
// there, the second lost in phase 1 without a point.
TEST(GameEvents, EachComesOnceOnTheTickTheTraceShowsIt) {
    const std::string text = phase2Replay() + inAndOutOfTheTraffic() + kNextGame + inAndOutOfTheTraffic();
    const EventRun run = playReplay(text, "twogames");
    const FromTrace expect = fromTrace(run.ticks);
    const EventLog& log = run.log;

    // The replay waits 40 intervals on the title and takes Z in the 41st.
    ASSERT_EQ(expect.started.size(), 2u);
    EXPECT_EQ(expect.started.front(), 41u);
    EXPECT_EQ(ticksOf(log.of(GameEvent::GameStarted)), expect.started);

    // Phase 1 opens as each game starts, in the same tick; phase 2 once the
    // first phase is through.
    EXPECT_EQ(expect.openedPhases, (std::vector<long long>{1, 2, 1}));
    EXPECT_EQ(ticksOf(log.of(GameEvent::PhaseOpened)), expect.opened);
    const auto opened = log.of(GameEvent::PhaseOpened);
    ASSERT_EQ(opened.size(), 3u);
    EXPECT_EQ(opened[0].tick, expect.started[0]);
    EXPECT_EQ(opened[2].tick, expect.started[1]);
    for (size_t k = 0; k < opened.size(); ++k) EXPECT_EQ(opened[k].phase, expect.openedPhases[k]) << k;

    // Each game ends once, though "FIM DO JOGO" stays up until Z.
    ASSERT_EQ(expect.ended.size(), 2u);
    EXPECT_GT(expect.gameOverTicks, 100 * expect.ended.size());
    const auto ended = log.of(GameEvent::GameEnded);
    EXPECT_EQ(ticksOf(ended), expect.ended);
    ASSERT_EQ(ended.size(), 2u);
    for (const run::Happening& h : ended) {
        const TickFacts& shown = run.ticks[h.tick];
        EXPECT_EQ(h.score, shown.pontos) << h.tick;
        EXPECT_EQ(h.phase, shown.fase) << h.tick;
        EXPECT_EQ(h.lives, 0) << h.tick;
        EXPECT_FALSE(h.cheatUsed) << h.tick;
    }
    EXPECT_GT(ended[0].score, 0u) << "the first game took the first phase's items";
    EXPECT_EQ(ended[0].phase, 2);
    EXPECT_EQ(ended[1].score, 0u);
    EXPECT_EQ(ended[1].phase, 1);

    EXPECT_TRUE(log.of(GameEvent::CheatLife).empty());
    // Nothing else came, and everything came in the order of its ticks,
    // a game's start before its phase's opening.
    EXPECT_EQ(log.all.size(), 7u);
    for (size_t k = 1; k < log.all.size(); ++k) EXPECT_LE(log.all[k - 1].tick, log.all[k].tick) << k;
    EXPECT_EQ(log.all[0].event, GameEvent::GameStarted);
    EXPECT_EQ(log.all[1].event, GameEvent::PhaseOpened);
}

// With the cheat file, F1 on the title gives a life there, but the game
// that starts after it begins anew; F1 in a game marks that game's end
// only, and the next game starts unmarked.
TEST(GameEvents, TheEndOfAGameSaysWhetherF1GaveALifeInIt) {
    const std::string text = std::string("highway-replay 1\nseed 7\ncheat on\n5 -\nkey f1\n5 -\n1 B\n") +
                             inAndOutOfTheTraffic() + kNextGame + "10 -\nkey f1\n" + inAndOutOfTheTraffic() + kNextGame +
                             inAndOutOfTheTraffic();
    const EventRun run = playReplay(text, "cheatgames");
    const FromTrace expect = fromTrace(run.ticks);
    const EventLog& log = run.log;

    ASSERT_EQ(expect.started.size(), 3u);
    EXPECT_EQ(ticksOf(log.of(GameEvent::GameStarted)), expect.started);
    const auto ended = log.of(GameEvent::GameEnded);
    ASSERT_EQ(ended.size(), 3u);
    EXPECT_EQ(ticksOf(ended), expect.ended);
    EXPECT_FALSE(ended[0].cheatUsed) << "F1 on the title is before the game";
    EXPECT_TRUE(ended[1].cheatUsed) << "F1 gave a life in the second game";
    EXPECT_FALSE(ended[2].cheatUsed) << "a new game clears the mark";

    // A key's events come with the ticks that ran before it.
    const auto lives = log.of(GameEvent::CheatLife);
    ASSERT_EQ(lives.size(), 2u);
    EXPECT_EQ(lives[0].tick, 5u);
    EXPECT_EQ(lives[0].lives, 4);
    EXPECT_LT(lives[1].tick, ended[1].tick);
    EXPECT_GT(lives[1].tick, expect.started[1]);
    EXPECT_EQ(lives[1].lives, run.ticks[lives[1].tick].vidas + 1);
    EXPECT_EQ(run.ticks[lives[1].tick + 1].vidas, lives[1].lives) << "the life stays";
    for (const run::Happening& h : ended) EXPECT_EQ(h.lives, 0);
}

// --- F1, tick by tick -----------------------------------------------------------

// A player's devices that show whatever the test holds.
class HeldDevices : public run::LiveInput, public run::HeadlessHost {
public:
    run::LiveInput* live() override { return this; }
    TDXInputStates held;
    TDXInputStates snapshot() override { return held; }
};

struct CheatCase {
    const char* name;
    bool cheatFile;
    std::optional<uint8_t> lives;  // set in the game before F1
    bool lifeGiven;
    uint8_t livesAfter;
};

void PrintTo(const CheatCase& c, std::ostream* os) { *os << c.name; }

class CheatLife : public ::testing::TestWithParam<CheatCase> {};

TEST_P(CheatLife, ComesOnlyWhenF1GaveALifeAndMarksOnlyThatGame) {
    const CheatCase& c = GetParam();
    Options o;
    o.seed = 7;
    Session session;
    std::string error;
    ASSERT_TRUE(session.prepare(o, error)) << error;
    HeldDevices devices;
    run::RunSetup setup;
    setup.paint = false;
    const bool cheatFile = c.cheatFile;
    setup.fileSearch = [cheatFile](const char*) { return cheatFile; };
    run::Runner r(session, devices, std::move(setup));
    EventLog log;
    r.listen(&log);
    r.start(true);
    uint64_t now = 0;
    auto play = [&](int n, TDXInputStates held) {
        devices.held = held;
        for (int k = 0; k < n; ++k, now += 15 * kMs) r.advance(now);
    };
    play(1, states({isButton1}));
    play(10, {});
    ASSERT_EQ(r.form().g.tela, kTelaJogo);
    if (c.lives) r.form().g.vidas = *c.lives;
    r.keyDown(VK_F1);
    EXPECT_EQ(r.form().g.vidas, c.livesAfter);
    const auto given = log.of(GameEvent::CheatLife);
    ASSERT_EQ(given.size(), c.lifeGiven ? 1u : 0u);
    if (c.lifeGiven) {
        EXPECT_EQ(given[0].tick, 11u);
        EXPECT_EQ(given[0].lives, c.livesAfter);
    }

    // One life left, walked into the traffic: the game ends.
    r.form().g.vidas = 1;
    for (int k = 0; k < 2000 && log.of(GameEvent::GameEnded).empty(); ++k) play(1, states({isUp}));
    const auto ended = log.of(GameEvent::GameEnded);
    ASSERT_EQ(ended.size(), 1u);
    EXPECT_EQ(ended[0].cheatUsed, c.lifeGiven);
    EXPECT_EQ(log.of(GameEvent::CheatLife).size(), given.size()) << "no life came without F1";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CheatLife,
    ::testing::Values(CheatCase{"WithTheCheatFileF1GivesALife", true, std::nullopt, true, 4},
                      CheatCase{"WithoutTheCheatFileNothing", false, std::nullopt, false, 3},
                      // Lives stop at 255: F1 gives none, and the game is not marked.
                      CheatCase{"At255LivesNoLifeAndNoMark", true, 255, false, 255},
                      CheatCase{"At254LivesTheLastLife", true, 254, true, 255}),
    [](const ::testing::TestParamInfo<CheatCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace hb::test
