// The players' layer over a watched replay: P holds it and lets it go on,
// Right plays it faster and Left slower; time that passes while it is held
// runs no interval. Outside --watch those keys are not the layer's.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "front/Players.h"
#include "run/Play.h"

namespace hb::test {
namespace {

constexpr uint64_t kMs = 1000;  // the runner's clock is in microseconds
constexpr uint16_t kP = 80, kLeft = 37, kRight = 39;

// A replay of a game that goes on for long enough to be watched.
replay::Replay longReplay() {
    replay::Replay replay;
    std::string error;
    EXPECT_TRUE(replay::parse("highway-replay 1\nseed 3\ncheat off\n1 B\n5000 U\n", "watched", replay, error)) << error;
    return replay;
}

// The layer of `options` over a runner playing a replay in a host whose
// clock the test sets by the times it hands advance().
struct Watching {
    explicit Watching(const Options& options) : players(options, nullptr, false) {
        std::string error;
        EXPECT_TRUE(session.prepare(options, SessionData{longReplay()}, error)) << error;
        run::RunSetup setup;
        setup.paint = false;
        players.attach(setup);
        runner = std::make_unique<run::Runner>(session, host, std::move(setup));
        players.setRunner(runner.get());
        runner->start();
    }
    Session session;
    run::HeadlessHost host;
    front::Players players;
    std::unique_ptr<run::Runner> runner;
};

Options watchOptions() {
    Options o;
    o.watch = 1;
    return o;
}

TEST(WatchedReplay, PHoldsItUntilPressedAgain) {
    Watching w(watchOptions());
    run::Runner& r = *w.runner;
    const run::View& view = r.view();
    EXPECT_EQ(r.advance(0), 1);
    EXPECT_EQ(r.advance(15 * kMs), 1);
    EXPECT_FALSE(view.playbackHeld());

    EXPECT_TRUE(w.players.keyDown(kP));
    EXPECT_TRUE(view.playbackHeld());
    EXPECT_FALSE(r.nextDue().has_value()) << "nothing is due while it is held";
    for (uint64_t now : {30 * kMs, 31 * kMs, 1000 * kMs, 60000 * kMs}) EXPECT_EQ(r.advance(now), 0) << now;
    EXPECT_EQ(view.ticks(), 2u);
    EXPECT_EQ(view.intervals(), 2u);

    EXPECT_TRUE(w.players.keyDown(kP));
    EXPECT_FALSE(view.playbackHeld());
    // It goes on where it stood: the time it was held is not made up.
    ASSERT_TRUE(r.nextDue().has_value());
    EXPECT_EQ(*r.nextDue(), 60000 * kMs);
    EXPECT_EQ(r.advance(60000 * kMs), 1);
    EXPECT_EQ(r.advance(60015 * kMs), 1);
    EXPECT_EQ(view.ticks(), 4u);

    // Held again, and again let go.
    EXPECT_TRUE(w.players.keyDown(kP));
    EXPECT_EQ(r.advance(70000 * kMs), 0);
    EXPECT_TRUE(w.players.keyDown(kP));
    EXPECT_EQ(r.advance(70000 * kMs), 1);
}

// Right: 4x, then 16x, and no faster; Left: back down to the game's own
// pace, and no slower. The interval shortens to match.
TEST(WatchedReplay, RightAndLeftChangeItsRate) {
    Watching w(watchOptions());
    run::Runner& r = *w.runner;
    EXPECT_EQ(r.view().playbackRate(), 1);
    EXPECT_EQ(r.intervalMicros(), 15 * kMs);
    struct Step {
        uint16_t key;
        int rate;
    };
    const std::vector<Step> steps = {{kRight, 4}, {kRight, 16}, {kRight, 16}, {kLeft, 4}, {kLeft, 1}, {kLeft, 1}, {kRight, 4}};
    for (const Step& s : steps) {
        EXPECT_TRUE(w.players.keyDown(s.key));
        EXPECT_EQ(r.view().playbackRate(), s.rate);
        EXPECT_EQ(r.intervalMicros(), 15 * kMs / static_cast<uint64_t>(s.rate));
    }
    // At 4x, four intervals in the time of one.
    r.advance(0);
    uint64_t now = 0;
    for (int k = 0; k < 4; ++k) r.advance(now += 3750);
    EXPECT_EQ(r.view().intervals(), 5u);
}

// Outside --watch the layer leaves P, Right and Left to the game: the
// replay is never held nor sped up by them.
TEST(WatchedReplay, WithoutWatchingTheKeysAreNotTheLayers) {
    for (bool classic : {false, true}) {
        Options o;
        o.classic = classic;
        Watching w(o);
        for (uint16_t vk : {kP, kRight, kLeft}) EXPECT_FALSE(w.players.keyDown(vk)) << vk << (classic ? " classic" : "");
        EXPECT_FALSE(w.runner->view().playbackHeld());
        EXPECT_EQ(w.runner->view().playbackRate(), 1);
        EXPECT_EQ(w.runner->advance(0), 1);
    }
}

}  // namespace
}  // namespace hb::test
