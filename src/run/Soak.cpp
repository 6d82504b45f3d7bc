// The soak run: the game played headless for a long time with random input
// from a generator of its own (or played by the autopilot), with key events between
// ticks (pause and resume, the extra-life key, keys the game ignores) and
// spells without the focus, checking after every tick what a correct game
// keeps: slot kinds, positions and boxes, the walking character inside the
// play area, the time bar, image and wave indices, one hit at most with its
// sounds, and no allocation after the first tick.
//
// This file also replaces the executable's global operator new and delete
// with ones that forward to malloc and free and, while counting is on,
// count. It is linked only into programs that call runSoak.
#include "run/Soak.h"

#include "autopilot/Autopilot.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <functional>
#include <iterator>
#include <new>
#include <tuple>

namespace {

std::atomic<bool> gCounting{false};
std::atomic<uint64_t> gAllocations{0};

void* allocate(std::size_t n) {
    if (gCounting.load(std::memory_order_relaxed)) gAllocations.fetch_add(1, std::memory_order_relaxed);
    if (n == 0) n = 1;
    for (;;) {
        if (void* p = std::malloc(n)) return p;
        std::new_handler handler = std::get_new_handler();
        if (handler == nullptr) throw std::bad_alloc();
        handler();
    }
}

void* allocateAligned(std::size_t n, std::align_val_t alignment) {
    if (gCounting.load(std::memory_order_relaxed)) gAllocations.fetch_add(1, std::memory_order_relaxed);
    std::size_t a = static_cast<std::size_t>(alignment);
    if (a < sizeof(void*)) a = sizeof(void*);
    if (n == 0) n = 1;
    for (;;) {
        void* p = nullptr;
        if (posix_memalign(&p, a, n) == 0) return p;
        std::new_handler handler = std::get_new_handler();
        if (handler == nullptr) throw std::bad_alloc();
        handler();
    }
}

void* allocateNoThrow(std::size_t n) noexcept {
    try {
        return allocate(n);
    } catch (...) {
        return nullptr;
    }
}

void* allocateAlignedNoThrow(std::size_t n, std::align_val_t alignment) noexcept {
    try {
        return allocateAligned(n, alignment);
    } catch (...) {
        return nullptr;
    }
}

}  // namespace

// Never inlined, not even into the copies of library templates that this
// file instantiates (the linker may keep those copies for the whole
// program): a tool that replaces operator new and delete, such as valgrind,
// must see every call.
#define HB_REPLACEMENT __attribute__((noinline))

HB_REPLACEMENT void* operator new(std::size_t n) { return allocate(n); }
HB_REPLACEMENT void* operator new[](std::size_t n) { return allocate(n); }
HB_REPLACEMENT void* operator new(std::size_t n, const std::nothrow_t&) noexcept { return allocateNoThrow(n); }
HB_REPLACEMENT void* operator new[](std::size_t n, const std::nothrow_t&) noexcept { return allocateNoThrow(n); }
HB_REPLACEMENT void* operator new(std::size_t n, std::align_val_t a) { return allocateAligned(n, a); }
HB_REPLACEMENT void* operator new[](std::size_t n, std::align_val_t a) { return allocateAligned(n, a); }
HB_REPLACEMENT void* operator new(std::size_t n, std::align_val_t a, const std::nothrow_t&) noexcept { return allocateAlignedNoThrow(n, a); }
HB_REPLACEMENT void* operator new[](std::size_t n, std::align_val_t a, const std::nothrow_t&) noexcept { return allocateAlignedNoThrow(n, a); }
HB_REPLACEMENT void operator delete(void* p) noexcept { std::free(p); }
HB_REPLACEMENT void operator delete[](void* p) noexcept { std::free(p); }
HB_REPLACEMENT void operator delete(void* p, std::size_t) noexcept { std::free(p); }
HB_REPLACEMENT void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
HB_REPLACEMENT void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
HB_REPLACEMENT void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
HB_REPLACEMENT void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
HB_REPLACEMENT void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
HB_REPLACEMENT void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
HB_REPLACEMENT void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
HB_REPLACEMENT void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free(p); }
HB_REPLACEMENT void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free(p); }

namespace hb {

// The two pools are fixed arrays inside the state: they cannot grow.
static_assert(std::tuple_size_v<decltype(TJogo::inimigos)> == kNumInimigos && kNumInimigos == 20);
static_assert(std::tuple_size_v<decltype(TJogo::efeitos)> == kNumEfeitos && kNumEfeitos == 10);

namespace soak {

void countAllocations(bool on) { gCounting.store(on, std::memory_order_relaxed); }
uint64_t allocations() { return gAllocations.load(std::memory_order_relaxed); }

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

class SoakInput : public components::IInputDevice {
public:
    TDXInputStates held;
    bool isActive = true;
    TDXInputStates poll() override { return held; }
    bool active() const override { return isActive; }
};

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

Result playOn(TPlatform base, uint64_t ticks, bool autopilot, uint32_t seed, components::TickLog* log,
              const std::function<void()>& beforeTick, const std::function<void(uint64_t, uint64_t, const TJogo&)>& afterTick) {
    Result result;
    Checker checker;
    Dice dice(seed);
    RandomPlayer randomPlayer(dice);
    Autopilot pilot;
    SoakInput input;
    SilentAudio audio;

    TPlatform p = std::move(base);
    p.input = &input;
    p.audio = &audio;
    p.log = log;
    // As if a Cheat.dat were in the folder: F1 is live in the random soak.
    p.fileSearch = [autopilot](const char*) { return !autopilot; };
    if (!p.randomizeSeed) p.randomizeSeed = [seed] { return seed; };
    TForm1 form(p);
    form.FormCreate();

    uint64_t interval = 0;
    uint64_t pausedFor = 0;   // intervals left of a pause
    uint64_t awayFor = 0;     // intervals left without the focus
    auto pressKey = [&](uint16_t key, uint64_t tick) {
        const uint64_t before = allocations();
        if (tick >= 1) countAllocations(true);
        form.FormKeyDown(key);
        countAllocations(false);
        if (allocations() != before) checker.fail(tick, "the key " + std::to_string(key) + " allocated");
    };

    while (result.ticks < ticks && !p.application->Terminated()) {
        ++interval;
        // Events between ticks.
        if (pausedFor > 0) {
            if (form.DXTimer1.Enabled) checker.fail(result.ticks, "the timer runs during a pause");
            if (!autopilot && dice.oneIn(40)) pressKey(VK_F1, result.ticks);
            if (--pausedFor == 0) {
                pressKey(VK_P, result.ticks);
                if (!form.DXTimer1.Enabled) checker.fail(result.ticks, "P did not resume");
            }
            continue;
        }
        if (awayFor > 0) {
            // While away the devices show nothing.
            components::TDXInput probe;
            probe.setDevice(&input);
            input.held = statesOf({components::isUp, components::isButton1});
            probe.Update();
            if (probe.States.bits != 0) checker.fail(result.ticks, "input states are on without the focus");
            if (--awayFor == 0) input.isActive = true;
            continue;
        }
        if (dice.oneIn(2500)) {
            pressKey(VK_P, result.ticks);
            if (form.DXTimer1.Enabled) checker.fail(result.ticks, "P did not pause");
            pausedFor = 1 + dice.below(60);
            continue;
        }
        if (dice.oneIn(3000)) {
            input.isActive = false;
            awayFor = 1 + dice.below(120);
            continue;
        }
        if (!autopilot) {
            if (dice.oneIn(3000)) pressKey(VK_F1, result.ticks);
            if (dice.oneIn(500)) pressKey(kOtherKeys[dice.below(std::size(kOtherKeys))], result.ticks);
        }

        // One tick.
        const TJogo before = form.g;
        input.held = autopilot ? pilot.decide(form.g) : randomPlayer.decide(form.g);
        ++result.ticks;
        if (log != nullptr) log->clear();
        if (beforeTick) beforeTick();
        const uint64_t allocatedBefore = allocations();
        countAllocations(result.ticks > 1);
        try {
            form.DXTimer1Timer();
        } catch (const std::exception& e) {
            countAllocations(false);
            checker.fail(result.ticks, std::string("the tick threw: ") + e.what());
            break;
        }
        countAllocations(false);
        if (const uint64_t n = allocations() - allocatedBefore; n != 0)
            checker.fail(result.ticks, "the tick allocated " + std::to_string(n) + " times");
        if (afterTick) afterTick(result.ticks, interval, form.g);
        checker.check(result.ticks, before, form.g, *log);

        if (before.tela == kTelaTitulo && form.g.tela == kTelaJogo) ++result.games;
        if (form.g.tela == kTelaJogo && form.g.fase > result.deepestPhase) result.deepestPhase = form.g.fase;
    }
    result.failures = checker.failures();
    result.firstFailures = checker.firstFailures();
    return result;
}

}  // namespace
}  // namespace soak

int runSoak(Session& session) {
    const uint64_t ticks = *session.options().soakTicks;
    const bool autopilot = session.options().autopilot;
    components::TApplication application;
    FrameKeeper frames;
    // With --trace the session's own log is the one the trace writes.
    // Frames are kept only for --screenshot: copying each one costs more
    // than the tick.
    components::IPresenter* presenter = session.options().screenshotPath.empty() ? nullptr : &frames;
    TPlatform p = session.platform(&application, presenter, nullptr, nullptr,
                                   [](const char* text) { std::fprintf(stderr, "highway-borvale: %s\n", text); });
    components::TickLog ownLog;
    components::TickLog* log = p.log != nullptr ? p.log : &ownLog;
    std::fprintf(stderr, "highway-borvale: soak of %llu ticks with seed %u, %s\n", static_cast<unsigned long long>(ticks),
                 session.seed(), autopilot ? "played by the autopilot" : "random input");
    const soak::Result r = soak::playOn(
        std::move(p), ticks, autopilot, session.seed(), log, [&session] { session.beforeTick(); },
        [&session](uint64_t tick, uint64_t interval, const TJogo& g) { session.afterTick(tick, interval, g); });
    for (const std::string& f : r.firstFailures) std::fprintf(stderr, "soak: %s\n", f.c_str());
    if (r.failures > r.firstFailures.size())
        std::fprintf(stderr, "soak: ... and %llu more\n", static_cast<unsigned long long>(r.failures - r.firstFailures.size()));
    std::printf("%s\n", soak::summaryLine(r).c_str());
    std::fflush(stdout);
    std::string error;
    if (!session.finish(frames.frame(), error)) {
        std::fprintf(stderr, "highway-borvale: %s\n", error.c_str());
        return 1;
    }
    return r.failures == 0 ? 0 : 1;
}

}  // namespace hb
