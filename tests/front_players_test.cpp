// The players' layer over a watched replay: P holds it and lets it go on,
// Right plays it faster and Left slower; time that passes while it is held
// runs no interval. Outside --watch those keys are not the layer's. And the
// layer over stores it is given (as the page gives the browser's): a game
// that ends enters their table, its best shows on the title, the mute is
// kept in their settings; a watched replay keeps no record, --classic
// nothing.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "BoundedHost.h"
#include "ProgramRuns.h"
#include "TestSupport.h"
#include "front/Assembly.h"
#include "front/MemoryStorage.h"
#include "front/Players.h"
#include "run/Play.h"

namespace hb::test {
namespace {

namespace fs = std::filesystem;
constexpr uint64_t kMs = 1000;  // the runner's clock is in microseconds
using front::Action;

// A replay of a game that goes on for long enough to be watched.
replay::Replay longReplay() {
    replay::Replay replay;
    std::string error;
    EXPECT_TRUE(replay::parse("highway-replay 1\nseed 3\ncheat off\n1 B\n5000 U\n", "watched", replay, error)) << error;
    return replay;
}

// The layer of `options` over a headless run playing a replay, in a host
// whose clock the test sets by the times it hands advance().
struct Watching {
    explicit Watching(const Options& options) {
        std::string error;
        EXPECT_TRUE(session.prepare(options, SessionData{longReplay()}, error)) << error;
        game = std::make_unique<front::Assembly>(session, host, front::HostKind::Headless);
        runner = &front::AssemblyProbe::runner(*game);
        game->start();
    }
    front::Players& players() { return game->players(); }
    Session session;
    BoundedHost host;
    std::unique_ptr<front::Assembly> game;
    run::Runner* runner = nullptr;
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

    EXPECT_TRUE(w.players().press(Action::Pause, 30 * kMs));
    EXPECT_TRUE(view.playbackHeld());
    EXPECT_FALSE(r.nextDue().has_value()) << "nothing is due while it is held";
    for (uint64_t now : {30 * kMs, 31 * kMs, 1000 * kMs, 60000 * kMs}) EXPECT_EQ(r.advance(now), 0) << now;
    EXPECT_EQ(view.ticks(), 2u);
    EXPECT_EQ(view.intervals(), 2u);

    EXPECT_TRUE(w.players().press(Action::Pause, 60000 * kMs));
    EXPECT_FALSE(view.playbackHeld());
    // It goes on where it stood: the time it was held is not made up.
    ASSERT_TRUE(r.nextDue().has_value());
    EXPECT_EQ(*r.nextDue(), 60000 * kMs);
    EXPECT_EQ(r.advance(60000 * kMs), 1);
    EXPECT_EQ(r.advance(60015 * kMs), 1);
    EXPECT_EQ(view.ticks(), 4u);

    // Held again, and again let go.
    EXPECT_TRUE(w.players().press(Action::Pause, 70000 * kMs));
    EXPECT_EQ(r.advance(70000 * kMs), 0);
    EXPECT_TRUE(w.players().press(Action::Pause, 70000 * kMs));
    EXPECT_EQ(r.advance(70000 * kMs), 1);
    // Through the run's control, as a host hands it over, P is the
    // layer's too: the game never sees it.
    w.game->control().press(Action::Pause);
    EXPECT_TRUE(view.playbackHeld());
    EXPECT_FALSE(view.paused());
}

// Right: 4x, then 16x, and no faster; Left: back down to the game's own
// pace, and no slower. The interval shortens to match.
TEST(WatchedReplay, RightAndLeftChangeItsRate) {
    Watching w(watchOptions());
    run::Runner& r = *w.runner;
    EXPECT_EQ(r.view().playbackRate(), 1);
    EXPECT_EQ(r.intervalMicros(), 15 * kMs);
    struct Step {
        Action action;
        int rate;
    };
    const std::vector<Step> steps = {{Action::Right, 4}, {Action::Right, 16}, {Action::Right, 16}, {Action::Left, 4},
                                     {Action::Left, 1},  {Action::Left, 1},   {Action::Right, 4}};
    for (const Step& s : steps) {
        EXPECT_TRUE(w.players().press(s.action, 0));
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
        EXPECT_TRUE(w.players().press(Action::Right, 0)) << from;
        EXPECT_EQ(w.runner->view().playbackRate(), 4) << from;
        EXPECT_TRUE(w.players().press(Action::Pause, 0)) << from;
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
        for (Action a : {Action::Pause, Action::Right, Action::Left})
            EXPECT_FALSE(w.players().press(a, 0)) << front::actionName(a) << (classic ? " classic" : "");
        EXPECT_FALSE(w.runner->view().playbackHeld());
        EXPECT_EQ(w.runner->view().playbackRate(), 1);
        EXPECT_EQ(w.runner->advance(0), 1);
    }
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
        BoundedHost host;
        std::unique_ptr<front::Assembly> game;
        front::Players* players = nullptr;
        run::Runner* runner = nullptr;
        int kept = 0;  // games the layer said entered the table
    };
    // The stores are given as the page gives the browser's.
    std::unique_ptr<Played> play(const Options& options, const std::string& replayText) {
        auto p = std::make_unique<Played>();
        replay::Replay replay;
        std::string error;
        EXPECT_TRUE(replay::parse(replayText, "played", replay, error)) << error;
        EXPECT_TRUE(p->session.prepare(options, SessionData{replay}, error)) << error;
        front::AssemblySetup setup;
        setup.stores = front::PlayerStores{&records, &settings};
        p->game = std::make_unique<front::Assembly>(p->session, p->host, front::HostKind::Page, std::move(setup));
        p->players = &p->game->players();
        p->runner = &front::AssemblyProbe::runner(*p->game);
        Played* raw = p.get();
        p->players->onRecordKept([raw] { ++raw->kept; });
        p->game->start();
        EXPECT_TRUE(p->game->play(error)) << error;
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
    return p.players->frame(game, 0).pixels() != game.pixels();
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
    // The game's own replay: it starts with the tick in which Z started
    // the game, from the generator's state that the 40 title ticks before
    // it left, and the title's cycle and colours as they stood.
    const auto title = stores.play(Options{}, "highway-replay 1\nseed 12345\n40 -\n");
    const TJogo& before = title->runner->form().g;
    const std::string start = "highway-replay 1\nseed " + std::to_string(title->runner->form().rng.RandSeed) +
                              "\ncheat off\nstate ciclo 4\nstate cor1 " + std::to_string(before.cor1) + "\nstate cor2 " +
                              std::to_string(before.cor2) + "\nstate cor3 " + std::to_string(before.cor3) + "\n1 B\n380 -\n33 L\n";
    EXPECT_EQ(replayText.rfind(start, 0), 0u) << replayText;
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
    EXPECT_TRUE(first->players->press(Action::Mute, 0));
    EXPECT_TRUE(first->players->muted());
    EXPECT_EQ(heard, std::vector<bool>{true});
    ASSERT_EQ(stores.settings.files().count(front::kSettingsFile), 1u);
    EXPECT_TRUE(front::parseSettings(stores.settings.files().at(front::kSettingsFile)).muted);

    auto second = stores.play(Options{}, kOnTitle);
    EXPECT_TRUE(second->players->muted()) << "the next run starts muted";
    EXPECT_TRUE(second->players->press(Action::Mute, 0));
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
        EXPECT_EQ(p->players->press(Action::Mute, 0), c.keepsMute) << c.name;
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

// A game of no points is no record, and says no place: here one that walks
// into the road from the start until no life is left.
TEST(PlayersOverStores, AGameOfNoPointsIsNoRecord) {
    std::string zero = "highway-replay 1\nseed 2024\n1 B\n1 -\n";
    for (int i = 0; i < 12; ++i) zero += "180 U\n180 D\n";
    zero += "300 -\n";
    OverStores stores;
    auto p = stores.play(Options{}, zero);
    EXPECT_EQ(p->runner->form().g.pontos, 0u);
    EXPECT_TRUE(p->runner->form().g.vidas == 0) << "the game did not end";
    EXPECT_EQ(p->kept, 0);
    EXPECT_TRUE(stores.table().empty());
    EXPECT_EQ(p->players->shows(0).recordPlace, 0u);
}

// --- What the cards and signs say, as a run goes ---------------------------------------

using components::TDXInputStates;

// A player's devices that show whatever the test holds, in a host whose
// clock the test sets by the times it hands advance().
class HeldDevices : public run::LiveInput, public run::HeadlessHost {
public:
    run::LiveInput* live() override { return this; }
    TDXInputStates held;
    TDXInputStates snapshot() override { return held; }
};

// A live run with the players' layer over it, on a clock of its own: a
// window's (the attract mode with the autopilot, the game's speed), over
// the stores given and none of the desktop's, unless another kind is asked.
struct LivePlay {
    explicit LivePlay(const Options& options, front::PlayerStores stores = {}, front::HostKind kind = front::HostKind::Window,
                      std::function<bool(const char*)> fileSearch = {}) {
        std::string error;
        EXPECT_TRUE(session.prepare(options, error)) << error;
        front::AssemblySetup setup;
        setup.stores = stores;
        setup.fileSearch = std::move(fileSearch);
        game = std::make_unique<front::Assembly>(session, devices, kind, std::move(setup));
        runner = &front::AssemblyProbe::runner(*game);
        game->start(true);
    }
    // `n` intervals' worth of time with `held` on the devices.
    void play(int n, TDXInputStates held = {}) {
        devices.held = held;
        for (int k = 0; k < n; ++k, now += runner->intervalMicros()) runner->advance(now);
    }
    // Z held until the game starts, and the devices let go.
    void startGame() {
        play(3, states({components::isButton1}));
        ASSERT_EQ(runner->form().g.tela, kTelaJogo);
        play(1);
    }
    front::OverlayState shows() { return players().shows(now); }
    // Whether the layer draws over the game's frame now.
    bool drawsOver() {
        const components::TDirectDrawSurface& frame = runner->view().frame();
        return players().frame(frame, now).pixels() != frame.pixels();
    }
    front::Players& players() { return game->players(); }
    run::Control& control() { return game->control(); }

    Session session;
    HeldDevices devices;
    std::unique_ptr<front::Assembly> game;
    run::Runner* runner = nullptr;
    uint64_t now = 0;
};

// The replays of this test: a game started and Up held from then on; and
// the first phase played through into the second phase's opening (seed
// 12345), Up held from there on.
std::vector<std::string> openingReplays() {
    std::string phase2 = readAll(HB_SOURCE_DIR "/web/phase2.replay");
    EXPECT_EQ(phase2.substr(phase2.size() - 7), "\n264 -\n") << "web/phase2.replay is not what the tests expect";
    phase2.resize(phase2.size() - 6);
    return {"highway-replay 1\nseed 5\n40 -\n1 B\n500 U\n", phase2 + "600 U\n"};
}

bool walks(const components::TDXInputStates& held) {
    using components::isDown, components::isLeft, components::isRight, components::isUp;
    return held.contains(isUp) || held.contains(isDown) || held.contains(isLeft) || held.contains(isRight);
}

// Hears the phases that open.
class Openings : public run::Listener {
public:
    void happened(const run::Happening& h) override {
        if (h.event == GameEvent::PhaseOpened) phases.push_back(h.phase);
    }
    std::vector<unsigned> phases;
};

// While a phase's opening holds the field, the card says which phase it is
// (the game's first opening and the second phase's); the player does not
// move under it, and it goes in the very tick he can walk again. Over the
// rest of the game nothing is drawn, and --classic draws nothing at all.
TEST(PlayersCards, TheOpeningCardStaysWhileTheFieldIsHeldAndGoesWhenThePlayerCanWalk) {
    const std::vector<std::string> replays = openingReplays();
    const std::vector<unsigned> phasesOpened[] = {{1}, {1, 2}};
    for (size_t r = 0; r < replays.size(); ++r) {
    for (bool classic : {false, true}) {
        SCOPED_TRACE(std::string(classic ? "classic" : "players' layer") + ", replay " + std::to_string(r));
        Options o;
        o.classic = classic;
        replay::Replay replay;
        std::string error;
        ASSERT_TRUE(replay::parse(replays[r], "openings", replay, error)) << error;
        Session session;
        ASSERT_TRUE(session.prepare(o, SessionData{replay}, error)) << error;
        BoundedHost host;
        front::Assembly assembly(session, host, front::HostKind::Window, front::AssemblySetup{front::PlayerStores{}, {}});
        front::Players& players = assembly.players();
        run::Runner& runner = front::AssemblyProbe::runner(assembly);
        Openings opened;
        assembly.listen(&opened);
        assembly.start();
        const run::View& view = runner.view();
        std::vector<unsigned> cardPhases;  // the phase of each opening card, once
        double x = 0, y = 0;               // where the player stood at the tick before
        bool wasUp = false;
        int ticksUp = 0, walksAfter = 0;
        while (const auto due = runner.nextDue()) {
            ASSERT_LT(runner.intervals(), BoundedHost::kTurns) << "the replay does not end";
            runner.advance(*due);
            const front::OverlayState s = players.shows(0);
            const components::TDirectDrawSurface& game = view.frame();
            const bool drawn = players.frame(game, 0).pixels() != game.pixels();
            if (classic) {
                ASSERT_TRUE(s.empty());
                ASSERT_FALSE(drawn) << "tick " << view.ticks();
                continue;
            }
            ASSERT_EQ(drawn, s.opening) << "tick " << view.ticks() << ": a card with nothing to say, or none when it should";
            if (s.opening && !wasUp) cardPhases.push_back(s.phase);
            if (s.opening) ++ticksUp;
            const TJogo& g = runner.form().g;
            const bool moved = g.jogadorx != x || g.jogadory != y;
            if (wasUp && s.opening) {
                ASSERT_FALSE(moved) << "the player walked under the card at tick " << view.ticks();
            }
            if (wasUp && !s.opening && walks(runner.input().poll())) {
                ++walksAfter;
                ASSERT_TRUE(moved) << "the card went before the player could walk, tick " << view.ticks();
            }
            x = g.jogadorx, y = g.jogadory;
            wasUp = s.opening;
        }
        if (classic) continue;
        EXPECT_EQ(opened.phases, phasesOpened[r]);
        EXPECT_EQ(cardPhases, opened.phases) << "one card for each opening, with its phase";
        EXPECT_GT(ticksUp, static_cast<int>(opened.phases.size()) * 370) << "the openings hold the field some 5.7 seconds each";
        EXPECT_EQ(walksAfter, 1) << "the player walks as the last card goes";
        EXPECT_FALSE(wasUp) << "the last opening ended within the replay";
    }
    }
}

// The pause card says the phase in a game, not on the title.
TEST(PlayersCards, ThePauseCardSaysThePhaseOfTheGame) {
    LivePlay p{Options{}};
    p.play(5);
    p.control().press(Action::Pause);
    front::OverlayState s = p.shows();
    EXPECT_TRUE(s.paused);
    EXPECT_FALSE(s.inGame) << "the title has no phase";
    p.control().press(Action::Pause);
    p.startGame();
    p.control().press(Action::Pause);
    s = p.shows();
    EXPECT_TRUE(s.paused && s.inGame);
    EXPECT_EQ(s.phase, 1);
    EXPECT_TRUE(p.drawsOver());
}

const char* kThreeRecords =
    "# highway-borvale records 1\n"
    " 1. 9000 points phase 3 2026-12-18 10:00:00 - a.replay\n"
    " 2. 8000 points phase 2 2026-12-17 10:00:00 assisted b.replay\n"
    " 3. 7000 points phase 2 2026-12-16 10:00:00 cheat c.replay\n";

// As arcades do, the title shows the records card for six seconds after
// every ten, while it is up; a table that is empty has no card.
TEST(PlayersCards, TheTitleShowsTheRecordsEverySoOften) {
    constexpr uint64_t kS = 1000000;
    for (bool withTable : {true, false}) {
        SCOPED_TRACE(withTable ? "a table" : "no table");
        front::MemoryStorage records("records");
        if (withTable) records.files()[front::kRecordsTable] = kThreeRecords;
        LivePlay p(Options{}, front::PlayerStores{&records, nullptr});
        p.play(2);
        ASSERT_TRUE(p.runner->view().onTitle());
        struct When {
            uint64_t at;
            bool shown;
        };
        const When times[] = {{5 * kS, false},  {14 * kS, false}, {15 * kS, true}, {20 * kS, true},
                              {21 * kS, false}, {30 * kS, false}, {31 * kS, true}, {37 * kS, false}};
        for (const When& w : times) {
            const front::OverlayState s = p.players().shows(w.at);
            EXPECT_EQ(s.records, withTable && w.shown) << w.at / kS << " s";
            EXPECT_EQ(s.hasBest, withTable);
        }
        // In a game there is none.
        p.now = 40 * kS;
        p.startGame();
        EXPECT_FALSE(p.players().shows(55 * kS).records);
    }
}

// A game that enters the table says so, with its place, over the game's
// end until the title is back; one that does not enter says nothing.
TEST(PlayersCards, AGameThatEntersTheTableSaysItsPlaceUntilTheTitle) {
    struct Case {
        const char* table;
        size_t place;
    };
    const Case cases[] = {{"", 1}, {kThreeRecords, 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.place);
        front::MemoryStorage records("records");
        if (c.table[0] != '\0') records.files()[front::kRecordsTable] = c.table;
        replay::Replay replay;
        std::string error;
        ASSERT_TRUE(replay::parse(gameOverReplay() + "300 -\n1 B\n1 -\n30 -\n", "over", replay, error)) << error;
        Session session;
        ASSERT_TRUE(session.prepare(Options{}, SessionData{replay}, error)) << error;
        BoundedHost host;
        front::Assembly assembly(session, host, front::HostKind::Window,
                                 front::AssemblySetup{front::PlayerStores{&records, nullptr}, {}});
        front::Players& players = assembly.players();
        run::Runner& runner = front::AssemblyProbe::runner(assembly);
        assembly.start();
        bool told = false, ended = false;
        while (const auto due = runner.nextDue()) {
            ASSERT_LT(runner.intervals(), BoundedHost::kTurns) << "the replay does not end";
            runner.advance(*due);
            const front::OverlayState s = players.shows(0);
            if (runner.view().onTitle() && told) {
                ended = true;
                EXPECT_EQ(s.recordPlace, 0u) << "the record's card is still up on the title";
                break;
            }
            if (s.recordPlace != 0) {
                told = true;
                EXPECT_EQ(s.recordPlace, c.place);
                EXPECT_EQ(s.recordScore, kGameOverScore);
            }
        }
        EXPECT_TRUE(told && ended);
    }
}

// The attract mode says it is one, until a key hands the game over; a
// slower game says its speed; --classic says neither.
TEST(PlayersCards, TheDemonstrationAndASlowerGameAreLabelled) {
    for (bool classic : {false, true}) {
        Options o;
        o.autopilot = true;
        o.classic = classic;
        // A window's run: the attract mode, but with --classic.
        LivePlay demo(o);
        demo.play(200);
        EXPECT_EQ(demo.shows().demo, !classic);
        EXPECT_EQ(demo.drawsOver(), !classic);
        if (!classic) {
            demo.control().pressOther();
            EXPECT_FALSE(demo.shows().demo) << "the player has the game now";
        }

        Options slow;
        slow.speed = 60;
        slow.classic = classic;
        LivePlay game(slow);
        game.startGame();
        game.play(400);
        EXPECT_EQ(game.shows().speedPercent, classic ? 100 : 60);
        EXPECT_EQ(game.drawsOver(), !classic);
    }
    LivePlay plain{Options{}};
    plain.startGame();
    plain.play(400);
    EXPECT_FALSE(plain.drawsOver()) << "a game at its own speed has no sign";
}

// No game the autopilot played is a record, in a window's demo or in a run
// of --autopilot: told that such a game ended, the layer keeps nothing.
TEST(PlayersCards, NoGameOfTheAutopilotIsARecord) {
    for (bool attract : {true, false}) {
        SCOPED_TRACE(attract ? "a demo" : "--autopilot");
        Options o;
        o.autopilot = true;
        o.seed = 12345;
        front::MemoryStorage records("records");
        // A window's run of the autopilot is the attract mode; a headless
        // one plays on.
        LivePlay demo(o, front::PlayerStores{&records, nullptr}, attract ? front::HostKind::Window : front::HostKind::Headless);
        demo.play(700);
        ASSERT_TRUE(demo.runner->selfPlaying());
        run::Happening end;
        end.event = GameEvent::GameEnded;
        end.score = 8860;
        end.phase = 4;
        demo.players().happened(end);
        EXPECT_TRUE(records.files().empty()) << "the autopilot's game was kept as a record";
        EXPECT_EQ(demo.shows().recordPlace, 0u);
    }
}

// A key in the demo ends it: the game the autopilot was playing is nobody's
// (the player's walking into the road goes to the title, where it does
// nothing), and no record comes of it. The player's own game after it, from
// the title with Z, is a record whose replay is that game alone, and it
// verifies.
TEST(PlayersCards, AKeyEndsTheDemoAndThePlayersOwnNextGameIsARecordThatVerifies) {
    const fs::path dir = workDir("players_", "demo_then_game");
    Options o;
    o.autopilot = true;
    o.seed = 12345;
    o.recordsDir = (dir / "rec").string();
    const std::unique_ptr<front::Storage> records = front::recordsFolder(o.recordsDir);
    // A window's run of the autopilot: the attract mode.
    LivePlay demo(o, front::PlayerStores{records.get(), nullptr}, front::HostKind::Window, [](const char*) { return false; });
    demo.play(700);
    ASSERT_TRUE(demo.shows().demo);
    ASSERT_EQ(demo.runner->form().g.tela, kTelaJogo) << "the autopilot plays a game";

    demo.control().press(Action::Up);
    EXPECT_FALSE(demo.runner->selfPlaying());
    EXPECT_FALSE(demo.shows().demo) << "the demo goes on";
    EXPECT_TRUE(demo.runner->view().onTitle()) << "the demo's game was handed over";

    // What the player holds from here: the game of gameOverReplay, which
    // starts on the title.
    replay::Replay own;
    std::string error;
    ASSERT_TRUE(replay::parse(gameOverReplay() + "300 -\n", "own", own, error)) << error;
    for (const replay::Step& step : own.steps) {
        ASSERT_EQ(step.kind, replay::Step::Kind::Intervals);
        demo.play(static_cast<int>(step.count), step.held);
    }
    std::vector<front::Record> table;
    std::string notice;
    ASSERT_TRUE(front::RecordStore(*records).load(table, notice, error)) << error;
    ASSERT_EQ(table.size(), 1u) << "the player's own game is the one record";
    EXPECT_EQ(table[0].score, kGameOverScore);
    EXPECT_EQ(table[0].phase, 1u);
    std::string kept;
    ASSERT_TRUE(front::RecordStore(*records).readReplay(table[0], kept, error)) << error;
    // The player's own game from the tick in which Z started it (the
    // recorder joins the like intervals that follow), after the lines of
    // its start: nothing of the demo, nor of the title before it.
    const size_t game = kept.find("\n1 B\n");
    ASSERT_NE(game, std::string::npos) << kept;
    EXPECT_EQ(kept.compare(game, 25, "\n1 B\n380 -\n33 L\n3 U\n21 -\n"), 0) << "the record's replay is not the player's game alone: " << kept;
    for (const std::string_view step : {"\n40 -\n", "\nkey ", "\nfocus "})
        EXPECT_EQ(kept.substr(0, game + 1).find(step), std::string::npos) << "the record's replay holds what came before its game: " << kept;
    EXPECT_EQ(front::verifyRecords(o), 0);
}

// A watched replay that plays to its end (a record's: to its game's end,
// the idle intervals after it unplayed) says so, and the window keeps it
// up; one stopped by Esc does not, nor a replay that is not watched.
TEST(PlayersCards, AWatchedReplayThatEndsSaysSo) {
    struct Case {
        const char* what;
        bool watch, classic, esc, ends;
        bool record = false;
    };
    const Case cases[] = {
        {"watched to its end", true, false, false, true},
        {"a record's replay watched to its game's end", true, false, false, true, true},
        {"watched, stopped by Esc", true, false, true, false},
        {"a record's replay, stopped by Esc", true, false, true, false, true},
        {"not watched", false, false, false, false},
        {"watched with --classic", true, true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Options o;
        o.watch = c.watch ? 1 : 0;
        o.classic = c.classic;
        replay::Replay replay;
        std::string error;
        const std::string text = c.record ? gameOverReplay() + "5000 -\n" : "highway-replay 1\nseed 3\n1 B\n300 U\n";
        ASSERT_TRUE(replay::parse(text, "watched", replay, error)) << error;
        SessionData data{replay};
        // The game that ends in it, in the first phase.
        if (c.record) data.recordedGame = RecordedGame{kGameOverScore, 1};
        Session session;
        ASSERT_TRUE(session.prepare(o, std::move(data), error)) << error;
        BoundedHost host;
        front::Assembly assembly(session, host, front::HostKind::Window, front::AssemblySetup{front::PlayerStores{}, {}});
        front::Players& players = assembly.players();
        run::Runner& runner = front::AssemblyProbe::runner(assembly);
        assembly.start();
        for (int k = 0; k < 100; ++k) runner.advance(*runner.nextDue());
        EXPECT_FALSE(players.endOfReplay());
        EXPECT_FALSE(players.holdsEnd());
        if (c.esc) assembly.control().press(Action::Quit);
        ASSERT_TRUE(assembly.play(error)) << error;
        EXPECT_EQ(players.endOfReplay(), c.ends);
        EXPECT_EQ(players.holdsEnd(), c.ends) << "the window keeps the end up";
        EXPECT_EQ(players.shows(0).replayOver, c.ends);
        // The game over, its idle tail of 5000 intervals is not played.
        if (c.record && c.ends) {
            EXPECT_LT(runner.view().intervals(), 2u + 12u * 360u + 5000u);
        }
    }
}

// The controls card holds the run while it is up: no interval comes, however
// long it stays, and the run goes on where it was. It leaves no mark on the
// game: the recording and the trace are those of the same play without it,
// and the recording replays to that trace.
TEST(PlayersCards, TheControlsCardHoldsTheRunAndLeavesNoMarkOnIt) {
    const fs::path dir = workDir("players_", "controls_hold");
    std::string traces[2], recordings[2];
    for (int withCard = 0; withCard < 2; ++withCard) {
        Options o;
        o.seed = 77;
        o.recordPath = (dir / ("live" + std::to_string(withCard) + ".replay")).string();
        o.tracePath = (dir / ("live" + std::to_string(withCard) + ".jsonl")).string();
        {
            LivePlay p(o);
            p.startGame();
            p.play(450, states({components::isUp}));
            const uint64_t ticks = p.runner->view().ticks();
            if (withCard == 1) {
                EXPECT_TRUE(p.players().press(Action::Help, p.now));
                EXPECT_TRUE(p.shows().controls);
                EXPECT_TRUE(p.runner->view().heldForCard());
                EXPECT_FALSE(p.runner->nextDue().has_value()) << "nothing is due under the card";
                p.play(4000, states({components::isLeft}));
                EXPECT_EQ(p.runner->view().ticks(), ticks) << "a tick ran under the card";
                p.control().press(Action::Help);
                EXPECT_FALSE(p.shows().controls);
                ASSERT_TRUE(p.runner->nextDue().has_value());
                EXPECT_LE(*p.runner->nextDue(), p.now) << "the run goes on at once, the time held not made up";
            }
            p.play(200, states({components::isUp}));
            p.control().press(Action::Quit);
            std::string error;
            ASSERT_TRUE(p.game->finish(error)) << error;
        }
        traces[withCard] = readAll(o.tracePath);
        recordings[withCard] = readAll(o.recordPath);
    }
    EXPECT_TRUE(traces[0] == traces[1]) << "the card changed the trace";
    EXPECT_EQ(recordings[0], recordings[1]) << "the card changed the recording";

    Options back;
    back.seed = 77;
    back.replayPath = (dir / "live1.replay").string();
    back.tracePath = (dir / "replayed.jsonl").string();
    Session session;
    std::string error;
    ASSERT_TRUE(session.prepare(back, error)) << error;
    ASSERT_TRUE(run::playHeadless(session, {}, {}, error)) << error;
    EXPECT_TRUE(readAll(dir / "replayed.jsonl") == traces[1]) << "the recording made with the card up replays to another trace";
}

// A watched replay held under the controls card is not over: the one loop
// waits on, and once the card is closed the replay plays to its end.
TEST(PlayersCards, AReplayHeldUnderTheControlsCardPlaysOnWhenItCloses) {
    // A host whose waits, with nothing due, end in the key that closes the
    // card the third time.
    class Host : public run::HeadlessHost {
    public:
        int idle = 0;
        bool helpDown = false;
        void wait(std::optional<uint64_t> due) override {
            if (!due && ++idle == 3) helpDown = true;
            run::HeadlessHost::wait(due);
        }
        void handleEvents(run::Control& control) override {
            if (helpDown) control.press(Action::Help);
            helpDown = false;
        }
    };
    Options o;
    o.watch = 1;
    replay::Replay replay;
    std::string error;
    ASSERT_TRUE(replay::parse("highway-replay 1\nseed 3\n1 B\n300 U\n", "short", replay, error)) << error;
    Session session;
    ASSERT_TRUE(session.prepare(o, SessionData{replay}, error)) << error;
    Host host;
    front::Assembly assembly(session, host, front::HostKind::Headless);
    run::Runner& runner = front::AssemblyProbe::runner(assembly);
    assembly.start();
    for (int k = 0; k < 50; ++k) runner.advance(*runner.nextDue());
    assembly.control().press(Action::Help);
    ASSERT_TRUE(assembly.play(error)) << error;
    EXPECT_EQ(host.idle, 3);
    EXPECT_TRUE(runner.view().playedOut());
    EXPECT_EQ(runner.view().intervals(), 301u);
}

}  // namespace
}  // namespace hb::test
