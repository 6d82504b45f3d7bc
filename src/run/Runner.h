// The one runner: the only place where time becomes timer intervals and
// intervals become ticks of the game, for every host (the window, the
// browser page, the headless run and the soak).
//
// A host builds a Runner over its Session, hands it key-downs, focus
// changes and the time, and presents the frames it gets back:
//
//     Runner runner(session, host);
//     runner.start(focused);
//     while (!runner.ended()) {
//         ... events: runner.keyDown(vk), runner.setFocus(on), runner.quit() ...
//         runner.advance(now);
//         if (const auto* frame = runner.takeFrame()) present(*frame);
//         ... wait until runner.nextDue(), or for an event ...
//     }
//     runner.finish(error);
//
// The runner owns what the game's timer and input components see: the
// intervals and their pacing, DXTimer1.Enabled and ActiveOnly with the
// focus, the states held in each tick (from the host's devices, a replay,
// a script or the autopilot), the recording, and the trace.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "HighwayBorvale.h"
#include "autopilot/Autopilot.h"
#include "components/Components.h"
#include "components/DrawLog.h"
#include "components/Input.h"
#include "components/Sound.h"
#include "run/Session.h"

namespace hb::run {

class Runner;

// How the intervals follow the host's clock. An interval is due one timer
// interval after the one before it. A call of advance runs every interval
// that is due, but at most 1 + maxLate of them; a call that reaches that
// limit gives up the backlog, and the next interval is then due one timer
// interval after that call.
//
// maxLate 0 is the desktop's rule: a late tick is never made up, and every
// tick comes at least one interval after the one before it. A host called
// at its display's frame rate (the browser) lets a few late intervals catch
// up, so that the game keeps its 66.7 ticks a second on any display, with
// two ticks in one frame when two are due.
struct Pacing {
    int maxLate = 0;
    // The game's speed in percent: the timer's interval becomes
    // DXTimer1.Interval x 100 / speed (50: half the game's pace).
    int speedPercent = 100;
};

// A game that has ended: "FIM DO JOGO" has just shown for the first time,
// and its score and phase are final.
struct GameEnd {
    uint32_t score = 0;
    uint8_t phase = 0;
    bool cheatUsed = false;  // the extra-life key gave a life in it
    uint64_t tick = 0;       // the tick that showed it
};

// The input of a run that no player plays: a replay, --intervals, the
// soak's random player. Its intervals come whether or not a tick can run
// in them; while the timer is disabled or the application is not active,
// an interval passes without a tick.
class Script {
public:
    virtual ~Script() = default;
    // Hands the runner the events that come before the next interval (its
    // deliverKey and deliverFocus) and tells whether there is a next
    // interval; false when the script has ended.
    virtual bool beginInterval(Runner& runner) = 0;
    // The states held during the tick of that interval, decided from the
    // game as it stands before the tick. Asked only when a tick runs.
    virtual components::TDXInputStates held(const TJogo& g) = 0;
};

// A player's devices (keyboard, pads, touch) as a host reads them.
class LiveInput {
public:
    virtual ~LiveInput() = default;
    // The states the devices show now; read once before every tick.
    virtual components::TDXInputStates snapshot() = 0;
};

// Sees every tick that runs: the state before it, and after it with what
// it drew and played.
class TickObserver {
public:
    virtual ~TickObserver() = default;
    virtual void beforeTick(uint64_t tick, const TJogo& g) = 0;
    virtual void afterTick(uint64_t tick, const TJogo& g, const components::TickLog& log) = 0;
};

// What a host brings to a run.
struct HostParts {
    components::IAudioDevice* audio = nullptr;   // null: silent
    std::function<void(const char*)> showError;  // the error box of a failed start-up step
    Pacing pacing;
    // The player's devices for a live run: the run is live when there is
    // neither a script nor a replay nor --intervals.
    LiveInput* live = nullptr;
    // The input in place of the session's replay or --intervals.
    std::unique_ptr<Script> script;
    // In place of the current folder, where the game looks for its marker file.
    std::function<bool(const char*)> fileSearch;
    TickObserver* observer = nullptr;
    // Keeps every tick's drawing and sounds even without a trace.
    bool logTicks = false;
    // Records the session in memory even without --record (for the records
    // table: each record keeps its session's replay).
    bool keepReplay = false;
    // Called after the tick in which a game ended.
    std::function<void(const GameEnd&)> onGameEnd;
    // With the autopilot in a window: the first key or device input hands
    // the game over to the player.
    bool attractMode = false;
    // Sets the pixels of every frame. A host whose frames nobody looks at
    // (headless without --screenshot) turns it off: the game runs and draws
    // exactly as always, and its trace is the same, but no pixel is set.
    bool paint = true;
};

class Runner {
public:
    Runner(Session& session, HostParts host);
    Runner(const Runner&) = delete;
    Runner& operator=(const Runner&) = delete;
    ~Runner();

    // Creates the form and runs its creation handler. `focused`: whether
    // the application is the active one as it starts.
    void start(bool focused = true);

    // --- Events from the host ---------------------------------------------
    // A key-down for the form's key handler. While a replay or script plays,
    // the host's keys do not reach the game; Esc still ends the run.
    void keyDown(uint16_t vk);
    // The application gaining or losing the foreground. A script brings its
    // own focus; the host's then does not count.
    void setFocus(bool on);
    // The window is closed, or the run is to stop after the current tick.
    void quit() { quit_ = true; }

    // --- Watching a replay ---------------------------------------------------
    // Plays the intervals `rate` times as fast (1, 4, 16...), or holds them.
    void setPlaybackRate(int rate) { rate_ = rate > 0 ? rate : 1; }
    int playbackRate() const { return rate_; }
    void holdPlayback(bool held) { held_ = held; }
    bool playbackHeld() const { return held_; }

    // --- Events of a script ------------------------------------------------
    // A key-down and a change of focus as the game sees them, recorded when
    // the session records.
    void deliverKey(uint16_t vk);
    void deliverFocus(bool on);

    // --- Time --------------------------------------------------------------
    // Runs the intervals due by `nowMicros` (the host's clock, in
    // microseconds, never going back); returns how many ran.
    int advance(uint64_t nowMicros);
    // When the next interval is due on the host's clock; nothing while none
    // can come (a live run paused or without the focus), or once ended.
    std::optional<uint64_t> nextDue() const;
    bool ended() const;

    // --- What the host shows -----------------------------------------------
    // The frame the last tick presented, once: null when no tick has
    // presented one since the previous call.
    const components::TDirectDrawSurface* takeFrame();
    // The last frame presented: the back surface as the last tick left it,
    // black before any tick or when the host does not paint.
    const std::vector<uint32_t>& lastFrame() const;

    // Finishes the session's files (the screenshot, the trace, the
    // recording); false with a message.
    bool finish(std::string& error);

    // --- For the hosts' and tests' own use ---------------------------------
    // Calls into the form from outside an interval (the soak's key presses).
    TForm1& form() { return *form_; }
    const TForm1& form() const { return *form_; }
    bool live() const { return !script_; }
    // The autopilot plays (it has not handed the game over).
    bool selfPlaying() const { return autopilot_.has_value(); }
    Session& session() { return session_; }
    bool active() const { return active_; }
    // Ticks that ran, and intervals that came (with or without a tick).
    uint64_t ticks() const { return tick_; }
    uint64_t intervals() const { return interval_; }
    // The input device the form reads.
    components::IInputDevice& input() { return input_; }
    // What the last tick drew and played (kept with a trace or logTicks).
    const components::TickLog& log() const { return log_; }
    uint64_t intervalMicros() const;
    // True when a tick can run now: the timer is enabled and, as it runs
    // only while the application is active, the application is.
    bool canTick() const;

private:
    // The device the form reads: the states held in the current tick, and
    // whether the application is active.
    class HeldInput : public components::IInputDevice {
    public:
        components::TDXInputStates held;
        bool isActive = true;
        components::TDXInputStates poll() override { return held; }
        bool active() const override { return isActive; }
    };
    // Notes every Flip.
    class FlipWatch : public components::IPresenter {
    public:
        void present(const components::TDirectDrawSurface& surface) override { shown = &surface; }
        const components::TDirectDrawSurface* shown = nullptr;
    };

    void runInterval();
    void runTick(components::TDXInputStates held);
    void handOver();

    Session& session_;
    HostParts host_;
    std::unique_ptr<Script> script_;
    std::optional<Autopilot> autopilot_;
    components::TApplication application_;
    HeldInput input_;
    FlipWatch flips_;
    SilentAudio silent_;
    components::TickLog log_;
    std::unique_ptr<TForm1> form_;

    bool active_ = true;
    bool quit_ = false;
    bool scriptEnded_ = false;
    bool started_ = false;     // the first call of advance sets the schedule
    bool stopped_ = false;     // a live timer that could not fire since its last interval
    uint64_t due_ = 0;         // when the next interval is due
    uint64_t tick_ = 0;
    uint64_t interval_ = 0;
    int rate_ = 1;
    bool held_ = false;
    bool gameOn_ = false;      // a game runs and has not shown its end yet
    bool cheatUsed_ = false;   // the extra-life key gave a life in it
    const components::TDirectDrawSurface* lastShown_ = nullptr;
    mutable std::vector<uint32_t> black_;
};

// The input of a replay file (or of --intervals N, a replay of N intervals
// with nothing held): its intervals with their held states, and its key and
// focus events between them, in order.
class ReplayScript : public Script {
public:
    explicit ReplayScript(const replay::Replay& replay) : replay_(replay) {}
    // N intervals with nothing held.
    explicit ReplayScript(uint64_t intervals);
    bool beginInterval(Runner& runner) override;
    components::TDXInputStates held(const TJogo&) override { return held_; }

private:
    replay::Replay own_;     // the replay of --intervals
    const replay::Replay& replay_;
    size_t step_ = 0;        // the next step
    uint64_t left_ = 0;      // intervals left of the step before it
    components::TDXInputStates held_;
};

}  // namespace hb::run
