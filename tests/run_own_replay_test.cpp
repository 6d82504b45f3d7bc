// A record keeps its game's own replay: it starts in the tick that starts
// the game, with the generator's state of that moment as its seed and what
// the game takes over from before ("state" and "inimigo" lines), so that it
// plays that game tick for tick as the whole session's replay does, however
// long the session went on before it, and whatever pauses and changes of
// focus came before the game.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "BoundedHost.h"
#include "ProgramRuns.h"
#include "form/HighwayBorvale.h"
#include "run/Autopilot.h"
#include "front/Assembly.h"
#include "front/Players.h"
#include "front/Records.h"
#include "run/Play.h"
#include "run/Replay.h"
#include "run/Runner.h"
#include "run/Session.h"
#include "run/ShareLink.h"
#include "run/Trace.h"

namespace hb::test {
namespace {

using components::TDXInputStates;

// An event of the session outside its ticks: a key, a change of focus, or
// intervals with nothing held (with the game paused or away, no tick runs
// in them).
struct Event {
    enum class Kind { Key, FocusOff, FocusOn, Intervals } kind = Kind::Intervals;
    uint64_t value = 0;
};
Event key(uint16_t vk) { return {Event::Kind::Key, vk}; }
Event away() { return {Event::Kind::FocusOff}; }
Event back() { return {Event::Kind::FocusOn}; }
Event idle(uint64_t n) { return {Event::Kind::Intervals, n}; }
const Event kPause = key(VK_P);

// One game of a session: the title ticks before it, the events right
// before the tick that starts it, and how it is played: the autopilot for
// a while (it takes items and opens phases, so that walkers and traffic
// are about when it ends), then walking up and down across the road until
// no life is left. Events may come in the game too, after a number of its
// ticks.
struct GamePlan {
    uint64_t titleTicks = 1;
    std::vector<Event> before = {};
    uint64_t autopilotTicks = 0;
    uint64_t eventsAt = 0;
    std::vector<Event> during = {};
};

// Plays the plans one after the other, as a player at the keyboard would,
// deciding from the game as it stands.
class Player : public run::Script, public run::Listener {
public:
    explicit Player(std::vector<GamePlan> plans) : plans_(std::move(plans)) {}

    bool beginInterval(run::Runner& runner) override {
        while (!queue_.empty()) {
            Event& e = queue_.front();
            if (e.kind == Event::Kind::Intervals) {
                if (e.value > 0) {
                    --e.value;
                    return true;
                }
            } else if (e.kind == Event::Kind::Key) {
                runner.deliverKey(static_cast<uint16_t>(e.value));
            } else {
                runner.deliverFocus(e.kind == Event::Kind::FocusOn);
            }
            queue_.erase(queue_.begin());
        }
        return game_ < plans_.size() || titleTicks_ < 30;
    }

    TDXInputStates held(const TJogo& g) override {
        TDXInputStates h;
        if (g.tela == kTelaTitulo) {
            // Up and down on the title change nothing but the replay's lines.
            if (titleTicks_ % 2 == 1) h.add(components::isUp);
            if (game_ >= plans_.size()) {
                ++titleTicks_;
                return h;
            }
            const GamePlan& plan = plans_[game_];
            if (titleTicks_ < plan.titleTicks) {
                ++titleTicks_;
                if (titleTicks_ == plan.titleTicks) queue_ = plan.before;
                return h;
            }
            h = {};
            h.add(components::isButton1);
            return h;
        }
        if (ended_) {
            // "FIM DO JOGO": released for a tick, then Z back to the title.
            if (++overTicks_ == 2) {
                h.add(components::isButton1);
                ended_ = false;
                ++game_;
                titleTicks_ = gameTicks_ = overTicks_ = 0;
            }
            return h;
        }
        const GamePlan& plan = plans_[game_];
        ++gameTicks_;
        if (gameTicks_ == plan.eventsAt) queue_ = plan.during;
        if (gameTicks_ <= plan.autopilotTicks) return autopilot_.decide(g);
        h.add((gameTicks_ / 180) % 2 == 0 ? components::isUp : components::isDown);
        // A hand on the keys is never still: a side held with up or down
        // changes nothing, but it is a line of its own in the replay, so
        // that the session's replay grows as a player's does.
        if (gameTicks_ % 2 == 0) h.add(components::isRight);
        return h;
    }

    void happened(const run::Happening& h) override {
        if (h.event == GameEvent::GameEnded) ended_ = true;
    }

private:
    std::vector<GamePlan> plans_;
    std::vector<Event> queue_;
    Autopilot autopilot_;
    size_t game_ = 0;
    uint64_t titleTicks_ = 0, gameTicks_ = 0, overTicks_ = 0;
    bool ended_ = false;
};

// A game as a run played it: a digest of every tick from the one that
// started it to the one it ended in (the state, both pools, the sounds and
// the drawing, as a trace line shows them), how it ended, and the replay
// the recorder held for it then.
struct Game {
    std::vector<size_t> ticks;
    uint32_t score = 0;
    uint8_t phase = 0;
    std::string ownReplay;
};

class Games : public run::Listener {
public:
    explicit Games(const run::Runner& runner) : runner_(runner) {}
    void afterTick(uint64_t, const TJogo& g, const components::TickLog& log) override {
        line_.clear();
        trace::formatTick(line_, 0, 0, g, log);
        last_ = std::hash<std::string>{}(line_);
        if (inGame_) games.back().ticks.push_back(last_);
    }
    void happened(const run::Happening& h) override {
        if (h.event == GameEvent::GameStarted) {
            games.emplace_back();
            games.back().ticks.push_back(last_);  // the tick that started it is over
            inGame_ = true;
        } else if (h.event == GameEvent::GameEnded && inGame_) {
            inGame_ = false;
            games.back().score = h.score;
            games.back().phase = h.phase;
            games.back().ownReplay = runner_.gameReplay();
        }
    }
    std::vector<Game> games;

private:
    const run::Runner& runner_;
    std::string line_;
    size_t last_ = 0;
    bool inGame_ = false;
};

struct SessionCase {
    const char* name;
    bool cheat;
    int speed;
    std::vector<GamePlan> plans;
    // The session is played again over a records folder: its games'
    // records, their check and their links.
    bool records = false;
};

void PrintTo(const SessionCase& c, std::ostream* os) { *os << c.name; }

struct Played {
    std::vector<Game> games;
    std::string session;  // the whole session's replay
    uint64_t ticks = 0;
};

// Runs a session: played by `player`, or from a replay's text.
Played run(const SessionCase& c, const std::string* replayText) {
    Options o;
    o.headless = true;
    o.speed = c.speed;
    SessionData data;
    std::string error;
    if (replayText == nullptr) {
        o.seed = 2027;
    } else {
        data.replay.emplace();
        EXPECT_TRUE(replay::parse(*replayText, "replay", *data.replay, error)) << error;
    }
    Session session;
    EXPECT_TRUE(session.prepare(o, std::move(data), error)) << error;
    BoundedHost host;
    run::RunSetup setup;
    setup.paint = false;
    setup.keepReplay = true;
    Player* player = nullptr;
    if (replayText == nullptr) {
        auto script = std::make_unique<Player>(c.plans);
        player = script.get();
        setup.script = std::move(script);
        const bool cheat = c.cheat;
        setup.fileSearch = [cheat](const char*) { return cheat; };
    }
    run::Runner runner(session, host, std::move(setup));
    Games games(runner);
    runner.listen(&games);
    if (player != nullptr) runner.listen(player);
    runner.start();
    run::play(runner);
    return {games.games, runner.recordedReplay(), runner.ticks()};
}

uint64_t ticksIn(const replay::Replay& r) {
    uint64_t n = 0;
    for (const replay::Step& s : r.steps)
        if (s.kind == replay::Step::Kind::Intervals) n += s.count;
    return n;
}

// The session's replay played through the players' layer over a records
// folder: each game that scored is a record whose replay is the game's
// own, and the records verify (--verify) and share (--share), the late
// one too, though the session's replay is too long for a link.
void records(const SessionCase& c, const std::string& session, const std::vector<Game>& games) {
    ASSERT_GT(session.size(), run::kMaxSharedReplayBytes) << "the session is too short to show it";
    const std::filesystem::path dir = workDir("own_replay_", c.name);
    Options o;
    o.headless = true;
    o.speed = c.speed;
    o.recordsDir = (dir / "rec").string();
    {
        const std::unique_ptr<front::Storage> folder = front::recordsFolder(o.recordsDir);
        SessionData data;
        data.replay.emplace();
        std::string error;
        ASSERT_TRUE(replay::parse(session, "session", *data.replay, error)) << error;
        Session s;
        ASSERT_TRUE(s.prepare(o, std::move(data), error)) << error;
        BoundedHost host;
        front::AssemblySetup setup;
        setup.stores = front::PlayerStores{folder.get(), nullptr};
        front::Assembly game(s, host, front::HostKind::Headless, std::move(setup));
        game.start();
        ASSERT_TRUE(game.play(error)) << error;
    }
    std::vector<front::Record> table;
    std::string notice, error;
    const std::unique_ptr<front::Storage> folder = front::recordsFolder(o.recordsDir);
    front::RecordStore store(*folder);
    ASSERT_TRUE(store.load(table, notice, error)) << error;
    size_t scored = 0;
    for (const Game& g : games) scored += g.score > 0 ? 1 : 0;
    ASSERT_EQ(table.size(), scored);
    for (size_t i = 0; i < table.size(); ++i) {
        std::string kept;
        ASSERT_TRUE(store.readReplay(table[i], kept, error)) << error;
        bool found = false;
        for (const Game& g : games) found = found || (g.score == table[i].score && g.ownReplay == kept);
        EXPECT_TRUE(found) << "record " << i + 1 << " does not keep its game's own replay";
        o.share = i + 1;
        o.pageUrl = "https://example.org/borvale/";
        EXPECT_EQ(front::printShareLink(o), 0) << "record " << i + 1 << " is not shared";
    }
    EXPECT_EQ(front::verifyRecords(o), 0);
}

class OwnReplay : public ::testing::TestWithParam<SessionCase> {};

TEST_P(OwnReplay, PlaysItsGameTickForTickAsTheSessionDoes) {
    const SessionCase& c = GetParam();
    const Played live = run(c, nullptr);
    ASSERT_EQ(live.games.size(), c.plans.size()) << "every game of the plan is played to its end";
    // The whole session's replay, played again, is the reference.
    const Played whole = run(c, &live.session);
    ASSERT_EQ(whole.games.size(), c.plans.size());

    for (size_t k = 0; k < whole.games.size(); ++k) {
        SCOPED_TRACE("game " + std::to_string(k + 1));
        const Game& game = whole.games[k];
        EXPECT_EQ(game.ownReplay, live.games[k].ownReplay) << "the session's replay keeps the same game replay";
        const std::string& own = game.ownReplay;
        replay::Replay parsed;
        std::string error;
        ASSERT_TRUE(replay::parse(own, "own", parsed, error)) << error;
        EXPECT_EQ(parsed.cheat, c.cheat);
        EXPECT_EQ(parsed.speed, c.speed < 100 ? std::optional<int>(c.speed) : std::nullopt);

        const Played alone = run(c, &own);
        ASSERT_EQ(alone.games.size(), 1u) << own.substr(0, 2000);
        const Game& replayed = alone.games[0];
        EXPECT_EQ(replayed.score, game.score);
        EXPECT_EQ(replayed.phase, game.phase);
        ASSERT_EQ(replayed.ticks.size(), game.ticks.size());
        EXPECT_EQ(alone.ticks, game.ticks.size()) << "the game's own replay holds no tick before or after its game";
        for (size_t t = 0; t < game.ticks.size(); ++t)
            ASSERT_EQ(replayed.ticks[t], game.ticks[t]) << "tick " << t + 1 << " of the game differs";
        // Played again, it records itself: its start state is written too.
        EXPECT_EQ(alone.session, own);
        EXPECT_EQ(replayed.ownReplay, own);

        // Nothing of before but the lines of its start (the header, the
        // seed, cheat and speed, a few variables and the 20 slots), then the
        // session's own lines from the tick that started the game.
        EXPECT_EQ(ticksIn(parsed), game.ticks.size());
        const size_t steps = own.find("\n1 B\n") + 1;
        ASSERT_GT(steps, 0u) << own.substr(0, 2000);
        EXPECT_LE(std::count(own.begin(), own.begin() + static_cast<long>(steps), '\n'), 4 + 7 + 20) << own.substr(0, 2000);
        const size_t lastLine = own.rfind('\n', own.size() - 2) + 1;  // its last run goes on in the session
        EXPECT_NE(live.session.find(own.substr(steps, lastLine - steps)), std::string::npos)
            << "the game's input is not the session's";
        // A late game's replay is a small part of the session's.
        if (k + 1 == whole.games.size() && k >= 3) {
            EXPECT_LT(own.size() * 4, live.session.size());
        }
    }
    if (c.records) records(c, live.session, whole.games);
}

// --- The lines of a start state ------------------------------------------------

replay::StartState everything() {
    replay::StartState st;
    st.ciclo = 5;
    st.cores = {16777215u, 1u, 9490537u};
    st.esperainimigo = 20;
    st.altura = 140.80000000000001;
    st.impulso = -132.99999999999977;
    TInimigo a;
    a.x = -2147483647 - 1;
    a.y = 2147483647;
    a.caixa = {-70, -32, 70, -10};
    a.quadro = 255;
    a.animacao = 64;
    a.animacaomax = 64;
    a.buzina = 250;
    a.angulo = 3.14;
    a.velocidade = 1e-05;
    st.inimigos[0] = a;
    TInimigo b;
    b.y = 510;
    b.angulo = -0.0;
    st.inimigos[19] = b;
    return st;
}

TEST(StartState, ItsLinesReadBackToTheSameBits) {
    const replay::StartState st = everything();
    const std::string lines = replay::startLines(st);
    EXPECT_EQ(lines,
              "state ciclo 5\nstate cor1 16777215\nstate cor2 1\nstate cor3 9490537\nstate esperainimigo 20\n"
              "state altura 140.8\nstate impulso -132.99999999999977\n"
              "inimigo 0 -2147483648 2147483647 -70 -32 70 -10 255 64 64 250 3.14 1e-05\n"
              "inimigo 19 0 510 0 0 0 0 0 0 0 0 -0 0\n");
    replay::Replay r;
    std::string error;
    ASSERT_TRUE(replay::parse("highway-replay 1\nseed 1\ncheat on\nspeed 60\n" + lines + "1 B\n", "r", r, error)) << error;
    EXPECT_TRUE(r.start == st);
    EXPECT_TRUE(std::signbit(r.start.inimigos[19]->angulo)) << "minus zero is kept";
    EXPECT_EQ(r.cheat, true);
    EXPECT_EQ(r.speed, 60);
    ASSERT_EQ(r.steps.size(), 1u);

    // Set in a game, it is what the game holds; the rest is untouched.
    TJogo g;
    g.pontos = 77;
    replay::applyStart(st, g);
    EXPECT_EQ(g.ciclo, 5);
    EXPECT_EQ(g.cor1, 16777215u);
    EXPECT_EQ(g.cor3, 9490537u);
    EXPECT_EQ(g.esperainimigo, 20);
    EXPECT_EQ(g.impulso, -132.99999999999977);
    EXPECT_EQ(g.inimigos[0], *st.inimigos[0]);
    EXPECT_EQ(g.inimigos[5], TInimigo{});
    EXPECT_EQ(g.pontos, 77u);
    // And a game started from it carries the same again.
    EXPECT_TRUE(replay::carriedInto(g) == st);
}

// What a game takes over: only what differs from a fresh game's, the
// colours only when the tick does not draw new ones, and a slot's contents
// without its tipo (the new game frees it).
TEST(StartState, AGameCarriesWhatItDoesNotReset) {
    TJogo g;
    EXPECT_TRUE(replay::carriedInto(g).empty()) << "a fresh game carries nothing";
    g.cor1 = 5;
    g.fase = 7;
    g.pontos = 9000;
    g.vidas = 0;
    g.inimigos[3].tipo = 4;
    EXPECT_TRUE(replay::carriedInto(g).empty()) << "with the cycle at 0 the tick draws new colours; a new game resets the rest";
    g.ciclo = 2;
    g.inimigos[3].y = 263;
    const replay::StartState st = replay::carriedInto(g);
    EXPECT_EQ(st.ciclo, 2);
    EXPECT_EQ(st.cores[0], 5u);
    EXPECT_FALSE(st.cores[1].has_value());
    ASSERT_TRUE(st.inimigos[3].has_value());
    EXPECT_EQ(st.inimigos[3]->tipo, 0);
    EXPECT_EQ(st.inimigos[3]->y, 263);
    EXPECT_EQ(replay::startLines(st), "state ciclo 2\nstate cor1 5\ninimigo 3 0 263 0 0 0 0 0 0 0 0 0 0\n");
}

TEST(StartState, MalformedLinesAreRefusedNamingTheLine) {
    const std::string head = "highway-replay 1\nseed 1\n";
    const std::string slot = " 1 2 3 4 5 6 7 8 9 10 0 9\n";
    const struct {
        std::string text;
        const char* where;
    } cases[] = {
        {head + "state fase 3\n", "f:3:"},
        {head + "state pontos 99999\n", "f:3:"},
        {head + "state ciclo\n", "f:3:"},
        {head + "state ciclo 1 2\n", "f:3:"},
        {head + "state ciclo 256\n", "f:3:"},
        {head + "state ciclo -1\n", "f:3:"},
        {head + "state ciclo 1\nstate ciclo 1\n", "f:4:"},
        {head + "state cor2 16777216\n", "f:3:"},
        {head + "state altura nan\n", "f:3:"},
        {head + "state altura inf\n", "f:3:"},
        {head + "state altura 1e999\n", "f:3:"},
        {head + "state altura 1.\n", "f:3:"},
        {head + "state altura .5\n", "f:3:"},
        {head + "state altura +1\n", "f:3:"},
        {head + "state altura 0x1p3\n", "f:3:"},
        {head + "state impulso 1,5\n", "f:3:"},
        {head + "inimigo 20" + slot, "f:3:"},
        {head + "inimigo -1" + slot, "f:3:"},
        {head + "inimigo 0 1 2 3\n", "f:3:"},
        {head + "inimigo 0 2147483648 2 3 4 5 6 7 8 9 10 0 9\n", "f:3:"},
        {head + "inimigo 0 1 2 3 4 5 6 256 8 9 10 0 9\n", "f:3:"},
        {head + "inimigo 0 1 2 3 4 5 6 7 8 9 10 0 nan\n", "f:3:"},
        {head + "inimigo 0" + slot + "inimigo 0" + slot, "f:4:"},
        // Before the first interval, key or focus line; the cheat line
        // still comes right after the seed.
        {head + "1 -\nstate ciclo 1\n", "f:4:"},
        {head + "focus off\ninimigo 0" + slot, "f:4:"},
        {head + "state ciclo 1\ncheat on\n", "f:4:"},
    };
    for (const auto& c : cases) {
        replay::Replay r;
        std::string error;
        EXPECT_FALSE(replay::parse(c.text, "f", r, error)) << c.text;
        EXPECT_EQ(error.rfind(c.where, 0), 0u) << c.text << " -> " << error;
    }
}

// The recorder's two replays: the whole session's, and the game's own from
// the tick that started it, with the generator's state before that tick.
TEST(Recorder, KeepsTheGameInPlayAsAReplayOfItsOwn) {
    replay::Recorder rec;
    rec.begin(99, true, 80);
    TDXInputStates b;
    b.add(components::isButton1);
    TJogo title;
    rec.beforeTitleTick(title, 99);
    rec.tick({});
    rec.key(VK_P);
    rec.key(VK_P);
    EXPECT_EQ(rec.gameText(), rec.text()) << "no game yet: the session's";
    title.ciclo = 1;
    title.cor1 = 7;
    rec.beforeTitleTick(title, 12345);
    rec.tick(b);
    rec.gameStarted();
    rec.tick(b);
    rec.focus(false);
    rec.focus(true);
    rec.tick({});
    const std::string head = "highway-replay 1\nseed ";
    EXPECT_EQ(rec.text(), head + "99\ncheat on\nspeed 80\n1 -\nkey p\nkey p\n2 B\nfocus off\nfocus on\n1 -\n");
    EXPECT_EQ(rec.gameText(), head + "12345\ncheat on\nspeed 80\nstate ciclo 1\nstate cor1 7\n2 B\nfocus off\nfocus on\n1 -\n");

    // The next game's replay is its own; a new recording has none yet.
    rec.beforeTitleTick(TJogo{}, 5);
    rec.tick(b);
    rec.gameStarted();
    EXPECT_EQ(rec.gameText(), head + "5\ncheat on\nspeed 80\n1 B\n");
    rec.begin(3, false);
    rec.tick(b);
    rec.gameStarted();  // no title state kept for the tick
    EXPECT_EQ(rec.gameText(), head + "3\ncheat off\n1 B\n");
}

// --- Sessions -----------------------------------------------------------------

const std::vector<Event> kNothing;

INSTANTIATE_TEST_SUITE_P(
    Sessions, OwnReplay,
    ::testing::Values(
        // The first game starts on the first tick: its replay is the session's.
        SessionCase{"FromTheFirstTick", false, 100, {GamePlan{0, kNothing, 0}}},
        SessionCase{"ALongSession",
                    false,
                    100,
                    {
                        GamePlan{3, kNothing, 2500},
                        // Paused on the title, then away, right before the start.
                        GamePlan{8, {kPause, idle(40), kPause, away(), idle(25), back()}, 0},
                        // The second title tick after a game: the words still in its colours.
                        GamePlan{1, kNothing, 6000, 900, {kPause, idle(10), kPause, away(), back()}},
                        GamePlan{200, {away(), back(), kPause, kPause}, 4000},
                        GamePlan{5, {away(), idle(3), back(), kPause, idle(2), kPause}, 0},
                    }},
        // Longer than a link holds: its records are kept, verified and shared.
        SessionCase{"RecordsOfALongSession",
                    false,
                    100,
                    {
                        GamePlan{4, kNothing, 2500},
                        GamePlan{16000, {kPause, idle(500), kPause}, 3000},
                    },
                    true},
        // With the cheat file: F1 on the title gives a life the game takes
        // back; slowed, as an assisted session.
        SessionCase{"CheatAndSlowed",
                    true,
                    70,
                    {
                        GamePlan{2, {key(VK_F1), key(VK_F1)}, 1500},
                        GamePlan{11, {key(VK_F1), kPause, idle(7), kPause}, 3000, 400, {key(VK_F1)}},
                    }}),
    [](const ::testing::TestParamInfo<SessionCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace hb::test
