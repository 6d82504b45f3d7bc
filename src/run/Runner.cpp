#include "run/Runner.h"

#include <algorithm>
#include <cstring>

#include "run/OutputFile.h"
#include "run/Signals.h"

namespace hb::run {

Runner::Runner(Session& session, Host& host, RunSetup setup) : session_(session), host_(host), setup_(std::move(setup)) {
    const Options& options = session_.options();
    if (setup_.script) {
        script_ = std::move(setup_.script);
    } else if (const replay::Replay* r = session_.replay()) {
        script_ = std::make_unique<ReplayScript>(*r);
    } else if (options.intervals) {
        script_ = std::make_unique<ReplayScript>(*options.intervals);
    } else if (host_.live() == nullptr) {
        // Nothing to play: the run ends before its first interval.
        scriptEnded_ = true;
    }
    if (options.autopilot) autopilot_.emplace();
}

Runner::~Runner() = default;

void ScriptDeleter::operator()(Script* script) const { delete script; }

void Runner::start(bool focused) {
    // Without sound on request no device is opened, and nothing is reported.
    components::IAudioDevice* audio = host_.audio();
    audio_.device = session_.options().noSound || audio == nullptr ? &silent_ : audio;
    makeForm();
    // A replay starts with the application active and says when that
    // changes; a live run starts as the host finds it.
    if (live()) deliverFocus(focused);
}

bool Runner::OnceOpened::open(const std::vector<assets::PcmWave>& waves, std::string& error) {
    if (!tried_) {
        tried_ = true;
        opened_ = device->open(waves, why_);
    }
    error = why_;
    return opened_;
}

void Runner::makeForm() {
    TPlatform p;
    p.application = &application_;
    p.presenter = &flips_;
    p.input = &input_;
    p.audio = &audio_;
    p.assets = &session_.assets();
    p.font = session_.font();
    p.log = !setup_.quiet && (session_.trace().isOpen() || setup_.logTicks || !listeners_.empty()) ? &log_ : nullptr;
    const uint32_t seed = session_.seed();
    p.randomizeSeed = [seed] { return seed; };
    p.fileSearch = setup_.fileSearch ? setup_.fileSearch : [](const char* name) { return regularFileInCurrentDir(name); };
    // A replay that says whether the cheat file was there when it was
    // recorded plays as it was, wherever it is played.
    if (const replay::Replay* r = session_.replay(); r != nullptr && r->cheat && !setup_.script) {
        const bool cheat = *r->cheat;
        p.fileSearch = [cheat](const char* name) { return cheat && std::strcmp(name, "Cheat.dat") == 0; };
    }
    p.showError = [this](const char* text) {
        if (!quietErrors_) host_.showError(text);
    };
    p.events = &events_;
    p.quiet = setup_.quiet;
    form_ = std::make_unique<TForm1>(p);
    form_->DXDraw1.Surface.setPainting(setup_.paint);
    form_->FormCreate();
    // A replay of one game starts as its game did: with what the game took
    // over from the session before it.
    replay::StartState start;
    if (const replay::Replay* r = session_.replay(); r != nullptr && !setup_.script) start = r->start;
    replay::applyStart(start, form_->g);
    if (session_.recorder().hasFile() || setup_.keepReplay)
        session_.recorder().begin(session_.seed(), form_->g.trapaca, session_.options().speed, start);
}

// --- Events ------------------------------------------------------------------

void Runner::keyDown(uint16_t vk) {
    if (ended()) return;
    if (!live()) {
        // A replay brings its own keys; Esc on the keyboard still ends it.
        if (vk == VK_ESCAPE) quit_ = true;
        return;
    }
    // A key ends the demo and goes no further; Esc quits it as ever.
    if (demo() && vk != VK_ESCAPE) {
        endDemo();
        return;
    }
    deliverKey(vk);
}

void Runner::press(Action action) {
    if (ended()) return;
    if (layer_ != nullptr && layer_->press(action, host_.nowMicros())) return;
    if (!live() || !demo() || action == Action::Quit) {
        if (const uint16_t vk = gameKeyCode(action); vk != 0) keyDown(vk);
        return;
    }
    // Any other action ends the demo and goes no further.
    endDemo();
}

void Runner::pressOther() {
    if (!ended() && live() && demo()) endDemo();
}

void Runner::endDemo() {
    autopilot_.reset();
    // What the demo reported is over with it; none of it reaches the
    // listeners after the player's session has begun.
    pendingCount_ = 0;
    cheatUsed_ = endShown_ = false;
    // A fresh session: its own seed, a new form on the title, and the
    // recording begun again, so that it replays the player's session alone.
    // The form's sound device stays as it is (its error, if it had one,
    // was told as the run started). The trace goes on: it keeps every tick
    // that ran, the demo's too.
    session_.freshSeed();
    retired_ = std::move(form_);
    quietErrors_ = true;
    makeForm();
    quietErrors_ = false;
    input_.isActive = active_;
    if (!active_ && session_.recorder().isOpen()) session_.recorder().focus(false);
    if (!canTick()) stopped_ = true;
}

void Runner::setFocus(bool on) {
    if (live()) deliverFocus(on);
}

void Runner::deliverKey(uint16_t vk) {
    if (session_.recorder().isOpen()) session_.recorder().key(vk);
    uint16_t key = vk;
    form_->FormKeyDown(key);
    dispatch();
    if (!canTick()) stopped_ = true;
}

void Runner::deliverFocus(bool on) {
    if (on == active_) return;
    active_ = on;
    input_.isActive = on;
    if (!canTick()) stopped_ = true;
    if (session_.recorder().isOpen()) session_.recorder().focus(on);
}

// --- Time --------------------------------------------------------------------

uint64_t Runner::intervalMicros() const {
    const int ms = form_ ? form_->DXTimer1.Interval : 15;
    const uint64_t speed = static_cast<uint64_t>(setup_.pacing.speedPercent > 0 ? setup_.pacing.speedPercent : 100);
    const uint64_t micros = static_cast<uint64_t>(ms > 0 ? ms : 1) * 1000u * 100u / speed;
    return std::max<uint64_t>(micros / static_cast<uint64_t>(rate_), 1);
}

bool Runner::canTick() const {
    return form_->DXTimer1.Enabled && (active_ || !form_->DXTimer1.ActiveOnly);
}

bool Runner::ended() const { return quit_ || scriptEnded_ || recordEnded_ || application_.Terminated() || stopSignal() != 0; }

bool Runner::settled() const {
    if (!form_ || !script_ || autopilot_ || !script_->restHoldsNoButtonAndNoKey()) return false;
    // Only Z starts a game on the title, and only Z leaves "FIM DO JOGO";
    // a game ends once.
    if (form_->g.tela == kTelaTitulo || endShown_) return true;
    // Only P lets a paused timer go on.
    if (!form_->DXTimer1.Enabled) return true;
    return !active_ && form_->DXTimer1.ActiveOnly && script_->restBringsNoFocus();
}

std::optional<uint64_t> Runner::nextDue() const {
    if (ended() || held_ || cardHeld_ || (live() && !canTick())) return std::nullopt;
    return started_ ? due_ : 0;
}

uint64_t Runner::passIdle() {
    if (!form_ || !script_ || autopilot_ || ended() || canTick()) return 0;
    const uint64_t n = script_->skipToNextEvent();
    interval_ = n > UINT64_MAX - interval_ ? UINT64_MAX : interval_ + n;
    return n;
}

int Runner::advance(uint64_t nowMicros) {
    if (!started_) {
        // The first interval is due at once.
        started_ = true;
        due_ = nowMicros;
    }
    if (held_ || cardHeld_) {
        due_ = std::max(due_, nowMicros);
        return 0;
    }
    if (live()) {
        // A live timer does not fire while it is disabled or the
        // application is not active. When it can fire again, its next
        // interval comes at once (but never earlier than it was due): the
        // time it stood still is not made up.
        if (!canTick()) {
            stopped_ = true;
            due_ = std::max(due_, nowMicros);
            return 0;
        }
        if (stopped_) {
            stopped_ = false;
            due_ = std::max(due_, nowMicros);
        }
    }
    const int most = 1 + std::max(setup_.pacing.maxLate, 0);
    int ran = 0;
    while (ran < most && !ended() && nowMicros >= due_) {
        runInterval();
        ++ran;
        due_ += intervalMicros();
        // A record's replay plays no further than anything can happen.
        if (session_.recordedGame() && settled()) recordEnded_ = true;
    }
    // Too far behind: the backlog is given up.
    if (ran == most) due_ = std::max(due_, nowMicros + intervalMicros());
    return ran;
}

void Runner::runInterval() {
    if (script_) {
        if (!script_->beginInterval(*this)) {
            scriptEnded_ = true;
            return;
        }
        // An event before the interval may have ended the run (Esc).
        if (ended()) return;
        ++interval_;
        if (!canTick()) return;
        runTick(autopilot_ ? autopilot_->decide(form_->g) : script_->held(form_->g));
        return;
    }
    // Live: each tick that runs is one interval of the timer.
    ++interval_;
    LiveInput* live = host_.live();
    const components::TDXInputStates devices = live != nullptr ? live->snapshot() : components::TDXInputStates{};
    // Held input ends a demo as a key does; the tick is the fresh
    // session's first, with what is held.
    if (devices.bits != 0 && demo()) endDemo();
    runTick(autopilot_ ? autopilot_->decide(form_->g) : devices);
}

void Runner::runTick(components::TDXInputStates held) {
    input_.held = held;
    if (replay::Recorder& recorder = session_.recorder(); recorder.isOpen()) {
        // Only a tick on the title can start a game: the recorder keeps what
        // the game would start from.
        if (form_->g.tela == kTelaTitulo) recorder.beforeTitleTick(form_->g, form_->rng.RandSeed);
        recorder.tick(held);
    }
    ++tick_;
    log_.clear();
    const TJogo& g = form_->g;
    for (Listener* l : listeners_) l->beforeTick(tick_, g);
    form_->DXTimer1Timer();
    for (Listener* l : listeners_) l->afterTick(tick_, g, log_);
    if (session_.trace().isOpen()) session_.trace().tick(tick_, interval_, g, log_);
    // The fresh form has presented its first frame: the demo's goes.
    retired_.reset();
    dispatch();
}

// --- What the game reports --------------------------------------------------------

void Runner::EventQueue::happened(GameEvent event, const TJogo& g) {
    Runner& r = runner_;
    if (event == GameEvent::GameStarted) {
        r.cheatUsed_ = r.endShown_ = false;
        if (r.session_.recorder().isOpen()) r.session_.recorder().gameStarted();
    }
    if (event == GameEvent::CheatLife) r.cheatUsed_ = true;
    if (event == GameEvent::GameEnded) r.endShown_ = true;
    if (r.pendingCount_ == kMaxPending) return;
    Happening& h = r.pending_[r.pendingCount_++];
    h.event = event;
    h.tick = r.tick_;
    h.score = g.pontos;
    h.phase = g.fase;
    h.lives = g.vidas;
    h.cheatUsed = event == GameEvent::GameEnded && r.cheatUsed_;
}

void Runner::dispatch() {
    // The tick or key is over: the listeners hear what it did in order.
    const std::optional<RecordedGame>& recorded = session_.recordedGame();
    for (size_t i = 0; i < pendingCount_; ++i) {
        const Happening& h = pending_[i];
        for (Listener* l : listeners_) l->happened(h);
        // A record's replay ends with its game.
        if (recorded && h.event == GameEvent::GameEnded && h.score == recorded->score && h.phase == recorded->phase) recordEnded_ = true;
    }
    pendingCount_ = 0;
}

// --- Frames and files -----------------------------------------------------------

const components::TDirectDrawSurface* Runner::takeFrame() {
    const components::TDirectDrawSurface* shown = flips_.shown;
    flips_.shown = nullptr;
    return shown;
}

const components::TDirectDrawSurface& Runner::lastFrame() const {
    if (retired_) return retired_->DXDraw1.Surface;
    if (form_) return form_->DXDraw1.Surface;
    static const components::TDirectDrawSurface black;
    return black;
}

bool Runner::finish(std::string& error) { return session_.finish(lastFrame().pixels(), error); }

// --- Replays --------------------------------------------------------------------

ReplayScript::ReplayScript(const replay::Replay& replay) : replay_(replay) { findTheLastEvents(); }

ReplayScript::ReplayScript(uint64_t intervals) : replay_(own_) {
    replay::Step step;
    step.kind = replay::Step::Kind::Intervals;
    step.count = intervals;
    if (intervals > 0) own_.steps.push_back(step);
    findTheLastEvents();
}

// Once, so that the questions about the rest take no time on any interval.
void ReplayScript::findTheLastEvents() {
    const std::vector<replay::Step>& steps = replay_.steps;
    for (size_t i = steps.size(); i-- > 0;) {
        const replay::Step& s = steps[i];
        if (quietFrom_ == 0 && (s.kind == replay::Step::Kind::Key ||
                                (s.kind == replay::Step::Kind::Intervals && s.held.contains(components::isButton1))))
            quietFrom_ = i + 1;
        if (noFocusFrom_ == 0 && s.kind == replay::Step::Kind::FocusOn) noFocusFrom_ = i + 1;
    }
}

bool ReplayScript::restHoldsNoButtonAndNoKey() const {
    return step_ >= quietFrom_ && (left_ == 0 || !held_.contains(components::isButton1));
}

bool ReplayScript::restBringsNoFocus() const { return step_ >= noFocusFrom_; }

bool ReplayScript::beginInterval(Runner& runner) {
    while (left_ == 0) {
        if (step_ >= replay_.steps.size()) return false;
        const replay::Step& step = replay_.steps[step_++];
        switch (step.kind) {
            case replay::Step::Kind::Intervals:
                left_ = step.count;
                held_ = step.held;
                break;
            case replay::Step::Kind::Key: runner.deliverKey(step.key); break;
            case replay::Step::Kind::FocusOff: runner.deliverFocus(false); break;
            case replay::Step::Kind::FocusOn: runner.deliverFocus(true); break;
        }
        // Esc ends the run at once, with the steps after it unplayed.
        if (runner.ended()) return true;
    }
    --left_;
    return true;
}

}  // namespace hb::run
