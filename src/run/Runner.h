// The one runner: the only place where time becomes timer intervals and
// intervals become ticks of the game, for every host (the window, the
// browser page, the headless run and the soak).
//
// The runner is private to the run floor: the run assembly (run/Run.h,
// and the players' own in front/Assembly.h) builds it, and run::play (or,
// where the host's own loop calls, run::step) drives it:
//
//     Runner runner(session, host, setup);
//     runner.listen(&records);
//     runner.start(focused);
//     run::play(runner);
//     runner.finish(error);
//
// Hosts see it only as the Control it is (run/Control.h) and its View.
//
// The runner owns what the game's timer and input components see: the
// intervals and their pacing, DXTimer1.Enabled and ActiveOnly with the
// focus, the states held in each tick (from the host's devices, a replay,
// a script or the autopilot), the recording, and the trace. What the game
// reports (a game started or ended, a phase opened, a cheat life) reaches
// the listeners after the tick or key in which it happened.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "form/HighwayBorvale.h"
#include "run/Autopilot.h"
#include "components/Components.h"
#include "components/DrawLog.h"
#include "components/Input.h"
#include "components/Sound.h"
#include "run/Action.h"
#include "run/Control.h"
#include "run/Host.h"
#include "run/Layer.h"
#include "run/Listener.h"
#include "run/RunSetup.h"
#include "run/Session.h"
#include "run/View.h"

namespace hb::run {

class Run;
class Runner;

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
    // Whether the rest of the script, from the next interval on, brings no
    // key and holds no button (only intervals without B, and changes of
    // the focus); and whether it never brings the focus back. What the
    // runner needs to tell that nothing more can happen (Runner::settled);
    // a script that cannot tell says no.
    virtual bool restHoldsNoButtonAndNoKey() const { return false; }
    virtual bool restBringsNoFocus() const { return false; }
    // Gives up at once the intervals that come before the script's next
    // event (or its end), and tells how many; asked only while no tick can
    // run, so that none of them could have run one (Runner::passIdle). A
    // script that cannot tell gives up none.
    virtual uint64_t skipToNextEvent() { return 0; }
};

class Runner : public Control {
public:
    Runner(Session& session, Host& host, RunSetup setup = {});
    Runner(const Runner&) = delete;
    Runner& operator=(const Runner&) = delete;
    ~Runner() override;

    // Adds a listener; before start.
    void listen(Listener* listener) { listeners_.push_back(listener); }
    // The players' layer: it hears the actions first, draws over the
    // frames the loop presents, and listens; before start.
    void setLayer(Layer* layer) {
        layer_ = layer;
        listen(layer);
    }
    Layer* layer() const { return layer_; }

    // Creates the form and runs its creation handler. `focused`: whether
    // the application is the active one as it starts.
    void start(bool focused = true);

    // --- Events from the host (the Control) ----------------------------------
    // An action: the players' layer hears it first; then, in a live run,
    // the game's own (Pause, Quit, Cheat) reach the form's key handler as
    // their keys. While a replay or script plays, the host's actions do not
    // reach the game; Quit still ends the run. In the attract mode any
    // action but Quit ends the demo, and goes no further.
    void press(Action action) override;
    void pressOther() override;
    void focus(bool on) override { setFocus(on); }
    void close() override { quit(); }
    std::optional<uint64_t> due() const override { return nextDue(); }
    // A key-down for the form's key handler, as press gives it (the tests').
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

    // --- A card over the run ---------------------------------------------------
    // The players' layer holds the run while a card of its own is up (the
    // controls card): no interval comes, in a live run or a scripted one,
    // and the time it stood still is not made up. Neither the form nor its
    // timer is touched, so the recording and the trace are those of a run
    // that was never held. Keys still reach the game meanwhile, as they do
    // in its own pause.
    void holdForCard(bool held) { cardHeld_ = held; }
    bool heldForCard() const { return cardHeld_; }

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
    bool ended() const override;
    // The replay or script played to its end: its last interval came, or a
    // record's replay reached the end of its game (it was not stopped by
    // Esc, a closed window or a signal).
    bool playedOut() const { return (scriptEnded_ || recordEnded_) && !quit_; }
    // Nothing more can happen in the run: no game can start or end any
    // more. The rest of its script brings no key and holds no button, and
    // the game is on the title or shows "FIM DO JOGO" (its end was
    // reported), or can never tick again (paused, which only a key undoes,
    // or without the focus, which the rest never brings back). Never for a
    // live run or one the autopilot plays.
    bool settled() const;
    // While no tick can run (the timer off, or the application not active),
    // a script's intervals up to its next event pass at once, counted as
    // intervals that came: a pause of 2^64 intervals is not walked through
    // one by one. Returns how many passed (none for a live run, or one the
    // autopilot plays, or when a tick can run).
    uint64_t passIdle();

    // --- What the host shows -----------------------------------------------
    // The run as the hosts and the players' layer see it.
    const View& view() const { return view_; }
    // A tick presented a frame that takeFrame has not taken yet.
    bool frameWaiting() const { return flips_.shown != nullptr; }
    bool started() const { return form_ != nullptr; }
    // The frame the last tick presented, once: null when no tick has
    // presented one since the previous call.
    const components::TDirectDrawSurface* takeFrame();
    // The last frame presented: the back surface as the last tick left it,
    // black before any tick or when the host does not paint.
    const components::TDirectDrawSurface& lastFrame() const;
    // The session recorded so far, as a replay (with --record or
    // RunSetup::keepReplay): it plays back to where the run is now.
    std::string recordedReplay() const { return session_.recorder().text(); }
    // The game started last, as a replay of its own from its first tick
    // (the whole session's before any game): what a record keeps.
    std::string gameReplay() const { return session_.recorder().gameText(); }

    // Finishes the session's files (the screenshot, the trace, the
    // recording); false with a message.
    bool finish(std::string& error);

    // --- For the run layer's and the tests' own use --------------------------
    // The form itself. Hosts and the players' layer read the view instead.
    TForm1& form() { return *form_; }
    const TForm1& form() const { return *form_; }
    Host& host() { return host_; }
    bool live() const { return !script_; }
    // The autopilot plays: every game of the run so far is its own (in the
    // attract mode, until a key ends the demo).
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
    // The sound device as every form of the run sees it: opened once, as
    // the first form is created; a fresh form at a demo's end finds it as
    // the first left it (open, or failed with the same reason), without the
    // device being closed and opened again under the player.
    class OnceOpened : public components::IAudioDevice {
    public:
        components::IAudioDevice* device = nullptr;
        bool open(const std::vector<assets::PcmWave>& waves, std::string& error) override;
        void play(int index) override { device->play(index); }

    private:
        bool tried_ = false;
        bool opened_ = false;
        std::string why_;
    };
    // Notes every Flip.
    class FlipWatch : public components::IPresenter {
    public:
        void present(const components::TDirectDrawSurface& surface) override { shown = &surface; }
        const components::TDirectDrawSurface* shown = nullptr;
    };

    // Hears the form's events as they happen and keeps them until the tick
    // or key is over.
    class EventQueue : public IGameEvents {
    public:
        explicit EventQueue(Runner& runner) : runner_(runner) {}
        void happened(GameEvent event, const TJogo& g) override;

    private:
        Runner& runner_;
    };

    // Creates the form over the session, runs its creation handler and
    // begins the recording.
    void makeForm();
    // The autopilot plays a demo in the attract mode.
    bool demo() const { return setup_.attractMode && autopilot_.has_value(); }
    // Ends the demo: a fresh session on the title (see RunSetup::attractMode).
    void endDemo();
    void runInterval();
    void runTick(components::TDXInputStates held);
    // Hands the events kept to the listeners.
    void dispatch();

    Session& session_;
    Host& host_;
    RunSetup setup_;
    View view_{*this};
    EventQueue events_{*this};
    std::vector<Listener*> listeners_;
    // The events of the current tick or key; a tick reports a few at most.
    static constexpr size_t kMaxPending = 8;
    std::array<Happening, kMaxPending> pending_{};
    size_t pendingCount_ = 0;
    ScriptPtr script_;
    Layer* layer_ = nullptr;
    std::optional<Autopilot> autopilot_;
    components::TApplication application_;
    HeldInput input_;
    FlipWatch flips_;
    SilentAudio silent_;
    OnceOpened audio_;
    components::TickLog log_;
    std::unique_ptr<TForm1> form_;
    // The demo's form, kept until the fresh one presents its first frame:
    // its last frame is the one the window shows meanwhile.
    std::unique_ptr<TForm1> retired_;
    bool quietErrors_ = false;  // the fresh form's creation: its device's error was told already

    bool active_ = true;
    bool quit_ = false;
    bool scriptEnded_ = false;
    bool recordEnded_ = false; // a record's replay reached the end of its game
    bool started_ = false;     // the first call of advance sets the schedule
    bool stopped_ = false;     // a live timer that could not fire since its last interval
    uint64_t due_ = 0;         // when the next interval is due
    uint64_t tick_ = 0;
    uint64_t interval_ = 0;
    int rate_ = 1;
    bool held_ = false;        // a watched replay held (P)
    bool cardHeld_ = false;    // held under a card of the players' layer
    bool cheatUsed_ = false;   // the extra-life key gave a life in the game in play
    bool endShown_ = false;    // the game in play has ended: "FIM DO JOGO" shows until Z
};

// The runner behind a run (the run floor's own tests and tools).
Runner& runnerOf(Run& run);

// The input of a replay file (or of --intervals N, a replay of N intervals
// with nothing held): its intervals with their held states, and its key and
// focus events between them, in order.
class ReplayScript : public Script {
public:
    explicit ReplayScript(const replay::Replay& replay);
    // N intervals with nothing held.
    explicit ReplayScript(uint64_t intervals);
    bool beginInterval(Runner& runner) override;
    components::TDXInputStates held(const TJogo&) override { return held_; }
    bool restHoldsNoButtonAndNoKey() const override;
    bool restBringsNoFocus() const override;
    // The intervals left of the step in play: no event comes before them.
    uint64_t skipToNextEvent() override {
        const uint64_t n = left_;
        left_ = 0;
        return n;
    }

private:
    void findTheLastEvents();

    replay::Replay own_;     // the replay of --intervals
    const replay::Replay& replay_;
    size_t step_ = 0;        // the next step
    uint64_t left_ = 0;      // intervals left of the step before it
    components::TDXInputStates held_;
    size_t quietFrom_ = 0;   // the steps from here on bring no key and hold no button
    size_t noFocusFrom_ = 0; // the steps from here on never bring the focus back
};

}  // namespace hb::run
