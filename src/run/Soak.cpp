// The soak run: the game played headless for a long time with random input
// from a generator of its own (or played by the autopilot), with key events between
// ticks (pause and resume, the extra-life key, keys the game ignores) and
// spells without the focus, checking after every tick what a correct game
// keeps: slot kinds, positions and boxes, the walking character inside the
// play area, the time bar, image and wave indices, one hit at most with its
// sounds, and, given an allocation counter (the tests have one), no
// allocation after the first tick.
//
// The soak plays through the one runner, as every run does: its random
// player is a script of intervals and events, and its checks watch every
// tick.
#include "run/Soak.h"

#include <cstdio>
#include <exception>
#include <iterator>
#include <tuple>

#include "run/Message.h"
#include "run/Run.h"
#include "run/Runner.h"

namespace hb {

// The two pools are fixed arrays inside the state: they cannot grow.
static_assert(std::tuple_size_v<decltype(TJogo::inimigos)> == kNumInimigos && kNumInimigos == 20);
static_assert(std::tuple_size_v<decltype(TJogo::efeitos)> == kNumEfeitos && kNumEfeitos == 10);

namespace soak {

namespace {

using components::TDXInputStates;

// The soak's own generator (xorshift64*), apart from the game's.
class Dice {
public:
    explicit Dice(uint32_t seed) : s_(0x9e3779b97f4a7c15ull ^ (uint64_t{seed} << 1 | 1)) {}
    uint64_t next() {
        s_ ^= s_ >> 12;
        s_ ^= s_ << 25;
        s_ ^= s_ >> 27;
        return s_ * 0x2545f4914f6cdd1dull;
    }
    // 0 .. n-1
    uint32_t below(uint32_t n) { return static_cast<uint32_t>((next() >> 32) % n); }
    bool oneIn(uint32_t n) { return below(n) == 0; }

private:
    uint64_t s_;
};

TDXInputStates statesOf(std::initializer_list<components::TDXInputState> list) {
    TDXInputStates s;
    for (auto x : list) s.add(x);
    return s;
}

// --- The random player ----------------------------------------------------------

class RandomPlayer {
public:
    explicit RandomPlayer(Dice& dice) : dice_(dice) {}
    TDXInputStates decide(const TJogo& g) {
        const bool waiting = g.tela == kTelaTitulo || (g.vidas == 0 && g.contador == 200 && g.estado != kAndando);
        // On the title and game-over screens, a press now and then.
        if (waiting) return dice_.oneIn(6) ? statesOf({components::isButton1}) : TDXInputStates{};
        if (left_ == 0) {
            left_ = 1 + dice_.below(10);
            const uint32_t r = dice_.below(100);
            if (r < 45) held_ = statesOf({components::isUp});
            else if (r < 55) held_ = statesOf({components::isDown});
            else if (r < 65) held_ = statesOf({components::isLeft});
            else if (r < 75) held_ = statesOf({components::isRight});
            else if (r < 85) held_ = {};
            else held_.bits = dice_.below(32);  // any set of U, D, L, R, B
        }
        --left_;
        return held_;
    }

private:
    Dice& dice_;
    TDXInputStates held_;
    uint32_t left_ = 0;
};

// Keys the game's key handler does not answer.
constexpr uint16_t kOtherKeys[] = {13, 32, 37, 38, 39, 40, 65, 72, 74, 75, 76, 81, 88, 90, 113, 114, 123};

// The soak's input: intervals with the random player's states, and between
// them pauses, spells without the focus, the extra-life key and keys the
// game ignores. Each pause and spell away ends at the start of the interval
// after its last one, so that the interval that ends it has no tick.
class SoakScript : public run::Script {
public:
    SoakScript(uint64_t ticks, bool autopilot, uint32_t seed, Checker& checker, const AllocationCounter* counter)
        : ticks_(ticks), autopilot_(autopilot), dice_(seed), player_(dice_), checker_(checker), counter_(counter) {}

    bool beginInterval(run::Runner& runner) override {
        if (runner.ticks() >= ticks_) return false;
        const TForm1& form = runner.form();
        if (resumeNow_) {
            resumeNow_ = false;
            pressKey(runner, VK_P);
            if (!form.DXTimer1.Enabled) checker_.fail(runner.ticks(), "P did not resume");
        }
        if (backNow_) {
            backNow_ = false;
            runner.deliverFocus(true);
        }
        if (pausedFor_ > 0) {
            if (form.DXTimer1.Enabled) checker_.fail(runner.ticks(), "the timer runs during a pause");
            if (!autopilot_ && dice_.oneIn(40)) pressKey(runner, VK_F1);
            resumeNow_ = --pausedFor_ == 0;
            return true;
        }
        if (awayFor_ > 0) {
            // While away the devices show nothing, whatever is held.
            components::TDXInput probe;
            probe.setDevice(&runner.input());
            probe.Update();
            if (probe.States.bits != 0) checker_.fail(runner.ticks(), "input states are on without the focus");
            backNow_ = --awayFor_ == 0;
            return true;
        }
        if (dice_.oneIn(2500)) {
            pressKey(runner, VK_P);
            if (form.DXTimer1.Enabled) checker_.fail(runner.ticks(), "P did not pause");
            pausedFor_ = 1 + dice_.below(60);
            return true;
        }
        if (dice_.oneIn(3000)) {
            runner.deliverFocus(false);
            awayFor_ = 1 + dice_.below(120);
            return true;
        }
        if (!autopilot_) {
            if (dice_.oneIn(3000)) pressKey(runner, VK_F1);
            if (dice_.oneIn(500)) pressKey(runner, kOtherKeys[dice_.below(std::size(kOtherKeys))]);
        }
        return true;
    }

    TDXInputStates held(const TJogo& g) override { return player_.decide(g); }

private:
    void pressKey(run::Runner& runner, uint16_t key) {
        const uint64_t tick = runner.ticks();
        const uint64_t before = counter_ != nullptr ? counter_->total() : 0;
        if (counter_ != nullptr && tick >= 1) counter_->count(true);
        runner.deliverKey(key);
        if (counter_ == nullptr) return;
        counter_->count(false);
        if (counter_->total() != before) checker_.fail(tick, "the key " + std::to_string(key) + " allocated");
    }

    uint64_t ticks_;
    bool autopilot_;
    Dice dice_;
    RandomPlayer player_;
    Checker& checker_;
    const AllocationCounter* counter_;
    uint64_t pausedFor_ = 0;  // intervals left of a pause
    uint64_t awayFor_ = 0;    // intervals left without the focus
    bool resumeNow_ = false;
    bool backNow_ = false;
};

// The checks after every tick, the count of games and the deepest phase.
class SoakWatch : public run::Listener {
public:
    SoakWatch(Checker& checker, Result& result, const AllocationCounter* counter)
        : checker_(checker), result_(result), counter_(counter) {}

    void beforeTick(uint64_t tick, const TJogo& g) override {
        before_ = g;
        if (counter_ == nullptr) return;
        allocatedBefore_ = counter_->total();
        counter_->count(tick > 1);
    }

    void afterTick(uint64_t tick, const TJogo& g, const components::TickLog& log) override {
        if (counter_ != nullptr) {
            counter_->count(false);
            if (const uint64_t n = counter_->total() - allocatedBefore_; n != 0)
                checker_.fail(tick, "the tick allocated " + std::to_string(n) + " times");
        }
        checker_.check(tick, before_, g, log);
        if (g.tela == kTelaJogo && g.fase > result_.deepestPhase) result_.deepestPhase = g.fase;
    }

    void happened(const run::Happening& h) override {
        if (h.event == GameEvent::GameStarted) ++result_.games;
    }

private:
    Checker& checker_;
    Result& result_;
    const AllocationCounter* counter_;
    TJogo before_;
    uint64_t allocatedBefore_ = 0;
};

}  // namespace

Result play(Session& session, const AllocationCounter* counter) {
    const uint64_t ticks = *session.options().soakTicks;
    const bool autopilot = session.options().autopilot;
    Result result;
    Checker checker;
    SoakWatch watch(checker, result, counter);
    run::HeadlessHost host;
    run::RunSetup setup;
    setup.script = std::make_unique<SoakScript>(ticks, autopilot, session.seed(), checker, counter);
    // As if a Cheat.dat were in the folder: F1 is live in the random soak.
    setup.fileSearch = [autopilot](const char*) { return !autopilot; };
    run::Run run(session, host, std::move(setup));
    run.listen(&watch);
    run.start();
    std::string error;
    bool filesWritten = true;
    try {
        filesWritten = run.play(error);
    } catch (const std::exception& e) {
        if (counter != nullptr) counter->count(false);
        checker.fail(run.view().ticks(), std::string("the tick threw: ") + e.what());
        filesWritten = run.finish(error);
    }
    result.ticks = run.view().ticks();
    result.failures = checker.failures();
    result.firstFailures = checker.firstFailures();
    if (!filesWritten) {
        hb::run::tell(error);
        result.filesFailed = true;
    }
    return result;
}

}  // namespace soak

int runSoak(Session& session) {
    std::fprintf(stderr, "highway-borvale: soak of %llu ticks with seed %u, %s\n",
                 static_cast<unsigned long long>(*session.options().soakTicks), session.seed(),
                 session.options().autopilot ? "played by the autopilot" : "random input");
    const soak::Result r = soak::play(session);
    for (const std::string& f : r.firstFailures) std::fprintf(stderr, "soak: %s\n", f.c_str());
    if (r.failures > r.firstFailures.size())
        std::fprintf(stderr, "soak: ... and %llu more\n", static_cast<unsigned long long>(r.failures - r.firstFailures.size()));
    std::printf("%s\n", soak::summaryLine(r).c_str());
    std::fflush(stdout);
    return r.failures == 0 && !r.filesFailed ? 0 : 1;
}

}  // namespace hb
