// The windowed game: the application loop around the form. Events are
// handled as they come; the frame timer fires from idle time, at most once
// every DXTimer1.Interval milliseconds, while it is enabled and the window
// has the focus. In between the loop sleeps until the next tick is due:
// waiting for events in whole milliseconds while 2 ms or more remain, then
// sleeping the rest to the microsecond, so that a tick runs close to its
// time rather than up to a millisecond late.
#include "hosts/sdl/SdlRun.h"

#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "autopilot/Autopilot.h"
#include "hosts/sdl/SdlAudio.h"
#include "hosts/sdl/SdlInput.h"
#include "hosts/sdl/SdlKeys.h"
#include "hosts/sdl/SdlWindow.h"

namespace hb::sdl {

namespace {

constexpr const char* kBoxTitle = "Highway Crossing Borvale";
// How long to sleep when no tick can come (paused, or the window without
// focus): any event wakes the loop earlier.
constexpr int kIdleWaitMs = 100;
// Below this much time to the next tick the loop stops waiting for events
// (whose timeout is in whole milliseconds) and sleeps the rest exactly.
constexpr uint64_t kPreciseSleepMicros = 2000;

uint64_t nowMicros() {
    static const uint64_t frequency = SDL_GetPerformanceFrequency();
    const uint64_t c = SDL_GetPerformanceCounter();
    return c / frequency * 1000000u + c % frequency * 1000000u / frequency;
}

bool messageBoxesAllowed() {
    const char* v = std::getenv("HB_NO_MESSAGE_BOX");
    return v == nullptr || std::strcmp(v, "1") != 0;
}

// The input of a windowed replay: the replay's states and focus.
class ReplayInput : public components::IInputDevice {
public:
    components::TDXInputStates held;
    bool isActive = true;
    components::TDXInputStates poll() override { return held; }
    bool active() const override { return isActive; }
};

class WindowedRun {
public:
    explicit WindowedRun(Session& session) : session_(session) {}
    ~WindowedRun();
    int run();

private:
    void handle(const SDL_Event& e);
    void showError(const char* reason);
    // Handles events until `dueMicros` or until the run ends; false when it ended.
    bool waitUntil(uint64_t dueMicros);
    void waitForEvents(int timeoutMs);
    // Waits part of the way to `dueMicros`: for events in whole
    // milliseconds, ending at least a millisecond early, while 2 ms or more
    // remain; the rest in one precise sleep (events that come meanwhile are
    // handled just after it, before the tick).
    void waitTowards(uint64_t dueMicros);
    void runTick(components::TDXInputStates held);
    void runLive();
    void runReplay(const replay::Replay& r);
    uint64_t intervalMicros() const {
        return static_cast<uint64_t>(form_->DXTimer1.Interval > 0 ? form_->DXTimer1.Interval : 1) * 1000u;
    }
    bool ended() const { return quit_ || application_.Terminated(); }

    Session& session_;
    // Declared in the order they are needed; the form goes first at the end.
    SdlWindow window_;
    uint32_t joysticksStarted_ = 0;  // the SDL subsystems started for them
    std::unique_ptr<SdlInput> input_;
    ReplayInput replayInput_;
    Autopilot autopilot_;
    SdlAudio audio_;
    components::TApplication application_;
    std::unique_ptr<TForm1> form_;
    bool replaying_ = false;
    bool quit_ = false;
    bool recordedFocus_ = true;
    uint64_t tick_ = 0;
    uint64_t interval_ = 0;
};

WindowedRun::~WindowedRun() {
    form_.reset();
    audio_.close();
    input_.reset();
    if (joysticksStarted_ != 0) SDL_QuitSubSystem(joysticksStarted_);
}

void WindowedRun::showError(const char* reason) {
    // The same words on standard error, on one line, and in the box, where
    // the reason gets a line of its own so that the box stays narrow.
    std::fprintf(stderr, "highway-borvale: %s\n", soundFailureText(reason, false).c_str());
    if (messageBoxesAllowed())
        SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, kBoxTitle, soundFailureText(reason, true).c_str(), window_.handle());
}

void WindowedRun::handle(const SDL_Event& e) {
    switch (e.type) {
        case SDL_QUIT: quit_ = true; break;
        case SDL_KEYDOWN: {
            const uint16_t vk = virtualKeyFor(e.key.keysym.sym, e.key.keysym.scancode);
            if (vk == 0) break;
            if (replaying_) {
                // A replay brings its own keys; Esc on the keyboard still ends it.
                if (vk == VK_ESCAPE) quit_ = true;
                break;
            }
            if (session_.recorder().isOpen()) session_.recorder().key(vk);
            uint16_t key = vk;
            form_->FormKeyDown(key);
            break;
        }
        case SDL_WINDOWEVENT:
            if (e.window.windowID != window_.id()) break;
            if (e.window.event == SDL_WINDOWEVENT_FOCUS_GAINED || e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
                const bool on = e.window.event == SDL_WINDOWEVENT_FOCUS_GAINED;
                input_->setFocus(on);
                if (!replaying_ && session_.recorder().isOpen() && on != recordedFocus_) {
                    session_.recorder().focus(on);
                    recordedFocus_ = on;
                }
            } else if (e.window.event == SDL_WINDOWEVENT_EXPOSED || e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
                window_.redraw();
            }
            break;
        default: input_->handleEvent(e); break;
    }
}

void WindowedRun::waitForEvents(int timeoutMs) {
    SDL_Event e;
    if (SDL_WaitEventTimeout(&e, timeoutMs) != 0) handle(e);
    while (!ended() && SDL_PollEvent(&e) != 0) handle(e);
}

void WindowedRun::waitTowards(uint64_t dueMicros) {
    const uint64_t now = nowMicros();
    if (now >= dueMicros) return;
    const TickWait w = tickWait(dueMicros - now);
    if (w.eventWaitMs > 0) {
        waitForEvents(w.eventWaitMs);
    } else if (w.sleepMicros > 0) {
        std::this_thread::sleep_for(std::chrono::microseconds(w.sleepMicros));
    }
}

bool WindowedRun::waitUntil(uint64_t dueMicros) {
    SDL_Event e;
    while (!ended()) {
        while (!ended() && SDL_PollEvent(&e) != 0) handle(e);
        if (ended()) break;
        if (nowMicros() >= dueMicros) return true;
        waitTowards(dueMicros);
    }
    return false;
}

void WindowedRun::runTick(components::TDXInputStates held) {
    if (session_.recorder().isOpen()) session_.recorder().tick(held);
    ++tick_;
    session_.beforeTick();
    form_->DXTimer1Timer();
    session_.afterTick(tick_, interval_, form_->g);
}

void WindowedRun::runLive() {
    // The first tick is due at once.
    uint64_t lastTick = nowMicros() - intervalMicros();
    SDL_Event e;
    while (!ended()) {
        while (!ended() && SDL_PollEvent(&e) != 0) handle(e);
        if (ended()) break;
        if (!form_->DXTimer1.Enabled || !input_->focused()) {
            waitForEvents(kIdleWaitMs);
            continue;
        }
        const uint64_t now = nowMicros();
        const uint64_t due = lastTick + intervalMicros();
        if (now < due) {
            waitTowards(due);
            continue;
        }
        // A late tick runs once; the next one is due an interval from now.
        lastTick = now;
        input_->snapshot();
        if (session_.options().autopilot) input_->hold(autopilot_.decide(form_->g));
        // Each tick that runs in a window is one timer interval.
        interval_ = tick_ + 1;
        runTick(input_->held());
    }
}

void WindowedRun::runReplay(const replay::Replay& r) {
    // As headless, but every interval waits for the timer, so the replay
    // plays at the game's own pace in the window.
    uint64_t lastInterval = nowMicros() - intervalMicros();
    for (const replay::Step& step : r.steps) {
        if (ended()) break;
        switch (step.kind) {
            case replay::Step::Kind::Intervals:
                for (uint64_t k = 0; k < step.count && !ended(); ++k) {
                    if (!waitUntil(lastInterval + intervalMicros())) break;
                    lastInterval = nowMicros();
                    ++interval_;
                    if (!form_->DXTimer1.Enabled || !replayInput_.isActive) continue;
                    replayInput_.held = step.held;
                    runTick(step.held);
                }
                break;
            case replay::Step::Kind::Key: {
                uint16_t key = step.key;
                if (session_.recorder().isOpen()) session_.recorder().key(key);
                form_->FormKeyDown(key);
                break;
            }
            case replay::Step::Kind::FocusOff:
            case replay::Step::Kind::FocusOn: {
                const bool on = step.kind == replay::Step::Kind::FocusOn;
                replayInput_.isActive = on;
                if (session_.recorder().isOpen()) session_.recorder().focus(on);
                break;
            }
        }
    }
}

int WindowedRun::run() {
    std::string error;
    const Options& options = session_.options();
    if (!window_.open(error, options.scale, options.fullscreen)) {
        std::fprintf(stderr,
                     "highway-borvale: cannot open the game's window: %s.\n"
                     "There seems to be no display to play on; to run the game without a window, use --headless.\n",
                     error.c_str());
        return 1;
    }
    if (!options.fullscreen && window_.scale() != options.scale)
        std::fprintf(stderr, "highway-borvale: a window at --scale %d (%d x %d) does not fit the desktop; it opens at --scale %d (%d x %d).\n",
                     options.scale, components::kSurfaceWidth * options.scale, components::kSurfaceHeight * options.scale, window_.scale(),
                     components::kSurfaceWidth * window_.scale(), components::kSurfaceHeight * window_.scale());
    // A joystick is welcome but not needed; game controllers (the pads SDL
    // has mappings for) come with it, and without them a pad is still a
    // plain joystick.
    if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0) {
        joysticksStarted_ = SDL_INIT_GAMECONTROLLER;
    } else if (SDL_InitSubSystem(SDL_INIT_JOYSTICK) == 0) {
        joysticksStarted_ = SDL_INIT_JOYSTICK;
    }
    input_ = std::make_unique<SdlInput>();
    input_->openJoystick();
    input_->setFocus(window_.hasFocus());

    const replay::Replay* r = session_.replay();
    replaying_ = r != nullptr;
    components::IInputDevice* device = replaying_ ? static_cast<components::IInputDevice*>(&replayInput_) : input_.get();
    // The form opens the sound device as it is created; with --no-sound the
    // session hands it a silent one instead, so SDL's audio never starts and
    // no error box can come up.
    form_ = std::make_unique<TForm1>(
        session_.platform(&application_, &window_, device, &audio_, [this](const char* reason) { showError(reason); }));
    form_->FormCreate();

    if (replaying_) {
        runReplay(*r);
    } else {
        runLive();
    }

    if (!session_.finish(window_.frame(), error)) {
        std::fprintf(stderr, "highway-borvale: %s\n", error.c_str());
        return 1;
    }
    return 0;
}

}  // namespace

TickWait tickWait(uint64_t microsLeft) {
    if (microsLeft >= kPreciseSleepMicros) {
        const uint64_t ms = microsLeft / 1000 - 1;
        return {ms > static_cast<uint64_t>(kIdleWaitMs) ? kIdleWaitMs : static_cast<int>(ms), 0};
    }
    return {0, microsLeft};
}

int runWindowed(Session& session) {
    int status = 1;
    {
        WindowedRun run(session);
        status = run.run();
    }
    SDL_Quit();
    return status;
}

}  // namespace hb::sdl
