// The windowed game, a host of the one loop (front::Assembly's play): the
// window's events become the player's actions (through the key map),
// focus changes and a closed window, handed to the run's Control; the run
// runs the timer's intervals as they fall due on the performance counter,
// and every new frame, with the players' overlays over it, comes back to be
// shown in the window. In between the loop sleeps until the next interval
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
#include "hosts/sdl/SdlWindow.h"
#include "front/Assembly.h"
#include "run/Message.h"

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
    void handleEvents(run::Control& control) override;
    void present(const components::TDirectDrawSurface& frame) override { window_.present(frame); }
    // Waits part of the way to `dueMicros`, or until an event comes (left
    // in the queue for the next handleEvents); for an event alone when
    // nothing is due.
    void wait(std::optional<uint64_t> dueMicros) override;
    components::IAudioDevice* audio() override { return &audio_; }
    run::LiveInput* live() override { return devices_.get(); }
    void showError(const char* reason) override;

private:
    void handle(const SDL_Event& e, run::Control& control);

    Session& session_;
    // Declared in the order they are needed; the run (and its form) goes
    // first at the end.
    SdlWindow window_;
    uint32_t joysticksStarted_ = 0;  // the SDL subsystems started for them
    std::unique_ptr<SdlInput> input_;
    std::unique_ptr<Devices> devices_;
    SdlAudio audio_;
    std::unique_ptr<front::Assembly> game_;
};

WindowedRun::~WindowedRun() {
    game_.reset();
    audio_.close();
    devices_.reset();
    input_.reset();
    if (joysticksStarted_ != 0) SDL_QuitSubSystem(joysticksStarted_);
}

void WindowedRun::showError(const char* reason) {
    // The reason, as the sound library gives it, goes to standard error.
    hb::run::tell(soundFailureText(reason, false));
    if (!session_.options().classic) {
        // A notice over the game, in its own language, that does not stop it.
        game_->players().notice("Sem som: o dispositivo de som não abriu. O jogo continua sem som.", nowMicros());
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

void WindowedRun::handle(const SDL_Event& e, run::Control& control) {
    switch (e.type) {
        case SDL_QUIT: control.close(); break;
        case SDL_KEYDOWN:
            if (const std::optional<run::Action> action = input_->actionFor(e.key.keysym)) control.press(*action);
            else control.pressOther();
            break;
        case SDL_WINDOWEVENT:
            if (e.window.windowID != window_.id()) break;
            if (e.window.event == SDL_WINDOWEVENT_FOCUS_GAINED || e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
                const bool on = e.window.event == SDL_WINDOWEVENT_FOCUS_GAINED;
                input_->setFocus(on);
                control.focus(on);
            } else if (e.window.event == SDL_WINDOWEVENT_EXPOSED || e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
                window_.redraw();
            }
            break;
        default:
            input_->handleEvent(e);
            // A pad's buttons do what the key map says (Start pauses).
            if (const auto action = input_->padAction(e); action && !session_.options().classic) control.press(*action);
            break;
    }
}

void WindowedRun::handleEvents(run::Control& control) {
    SDL_Event e;
    while (!control.ended() && SDL_PollEvent(&e) != 0) handle(e, control);
    // A pad's Back held for a second quits, as Esc does.
    if (!control.ended() && !session_.options().classic && input_->quitHeld(nowMicros() / 1000)) control.press(run::Action::Quit);
}

void WindowedRun::wait(std::optional<uint64_t> dueMicros) {
    const uint64_t now = nowMicros();
    if (dueMicros && now >= *dueMicros) return;
    const TickWait w = dueMicros ? tickWait(*dueMicros - now) : TickWait{kIdleWaitMs, 0};
    if (w.eventWaitMs > 0) {
        // Returns at the first event, which stays in the queue.
        SDL_WaitEventTimeout(nullptr, w.eventWaitMs);
    } else if (w.sleepMicros > 0) {
        // Events that come meanwhile are handled just after it, before the tick.
        std::this_thread::sleep_for(std::chrono::microseconds(w.sleepMicros));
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
    // run hands it a silent one instead, so SDL's audio never starts and
    // no error box can come up.
    game_ = std::make_unique<front::Assembly>(session_, *this, front::HostKind::Window);
    front::Players& players = game_->players();
    players.setControls(controls);
    players.onMute([this](bool muted) { audio_.setMuted(muted); });
    audio_.setMuted(players.muted());
    game_->start(window_.hasFocus());
    if (!game_->play(error)) {
        hb::run::tell(error);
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
