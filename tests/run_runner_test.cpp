// The runner: how a host's clock becomes intervals and ticks (the pacing
// of the desktop and of a browser at its display's frame rate), the timer's
// Enabled and ActiveOnly with the focus for every kind of run, and a live
// session recorded and replayed to the same trace.
#include <gtest/gtest.h>

#include <filesystem>
#include <initializer_list>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "BoundedHost.h"
#include "ProgramRuns.h"
#include "TestSupport.h"
#include "run/Play.h"
#include "run/Trace.h"

namespace hb::test {
namespace {

namespace fs = std::filesystem;
using components::isButton1;
using components::isUp;
using components::TDXInputStates;

constexpr uint64_t kMs = 1000;  // the runner's clock is in microseconds

// A player's devices that show whatever the test holds, in a host of
// their own whose clock the test sets by the times it hands advance().
class HeldDevices : public run::LiveInput, public run::HeadlessHost {
public:
    run::LiveInput* live() override { return this; }
    TDXInputStates held;
    int snapshots = 0;
    TDXInputStates snapshot() override {
        ++snapshots;
        return held;
    }
};

std::unique_ptr<Session> session(Options options = {}) {
    if (!options.seed) options.seed = 4242;
    auto s = std::make_unique<Session>();
    std::string error;
    EXPECT_TRUE(s->prepare(options, error)) << error;
    return s;
}

// A live run on `devices` with the given pacing, started with the focus.
std::unique_ptr<run::Runner> liveRunner(Session& s, HeldDevices& devices, int maxLate = 0) {
    run::RunSetup setup;
    setup.pacing.maxLate = maxLate;
    auto r = std::make_unique<run::Runner>(s, devices, std::move(setup));
    r->start(true);
    return r;
}

// --- Pacing ------------------------------------------------------------------------

struct ClockCase {
    const char* name;
    int maxLate;
    std::vector<uint64_t> calls;  // the host's clock at each call, in microseconds
    std::vector<int> ticks;       // the ticks each call must run
};

class Pacing : public ::testing::TestWithParam<ClockCase> {};

TEST_P(Pacing, EachCallRunsTheIntervalsDue) {
    const ClockCase& c = GetParam();
    auto s = session();
    HeldDevices devices;
    auto r = liveRunner(*s, devices, c.maxLate);
    std::vector<int> ran;
    for (uint64_t now : c.calls) ran.push_back(r->advance(now));
    EXPECT_EQ(ran, c.ticks);
}

INSTANTIATE_TEST_SUITE_P(
    Clocks, Pacing,
    ::testing::Values(
        // The desktop: a tick at least 15 ms after the one before it.
        ClockCase{"DesktopOnTime", 0, {0, 15 * kMs, 30 * kMs, 45 * kMs}, {1, 1, 1, 1}},
        ClockCase{"DesktopEarlyCallsWait", 0, {0, 14 * kMs, 14999, 15 * kMs}, {1, 0, 0, 1}},
        // A late tick is not made up: the next is due 15 ms after it ran.
        ClockCase{"DesktopLate", 0, {0, 20 * kMs, 34 * kMs, 35 * kMs}, {1, 1, 0, 1}},
        ClockCase{"DesktopLongStall", 0, {0, 1000 * kMs, 1014 * kMs, 1015 * kMs}, {1, 1, 0, 1}},
        // A browser: late intervals catch up, four at most beyond the one due.
        ClockCase{"BrowserFramesAt60Hz", 4, {0, 16667, 33333, 50 * kMs}, {1, 1, 1, 1}},
        ClockCase{"BrowserLateFrameCatchesUp", 4, {0, 31 * kMs, 46 * kMs}, {1, 2, 1}},
        // After a long stall the backlog is dropped rather than raced.
        ClockCase{"BrowserLongStall", 4, {0, 1000 * kMs, 1014 * kMs, 1015 * kMs, 1030 * kMs}, {1, 5, 0, 1, 1}}),
    [](const ::testing::TestParamInfo<ClockCase>& info) { return std::string(info.param.name); });

struct RateCase {
    const char* name;
    double hertz;
};

class FrameRate : public ::testing::TestWithParam<RateCase> {};

// Called at a display's frame rate, the runner keeps the game's 66.7 ticks
// a second, running two in one frame when two are due and never more.
TEST_P(FrameRate, KeepsTheGamesOwnPace) {
    auto s = session();
    HeldDevices devices;
    auto r = liveRunner(*s, devices, 4);
    const int frames = static_cast<int>(GetParam().hertz * 10);  // ten seconds
    int most = 0;
    for (int k = 0; k <= frames; ++k) {
        const auto now = static_cast<uint64_t>(k * 1e6 / GetParam().hertz);
        most = std::max(most, r->advance(now));
    }
    // Intervals are due at 0, 15, 30 ... ms: 667 of them by 10 s.
    EXPECT_EQ(r->ticks(), 667u);
    EXPECT_LE(most, GetParam().hertz < 66.7 ? 2 : 1);
}

INSTANTIATE_TEST_SUITE_P(Displays, FrameRate,
                         ::testing::Values(RateCase{"At60Hz", 60}, RateCase{"At75Hz", 75}, RateCase{"At120Hz", 120},
                                           RateCase{"At144Hz", 144}),
                         [](const ::testing::TestParamInfo<RateCase>& info) { return std::string(info.param.name); });

// --- The timer and the focus ----------------------------------------------------------

TEST(LiveTimer, NoIntervalComesWhilePausedOrAwayAndTheFirstAfterComesAtOnce) {
    auto s = session();
    HeldDevices devices;
    auto r = liveRunner(*s, devices);
    EXPECT_EQ(r->advance(0), 1);
    ASSERT_TRUE(r->nextDue().has_value());
    EXPECT_EQ(*r->nextDue(), 15 * kMs);

    r->keyDown(VK_P);
    EXPECT_FALSE(r->canTick());
    EXPECT_FALSE(r->nextDue().has_value());
    EXPECT_EQ(r->advance(500 * kMs), 0);
    r->keyDown(VK_P);
    ASSERT_TRUE(r->nextDue().has_value());
    // The time it stood still is not made up: one tick, at once.
    EXPECT_EQ(r->advance(600 * kMs), 1);
    EXPECT_EQ(*r->nextDue(), 615 * kMs);

    r->setFocus(false);
    EXPECT_FALSE(r->active());
    EXPECT_FALSE(r->nextDue().has_value());
    EXPECT_EQ(r->advance(700 * kMs), 0);
    r->setFocus(true);
    EXPECT_EQ(r->advance(701 * kMs), 1);
    // Each tick that ran in a live run is one interval.
    EXPECT_EQ(r->ticks(), 3u);
    EXPECT_EQ(r->intervals(), 3u);
    EXPECT_EQ(devices.snapshots, 3);
}

TEST(LiveTimer, TheFocusLostBeforeATickIsNeverMissed) {
    // Lost between two calls: the next call runs nothing even though an
    // interval was due before the focus went.
    auto s = session();
    HeldDevices devices;
    auto r = liveRunner(*s, devices);
    r->advance(0);
    r->setFocus(false);
    EXPECT_EQ(r->advance(100 * kMs), 0);
    EXPECT_EQ(r->ticks(), 1u);
}

TEST(LiveTimer, StartedWithoutTheFocusItWaitsForIt) {
    auto s = session();
    HeldDevices devices;
    run::Runner r(*s, devices);
    r.start(false);
    EXPECT_EQ(r.advance(0), 0);
    r.setFocus(true);
    EXPECT_EQ(r.advance(1), 1);
}

TEST(LiveTimer, TheFormSeesTheDevicesHeldInEachTickAndNothingWhenAway) {
    auto s = session();
    HeldDevices devices;
    auto r = liveRunner(*s, devices);
    devices.held = states({isButton1});
    r->advance(0);
    EXPECT_EQ(r->form().g.tela, kTelaJogo) << "Z held on the title starts a game";
    r->setFocus(false);
    components::TDXInput probe;
    probe.setDevice(&r->input());
    probe.Update();
    EXPECT_EQ(probe.States.bits, 0u);
}

// A script's intervals come whether or not a tick can run in them; the
// host's keys (but Esc) and focus do not reach the game.
TEST(ScriptedTimer, IntervalsPassWithoutTicksWhilePausedOrAway) {
    replay::Replay replay;
    std::string error;
    ASSERT_TRUE(replay::parse("highway-replay 1\nseed 3\n5 -\nkey p\n4 -\nkey p\nfocus off\n3 U\nfocus on\n2 -\n", "r", replay,
                              error))
        << error;
    auto s = session();
    run::HeadlessHost host;
    run::RunSetup setup;
    setup.script = std::make_unique<run::ReplayScript>(replay);
    run::Runner r(*s, host, std::move(setup));
    r.start();
    r.setFocus(false);  // the host's focus does not count
    r.keyDown(VK_P);    // nor its keys
    uint64_t now = 0;
    while (const auto due = r.nextDue()) {
        ASSERT_LT(r.intervals(), 100u) << "the replay of 14 intervals does not end";
        EXPECT_EQ(*due, now);
        r.advance(now);
        now += 15 * kMs;
    }
    EXPECT_EQ(r.intervals(), 14u);
    EXPECT_EQ(r.ticks(), 7u);
    EXPECT_TRUE(r.ended());
}

TEST(ScriptedTimer, EscFromTheHostEndsAReplay) {
    replay::Replay replay;
    std::string error;
    ASSERT_TRUE(replay::parse("highway-replay 1\nseed 3\n100 -\n", "r", replay, error)) << error;
    auto s = session();
    run::HeadlessHost host;
    run::RunSetup setup;
    setup.script = std::make_unique<run::ReplayScript>(replay);
    run::Runner r(*s, host, std::move(setup));
    r.start();
    r.advance(0);
    r.keyDown(VK_ESCAPE);
    EXPECT_TRUE(r.ended());
    EXPECT_FALSE(r.nextDue().has_value());
    EXPECT_EQ(r.ticks(), 1u);
}

TEST(Frames, EachNewFrameIsHandedOverOnceAndTheLastStaysForTheScreenshot) {
    auto s = session();
    HeldDevices devices;
    auto r = liveRunner(*s, devices, 4);
    EXPECT_EQ(r->takeFrame(), nullptr);
    for (uint32_t p : r->lastFrame().pixels()) ASSERT_EQ(p, 0u) << "black before the first frame";
    r->advance(0);
    r->takeFrame();
    r->advance(31 * kMs);  // two ticks, one frame to show
    const components::TDirectDrawSurface* frame = r->takeFrame();
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(r->takeFrame(), nullptr);
    EXPECT_EQ(&r->lastFrame(), frame);
    EXPECT_EQ(frame, &r->form().DXDraw1.Surface);
}

// --- Recording ----------------------------------------------------------------------

// Plays a replay file headless, back to back, writing its trace; the ticks
// that ran.
uint64_t playBack(const fs::path& replay, const fs::path& trace, uint32_t seed) {
    Options o;
    o.seed = seed;
    o.replayPath = replay.string();
    o.tracePath = trace.string();
    auto s = session(o);
    run::HeadlessHost host;
    run::Runner r(*s, host);
    r.start();
    advanceToEnd(r);
    std::string error;
    EXPECT_TRUE(r.finish(error)) << error;
    return r.ticks();
}

// A live session with keys, focus changes and held states, recorded, plays
// back headless to the same trace line for line.
TEST(Recording, ALiveSessionReplaysToTheSameTrace) {
    const fs::path dir = workDir("runner_", "record");
    std::vector<std::string> liveTrace;
    {
        Options o;
        o.seed = 99;
        o.recordPath = (dir / "live.replay").string();
        o.tracePath = (dir / "live.jsonl").string();
        auto s = session(o);
        HeldDevices devices;
        auto r = liveRunner(*s, devices);
        uint64_t now = 0;
        auto play = [&](int n, TDXInputStates held) {
            devices.held = held;
            for (int k = 0; k < n; ++k, now += 15 * kMs) r->advance(now);
        };
        play(3, {});
        play(2, states({isButton1}));
        play(40, states({isUp}));
        r->keyDown(VK_P);
        play(5, states({isUp}));
        r->keyDown(VK_P);
        r->setFocus(false);
        play(5, {});
        r->setFocus(true);
        play(30, states({isUp}));
        r->keyDown(VK_ESCAPE);
        EXPECT_TRUE(r->ended());
        std::string error;
        ASSERT_TRUE(r->finish(error)) << error;
    }
    const uint64_t ticks = playBack(dir / "live.replay", dir / "replayed.jsonl", 99);
    const std::string recorded = readAll(dir / "live.replay");
    EXPECT_NE(recorded.find("key p\nkey p\nfocus off\nfocus on\n"), std::string::npos) << recorded;
    EXPECT_TRUE(readAll(dir / "replayed.jsonl") == readAll(dir / "live.jsonl")) << "the traces differ";
    EXPECT_EQ(ticks, 75u);
}

}  // namespace
}  // namespace hb::test

namespace hb::test {
namespace {

// Recorded where a Cheat.dat was, a session says so, and plays back with
// the cheat on wherever it is played.
TEST(Recording, TheCheatFilesStateTravelsWithTheReplay) {
    const fs::path dir = workDir("runner_", "cheat");
    {
        Options o;
        o.seed = 5;
        o.recordPath = (dir / "cheat.replay").string();
        o.tracePath = (dir / "live.jsonl").string();
        auto s = session(o);
        HeldDevices devices;
        run::RunSetup setup;
        setup.fileSearch = [](const char*) { return true; };
        run::Runner r(*s, devices, std::move(setup));
        r.start(true);
        devices.held = states({isButton1});
        r.advance(0);
        devices.held = {};
        r.keyDown(VK_F1);
        EXPECT_EQ(r.form().g.vidas, 4);
        r.advance(15 * kMs);
        r.quit();
        std::string error;
        ASSERT_TRUE(r.finish(error)) << error;
    }
    EXPECT_EQ(readAll(dir / "cheat.replay").rfind("highway-replay 1\nseed 5\ncheat on\n", 0), 0u) << readAll(dir / "cheat.replay");
    ASSERT_FALSE(fs::exists("Cheat.dat"));
    playBack(dir / "cheat.replay", dir / "replayed.jsonl", 5);
    EXPECT_TRUE(readAll(dir / "replayed.jsonl") == readAll(dir / "live.jsonl")) << "the traces differ";
}

}  // namespace
}  // namespace hb::test

namespace hb::test {
namespace {

// --speed stretches the timer's interval and a watched replay may run
// faster: the ticks are the same ones, only further apart or closer.
TEST(Speed, TheSameReplayGivesTheSameTraceAtAnySpeed) {
    replay::Replay replay;
    std::string error;
    ASSERT_TRUE(replay::parse("highway-replay 1\nseed 8\n3 -\n2 B\n300 U\nkey p\n5 -\nkey p\n100 L\n", "r", replay, error));
    std::string traces[3];
    const int speeds[3][2] = {{100, 1}, {50, 1}, {100, 16}};  // percent, playback rate
    for (int k = 0; k < 3; ++k) {
        const fs::path dir = workDir("runner_", "speed" + std::to_string(k));
        Options o;
        o.seed = 8;
        o.tracePath = (dir / "t.jsonl").string();
        auto s = session(o);
        run::HeadlessHost host;
        run::RunSetup setup;
        setup.script = std::make_unique<run::ReplayScript>(replay);
        setup.pacing.speedPercent = speeds[k][0];
        run::Runner r(*s, host, std::move(setup));
        r.setPlaybackRate(speeds[k][1]);
        r.start();
        EXPECT_EQ(r.intervalMicros(), 15000u * 100 / speeds[k][0] / speeds[k][1]);
        advanceToEnd(r);
        ASSERT_TRUE(r.finish(error)) << error;
        traces[k] = readAll(dir / "t.jsonl");
    }
    EXPECT_TRUE(traces[0] == traces[1] && traces[0] == traces[2]) << "the traces differ";
}

}  // namespace
}  // namespace hb::test

namespace hb::test {
namespace {

// The game's whole state, without the tick's numbers or drawing.
std::string stateOf(const TJogo& g) {
    std::string line;
    trace::formatTick(line, 0, 0, g, components::TickLog{});
    return line;
}

// In a window the autopilot is an attract mode: it plays until the first
// key or device input, which ends the demo. The run is on the title again,
// in a fresh session: the recording holds none of the demo and replays, on
// its own, to where the player's session stands. Esc quits the demo as it
// quits a game.
TEST(AttractMode, TheFirstKeyOrHeldStateEndsTheDemoWithAFreshSession) {
    enum class Input { Key, Held, Esc };
    for (Input input : {Input::Key, Input::Held, Input::Esc}) {
        SCOPED_TRACE(static_cast<int>(input));
        Options o;
        o.autopilot = true;
        auto s = session(o);
        HeldDevices devices;
        run::RunSetup setup;
        setup.attractMode = true;
        setup.keepReplay = true;
        setup.fileSearch = [](const char*) { return false; };
        run::Runner r(*s, devices, std::move(setup));
        r.start(true);
        uint64_t now = 0;
        for (int k = 0; k < 700; ++k, now += 15 * kMs) r.advance(now);
        EXPECT_TRUE(r.selfPlaying());
        ASSERT_EQ(r.form().g.tela, kTelaJogo) << "the autopilot starts a game by itself";
        const uint64_t demoTicks = r.ticks();

        if (input == Input::Esc) {
            r.keyDown(27);
            EXPECT_TRUE(r.ended()) << "Esc quits the demo";
            EXPECT_NE(r.recordedReplay().find("\nkey esc\n"), std::string::npos) << "the demo's recording is its own";
            continue;
        }
        if (input == Input::Key) r.keyDown(65);
        else devices.held = states({isUp});
        r.advance(now);
        now += 15 * kMs;
        EXPECT_FALSE(r.selfPlaying());
        EXPECT_EQ(r.form().g.tela, kTelaTitulo) << "the demo's game is not handed over";
        EXPECT_EQ(r.form().g.pontos, 0u);
        EXPECT_EQ(r.ticks(), demoTicks + 1) << "the ticks of the run go on";
        EXPECT_EQ(r.recordedReplay(), input == Input::Key ? "highway-replay 1\nseed 4242\ncheat off\n1 -\n"
                                                          : "highway-replay 1\nseed 4242\ncheat off\n1 U\n");

        // The player starts a game of his own with Z, and walks.
        devices.held = states({isButton1});
        for (int k = 0; k < 3; ++k, now += 15 * kMs) r.advance(now);
        devices.held = states({isUp});
        for (int k = 0; k < 600; ++k, now += 15 * kMs) r.advance(now);
        EXPECT_EQ(r.form().g.tela, kTelaJogo);
        EXPECT_FALSE(r.selfPlaying()) << "no key brings the autopilot back";

        // The recording alone replays to the same state.
        replay::Replay replay;
        std::string error;
        ASSERT_TRUE(replay::parse(r.recordedReplay(), "recorded", replay, error)) << error;
        Session again;
        ASSERT_TRUE(again.prepare(Options{}, SessionData{replay}, error)) << error;
        BoundedHost host;
        run::Runner replayed(again, host);
        replayed.start();
        run::play(replayed);
        EXPECT_EQ(replayed.ticks(), r.ticks() - demoTicks);
        EXPECT_EQ(stateOf(replayed.form().g), stateOf(r.form().g));
    }
}

}  // namespace
}  // namespace hb::test
