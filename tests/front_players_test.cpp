// The players' layer over a watched replay: P holds it and lets it go on,
// Right plays it faster and Left slower; time that passes while it is held
// runs no interval. Outside --watch those keys are not the layer's. And the
// layer over stores it is given (as the page gives the browser's): a game
// that ends enters their table, its best shows on the title, the mute is
// kept in their settings; a watched replay keeps no record, --classic
// nothing.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "front/MemoryStorage.h"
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

// --watch FILE and --watch LINK watch as --watch N does: the keys are the
// layer's.
TEST(WatchedReplay, AFileOrALinkIsWatchedAsARecordIs) {
    for (const char* from : {"game.replay", "https://borvale.example/#watch=abc"}) {
        Options o;
        o.watchFrom = from;
        Watching w(o);
        EXPECT_TRUE(w.players.keyDown(kRight)) << from;
        EXPECT_EQ(w.runner->view().playbackRate(), 4) << from;
        EXPECT_TRUE(w.players.keyDown(kP)) << from;
        EXPECT_TRUE(w.runner->view().playbackHeld()) << from;
    }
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

// Walks up and down across the road until no life is left.
std::string gameOverReplay() {
    std::string r = "highway-replay 1\nseed 2024\n1 B\n1 -\n";
    for (int i = 0; i < 12; ++i) r += "180 U\n180 D\n";
    return r;
}

// A record and a settings store in memory, and the layer over them on a
// runner that plays `replayText` to its end.
struct OverStores {
    front::MemoryStorage records{"records"};
    front::MemoryStorage settings{"settings"};

    // Plays the replay through a layer over the stores; what the layer and
    // its run were left as, for a look at them.
    struct Played {
        Session session;
        run::HeadlessHost host;
        std::unique_ptr<front::Players> players;
        std::unique_ptr<run::Runner> runner;
        int kept = 0;  // games the layer said entered the table
    };
    std::unique_ptr<Played> play(const Options& options, const std::string& replayText) {
        auto p = std::make_unique<Played>();
        replay::Replay replay;
        std::string error;
        EXPECT_TRUE(replay::parse(replayText, "played", replay, error)) << error;
        EXPECT_TRUE(p->session.prepare(options, SessionData{replay}, error)) << error;
        p->players = std::make_unique<front::Players>(options, &courier(), front::PlayerStores{&records, &settings});
        Played* raw = p.get();
        p->players->onRecordKept([raw] { ++raw->kept; });
        run::RunSetup setup;
        p->players->attach(setup);
        p->runner = std::make_unique<run::Runner>(p->session, p->host, std::move(setup));
        p->players->setRunner(p->runner.get());
        p->runner->start();
        run::play(*p->runner);
        return p;
    }

    std::vector<front::Record> table() {
        std::vector<front::Record> out;
        std::string notice, error;
        EXPECT_TRUE(front::RecordStore(records).load(out, notice, error)) << error;
        return out;
    }
};

const std::string kOnTitle = "highway-replay 1\nseed 0\n20 -\n";

// Whether the layer draws anything over the game's frame now.
bool drawsOver(OverStores::Played& p) {
    const components::TDirectDrawSurface& game = p.runner->view().frame();
    return &p.players->frame(game, 0) != &game;
}

TEST(PlayersOverStores, AGameThatEndsEntersTheirTableAndItsBestShowsOnTheTitle) {
    OverStores stores;
    {
        auto before = stores.play(Options{}, kOnTitle);
        ASSERT_TRUE(before->runner->view().onTitle());
        EXPECT_FALSE(drawsOver(*before)) << "no records yet: nothing over the title";
    }

    auto ended = stores.play(Options{}, gameOverReplay());
    EXPECT_EQ(ended->kept, 1);
    const std::vector<front::Record> table = stores.table();
    ASSERT_EQ(table.size(), 1u);
    EXPECT_EQ(table[0].phase, 1u);
    std::string replayText, error;
    ASSERT_TRUE(front::RecordStore(stores.records).readReplay(table[0], replayText, error)) << error;
    EXPECT_EQ(replayText.rfind("highway-replay 1\nseed 2024\n", 0), 0u) << replayText;
    EXPECT_TRUE(stores.settings.files().empty()) << "a game that ends writes no settings";

    // A later run over the same stores shows the best on its title.
    auto after = stores.play(Options{}, kOnTitle);
    ASSERT_TRUE(after->runner->view().onTitle());
    EXPECT_TRUE(drawsOver(*after));
    EXPECT_EQ(after->kept, 0);

    // Records handed over from elsewhere are read again when the layer is
    // told: here the table emptied under it.
    stores.records.files().clear();
    after->players->recordsChanged();
    EXPECT_FALSE(drawsOver(*after));
}

TEST(PlayersOverStores, TheMuteIsKeptInTheirSettings) {
    OverStores stores;
    auto first = stores.play(Options{}, kOnTitle);
    EXPECT_FALSE(first->players->muted());
    std::vector<bool> heard;
    first->players->onMute([&heard](bool muted) { heard.push_back(muted); });
    first->players->act(front::Action::Mute, 0);
    EXPECT_TRUE(first->players->muted());
    EXPECT_EQ(heard, std::vector<bool>{true});
    ASSERT_EQ(stores.settings.files().count(front::kSettingsFile), 1u);
    EXPECT_TRUE(front::parseSettings(stores.settings.files().at(front::kSettingsFile)).muted);

    auto second = stores.play(Options{}, kOnTitle);
    EXPECT_TRUE(second->players->muted()) << "the next run starts muted";
    second->players->act(front::Action::Mute, 0);
    EXPECT_FALSE(stores.play(Options{}, kOnTitle)->players->muted());
    EXPECT_TRUE(stores.records.files().empty()) << "the mute writes no records";
}

// A watched replay enters no record (it is one already) but keeps the
// mute; --classic keeps neither, nor reads them.
TEST(PlayersOverStores, AWatchedReplayKeepsNoRecordAndClassicNothing) {
    struct Case {
        const char* name;
        Options options;
        bool keepsMute;
    };
    Options watch;
    watch.watch = 1;
    Options classic;
    classic.classic = true;
    for (const Case& c : {Case{"watching", watch, true}, Case{"classic", classic, false}}) {
        OverStores stores;
        auto p = stores.play(c.options, gameOverReplay());
        EXPECT_EQ(p->kept, 0) << c.name;
        EXPECT_TRUE(stores.records.files().empty()) << c.name;
        p->players->act(front::Action::Mute, 0);
        EXPECT_EQ(stores.settings.files().count(front::kSettingsFile), c.keepsMute ? 1u : 0u) << c.name;

        // A table already there is not shown by a classic run.
        front::MemoryStorage::Files& files = stores.records.files();
        files[front::kRecordsTable] = "# highway-borvale records 1\n 1. 500 points phase 1 2026-12-18 10:00:00 - a.replay\n";
        if (!c.keepsMute) {
            auto title = stores.play(c.options, kOnTitle);
            EXPECT_FALSE(drawsOver(*title)) << c.name;
            EXPECT_FALSE(title->players->muted()) << c.name;
        }
    }
}

}  // namespace
}  // namespace hb::test
