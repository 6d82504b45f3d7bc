// The windowed game, a host of the one loop (run::play): the window's
// events become the runner's key-downs, focus changes and quit; the runner
// runs the timer's intervals as they fall due on the performance counter,
// and every new frame, with the players' overlays over it, goes to the
// window. In between the loop sleeps until the next interval
// is due: waiting for events in whole milliseconds while 2 ms or more
// remain, then sleeping the rest to the microsecond, so that a tick runs
// close to its time rather than up to a millisecond late.
#include "hosts/sdl/SdlRun.h"

#include <SDL.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>

#include "hosts/sdl/SdlAudio.h"
#include "hosts/sdl/SdlInput.h"
#include "hosts/sdl/SdlKeys.h"
#include "hosts/sdl/SdlWindow.h"
#include "front/Players.h"
#include "run/Message.h"
#include "run/Play.h"
#include "run/Signals.h"

namespace hb::sdl {

namespace {

constexpr const char* kBoxTitle = "Highway Crossing Borvale";
// How long to sleep when no tick can come (paused, or the window without
// focus): any event wakes the loop earlier.
constexpr int kIdleWaitMs = 100;
// Below this much time to the next tick the loop stops waiting for events
// (whose timeout is in whole milliseconds) and sleeps the rest exactly.
constexpr uint64_t kPreciseSleepMicros = 2000;

}  // namespace

uint64_t nowMicros() {
    static const uint64_t frequency = SDL_GetPerformanceFrequency();
    const uint64_t c = SDL_GetPerformanceCounter();
    return c / frequency * 1000000u + c % frequency * 1000000u / frequency;
}

namespace {

bool messageBoxesAllowed() {
    const char* v = std::getenv("HB_NO_MESSAGE_BOX");
    return v == nullptr || std::strcmp(v, "1") != 0;
}

// The keyboard and the pads, read once before every tick.
class Devices : public run::LiveInput {
public:
    explicit Devices(SdlInput& input) : input_(input) {}
    components::TDXInputStates snapshot() override {
        input_.snapshot();
        return input_.held();
    }

private:
    SdlInput& input_;
};

class WindowedRun : public run::Host {
public:
    explicit WindowedRun(Session& session) : session_(session) {}
    ~WindowedRun() override;
    int run();

    // --- The host of the loop ------------------------------------------------------
    uint64_t nowMicros() override { return sdl::nowMicros(); }
    void handleEvents(run::Runner& runner) override;
    void present(const run::View& view) override;
    // Handles what came meanwhile, then waits part of the way to
    // `dueMicros`, or for events when nothing is due.
    void wait(std::optional<uint64_t> dueMicros) override;
    components::IAudioDevice* audio() override { return &audio_; }
    run::LiveInput* live() override { return devices_.get(); }
    void showError(const char* reason) override;

private:
    void handle(const SDL_Event& e);
    // A watched replay that played to its end: its last frame stays up with
    // the card that says so until a key, a closed window or a stop signal.
    void holdEndOfReplay();

    Session& session_;
    // Declared in the order they are needed; the runner (and its form) goes
    // first at the end.
    SdlWindow window_;
    uint32_t joysticksStarted_ = 0;  // the SDL subsystems started for them
    std::unique_ptr<SdlInput> input_;
    std::unique_ptr<Devices> devices_;
    SdlAudio audio_;
    std::unique_ptr<front::Players> players_;
    std::unique_ptr<run::Runner> runner_;
};

WindowedRun::~WindowedRun() {
    runner_.reset();
    audio_.close();
    devices_.reset();
    input_.reset();
    if (joysticksStarted_ != 0) SDL_QuitSubSystem(joysticksStarted_);
}

void WindowedRun::showError(const char* reason) {
    // The reason, as the sound library gives it, goes to standard error.
    hb::run::tell(soundFailureText(reason, false));
    if (!players_->classic()) {
        // A notice over the game, in its own language, that does not stop it.
        players_->notice("Sem som: o dispositivo de som não abriu. O jogo continua sem som.", nowMicros());
        return;
    }
    // The game alone: its error box, over its window. Keys pressed while
    // the box was up are dropped rather than acted on when it closes.
    if (messageBoxesAllowed()) {
        SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, kBoxTitle, soundFailureText(reason, true).c_str(), window_.handle());
        SDL_PumpEvents();
        SDL_FlushEvents(SDL_KEYDOWN, SDL_TEXTINPUT);
    }
}

void WindowedRun::handle(const SDL_Event& e) {
    switch (e.type) {
        case SDL_QUIT: runner_->quit(); break;
        case SDL_KEYDOWN: {
            if (players_->classic()) {
                // The game alone: its own keys, as they always were.
                if (const uint16_t vk = virtualKeyFor(e.key.keysym.sym, e.key.keysym.scancode)) runner_->keyDown(vk);
                break;
            }
            const KeyPress press = input_->keyPressFor(e.key.keysym);
            if (press.action == front::Action::Mute || press.action == front::Action::Help) {
                players_->act(*press.action, nowMicros());
                break;
            }
            // The players' layer takes a watched replay's keys; the rest go
            // to the game.
            if (press.vk != 0 && !players_->keyDown(press.vk)) runner_->keyDown(press.vk);
            break;
        }
        case SDL_WINDOWEVENT:
            if (e.window.windowID != window_.id()) break;
            if (e.window.event == SDL_WINDOWEVENT_FOCUS_GAINED || e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
                const bool on = e.window.event == SDL_WINDOWEVENT_FOCUS_GAINED;
                input_->setFocus(on);
                runner_->setFocus(on);
            } else if (e.window.event == SDL_WINDOWEVENT_EXPOSED || e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
                window_.redraw();
            }
            break;
        default:
            input_->handleEvent(e);
            // A pad's Start is the pause key.
            if (const auto action = input_->padAction(e); action && !players_->classic()) {
                if (const uint16_t vk = front::gameKeyCode(*action); vk != 0 && !players_->keyDown(vk))
                    runner_->keyDown(vk);
            }
            break;
    }
}

void WindowedRun::handleEvents(run::Runner&) {
    SDL_Event e;
    while (!runner_->ended() && SDL_PollEvent(&e) != 0) handle(e);
    // A pad's Back held for a second quits, as Esc does.
    if (!runner_->ended() && !players_->classic() && input_->quitHeld(nowMicros() / 1000)) runner_->keyDown(VK_ESCAPE);
}

void WindowedRun::present(const run::View& view) {
    // A new frame, or the same with other overlays, goes to the window.
    if (const components::TDirectDrawSurface* frame = players_->frameToShow(view, nowMicros())) window_.present(*frame);
}

void WindowedRun::wait(std::optional<uint64_t> dueMicros) {
    // What came while the tick ran is handled before the wait, and may
    // change what is due (P, the focus).
    handleEvents(*runner_);
    if (runner_->ended()) return;
    dueMicros = runner_->nextDue();
    const uint64_t now = nowMicros();
    if (dueMicros && now >= *dueMicros) return;
    const TickWait w = dueMicros ? tickWait(*dueMicros - now) : TickWait{kIdleWaitMs, 0};
    if (w.eventWaitMs > 0) {
        SDL_Event e;
        if (SDL_WaitEventTimeout(&e, w.eventWaitMs) != 0) handle(e);
    } else if (w.sleepMicros > 0) {
        // Events that come meanwhile are handled just after it, before the tick.
        std::this_thread::sleep_for(std::chrono::microseconds(w.sleepMicros));
    }
}

void WindowedRun::holdEndOfReplay() {
    while (players_->endOfReplay() && run::stopSignal() == 0) {
        if (const components::TDirectDrawSurface* frame = players_->frameToShow(runner_->view(), nowMicros())) window_.present(*frame);
        SDL_Event e;
        if (SDL_WaitEventTimeout(&e, kIdleWaitMs) == 0) continue;
        if (e.type == SDL_QUIT || e.type == SDL_KEYDOWN) return;
        if (e.type == SDL_WINDOWEVENT && e.window.windowID == window_.id() &&
            (e.window.event == SDL_WINDOWEVENT_EXPOSED || e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED))
            window_.redraw();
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
    // The controls file (unless --classic): a line it cannot take is said,
    // and that action keeps its default keys.
    front::Controls controls = front::Controls::defaults();
    if (!options.classic) {
        const front::ControlsFile file = readControls();
        for (const std::string& m : file.messages) hb::run::tell(m);
        controls = file.controls;
    }
    input_ = std::make_unique<SdlInput>(controls);
    input_->openJoystick();
    input_->setFocus(window_.hasFocus());
    devices_ = std::make_unique<Devices>(*input_);

    // The form opens the sound device as it is created; with --no-sound the
    // runner hands it a silent one instead, so SDL's audio never starts and
    // no error box can come up.
    run::RunSetup setup;
    setup.pacing.speedPercent = options.speed;
    setup.attractMode = options.autopilot && !options.classic;
    players_ = std::make_unique<front::Players>(options, session_.font(), true);
    players_->attach(setup);
    players_->setControls(controls);
    players_->onMute([this](bool muted) { audio_.setMuted(muted); });
    audio_.setMuted(players_->muted());
    runner_ = std::make_unique<run::Runner>(session_, *this, std::move(setup));
    players_->setRunner(runner_.get());
    runner_->start(window_.hasFocus());
    run::play(*runner_);

    if (!runner_->finish(error)) {
        hb::run::tell(error);
        return 1;
    }
    // The run is over and its files are written; a watched replay's end
    // stays in sight until the player has seen it.
    holdEndOfReplay();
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
