// The web page's entry: the game on the page's canvas, the run driven
// by the browser's animation frames, its keys from the page's key events,
// the on-screen controls and game pads, its sounds through WebAudio, the
// players' layer over its frames (the pause and controls cards, the mute,
// the records table and the settings, kept in the browser's storage), and
// the page's hooks (starting and restarting the program, the current
// tick's trace line, the run's status, whole replays run headless, a
// shared link's check run in slices between frames, the records and the
// mute).
#include <emscripten.h>
#include <emscripten/html5.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "front/Assembly.h"
#include "hosts/web/WebControls.h"
#include "hosts/web/WebDevices.h"
#include "hosts/web/WebKeys.h"
#include "hosts/web/WebReplay.h"
#include "hosts/web/WebStorage.h"
#include "online/DailySeed.h"
#include "front/Json.h"
#include "run/Message.h"
#include "run/Session.h"
#include "run/ShareLink.h"
#include "run/Verify.h"

// clang-format off
EM_JS(int, hb_js_page_focused, (), { return document.hasFocus() ? 1 : 0; });
EM_JS(int, hb_js_page_visible, (), { return document.hidden ? 0 : 1; });
EM_JS(void, hb_js_show_error, (const char* text), {
    const message = UTF8ToString(text);
    if (Module['onGameError']) Module['onGameError'](message);
    else console.error('highway-borvale: ' + message);
});
// The run ended: `watched` when it played a shared run; `tell` unless
// another run takes its place at once.
EM_JS(void, hb_js_game_ended, (int watched, int tell), {
    if (Module.hbAudio && Module.hbAudio.context) Module.hbAudio.context.close();
    Module.hbAudio = null;
    if (tell && Module['onGameEnd']) Module['onGameEnd'](watched != 0);
});
// The records table changed: the page lists it again.
EM_JS(void, hb_js_records_changed, (), {
    if (Module['onRecordsChanged']) Module['onRecordsChanged']();
});
// The sound was muted or unmuted (the M key or the page's button).
EM_JS(void, hb_js_mute_changed, (int muted), {
    if (Module['onMuteChanged']) Module['onMuteChanged'](muted != 0);
});
EM_JS(void, hb_js_game_started, (int watched), {
    if (Module['onGameStart']) Module['onGameStart'](watched != 0);
});
// Runs `hb_frame(time, run)` at each of the display's frames until it
// returns 0. The page's frame clock (`Module.frameSource`, page.js) gives the
// frames when the page has one: it takes the game's frame function in place
// of any before it. Without one, the page's own animation frames do.
EM_JS(void, hb_js_frames, (uintptr_t run), {
    const frame = (now) => Module['_hb_frame'](now, run) !== 0;
    if (Module['frameSource']) {
        Module['frameSource'](frame);
        return;
    }
    if (typeof requestAnimationFrame !== 'function') return;
    const loop = (now) => {
        if (frame(now)) requestAnimationFrame(loop);
    };
    requestAnimationFrame(loop);
});
// clang-format on

namespace {

using hb::web::CanvasPresenter;
using hb::web::KeyboardInput;
using hb::web::WebAudioDevice;

constexpr uint16_t kKeyZ = 'Z';

// The name an on-screen control (or the click's Z) is held by, apart from
// any key's.
std::string controlName(uint16_t vk) { return "control " + std::to_string(vk); }

// The animation frame's time in whole microseconds.
uint64_t micros(double ms) { return ms > 0.0 && std::isfinite(ms) && ms < 1e15 ? static_cast<uint64_t>(ms * 1000.0) : 0; }

// One run of the program, and the page as the host of its loop: its
// session and the run the assembly builds over it (with the players' layer
// over its frames), and the devices the run reads. "Play again" makes a new one. It hears the game's
// events to know when "FIM DO JOGO" is up: from the game's end until the
// title (Z), where a click on the picture does what Z does.
struct LiveGame : public hb::run::Host, public hb::run::Listener {

    // --- The host of the loop: one turn a frame (the assembly's step) -------
    uint64_t nowMicros() override { return frameMicros; }
    void handleEvents(hb::run::Control& control) override;
    void present(const hb::components::TDirectDrawSurface& frame) override {
        // A replay's last frame put on the canvas stays until the game
        // itself draws a new frame: a card or a sign alone does not cover it.
        if (replayShown && !assembly->view().frameIsNew()) return;
        replayShown = false;
        presenter.present(frame);
    }
    // The browser calls again at the next frame.
    void wait(std::optional<uint64_t>) override {}
    hb::components::IAudioDevice* audio() override { return &sound; }
    hb::run::LiveInput* live() override { return &input; }
    void showError(const char* text) override;

    // --- The game's events ----------------------------------------------------
    void happened(const hb::run::Happening& h) override {
        if (h.event == hb::GameEvent::GameEnded) gameOver = true;
        else if (h.event == hb::GameEvent::GameStarted) gameOver = false;
    }
    // Z starts a game here: on the title, and on "FIM DO JOGO" (which Z
    // leaves for the title).
    bool waitsForZ() const {
        const hb::run::View& view = assembly->view();
        return view.live() && !view.paused() && (view.onTitle() || gameOver);
    }

    hb::Session session;
    CanvasPresenter presenter;
    KeyboardInput input;
    WebAudioDevice sound;
    std::unique_ptr<hb::front::Assembly> assembly;
    hb::front::Players& players() { return assembly->players(); }
    hb::run::Control& control() { return assembly->control(); }
    uint64_t frameMicros = 0;  // the animation frame's time
    bool running = false;
    bool watched = false;      // it plays a shared run, not the player
    bool replayShown = false;  // the canvas shows a replay's last frame
    uint32_t padButtons = 0;  // the pad's buttons held at the last poll (a bit each)
    bool gameOver = false;  // the game ended, and Z has not started another
    // A click on the picture holds Z until a tick has seen it: until the
    // ticks pass `tapTick`.
    bool tapHeld = false;
    uint64_t tapTick = 0;
};

LiveGame* game = nullptr;
// Counts the runs: each run's frame loop carries its own number and ends
// when another run has started, so that two loops never drive one run.
uintptr_t runNumber = 0;
bool begun = false;
bool cheatPresent = false;
// The shared run the page watches (or watched last), and where it leads.
struct Watched {
    hb::run::SharedRun run;
    hb::run::Verdict outcome;
};
std::unique_ptr<Watched> watchedRun;
// The shared run being checked, while its check runs in slices.
std::unique_ptr<Watched> checking;
// The intervals the checked run's replay holds, at most the budget: what
// the check's progress is counted against.
uint64_t checkLength = 0;
hb::run::Verifier& verifier() {
    static hb::run::Verifier v;
    return v;
}
// The page's own state, which outlives a run.
bool pageFocused = true;
bool pageVisible = true;
std::string replyText;
std::string lastError;

bool pageActive() { return pageFocused && pageVisible; }

// Ends the run; the page is told unless `another` run takes its place.
void stopGame(bool another = false) {
    if (game == nullptr || !game->running) return;
    game->running = false;
    game->input.releaseAll();
    std::string error;
    game->assembly->finish(error);
    hb_js_game_ended(game->watched ? 1 : 0, another ? 0 : 1);
}

void updateActive() {
    if (game == nullptr || !game->assembly || !game->running) return;
    const bool active = pageActive();
    if (!active) {
        game->input.releaseAll();
        game->tapHeld = false;
    }
    game->control().focus(active);
}

// A key-down from any of the player's devices, held by `name`: its action
// held for the ticks, and handed to the run (auto-repeats included, as on
// the desktop), where the players' layer hears it first (M, F2, a watched
// replay's keys), then the game.
void press(std::string_view name, std::optional<hb::run::Action> action) {
    if (game == nullptr || !game->running) return;
    if (action) {
        game->input.keyDown(name, *action);
        game->control().press(*action);
    } else {
        game->control().pressOther();
    }
    if (game->control().ended()) stopGame();
}

// An on-screen control's key, by the key code it stands for.
void pressKey(uint16_t vk) { press(controlName(vk), hb::web::controlAction(vk)); }

void releaseKey(uint16_t vk) {
    if (game != nullptr) game->input.keyUp(controlName(vk));
}

// The pads are read once a frame, before its ticks: their states are held
// for those ticks, and a button going down is a press of its action. Only a page that
// has the focus reads them, as the browser shows the others nothing.
void LiveGame::handleEvents(hb::run::Control& control) {
    if (!pageActive()) return;
    const hb::web::PadReading pad = hb::web::readPads();
    input.setPad(pad.states);
    // A button going down is its action, as the players' table has it (Start
    // pauses, the D-pad walks, the south button starts); Back, which the
    // window quits with when it is held, does nothing here.
    const uint32_t wentDown = pad.buttons & ~padButtons;
    padButtons = pad.buttons;
    for (int i = 0; i < hb::front::kPadButtonCount; ++i) {
        const auto button = static_cast<hb::front::PadButton>(i);
        if (button == hb::front::PadButton::Back || ((wentDown >> i) & 1u) == 0) continue;
        if (const std::optional<hb::run::Action> action = hb::front::padAction(button)) control.press(*action);
    }
}

void LiveGame::showError(const char* text) { hb_js_show_error(text); }

// A click's Z is let go once a tick has held it: the game reads Z by
// polling, once a tick, so a shorter press could pass unseen.
void releaseTap() {
    if (game == nullptr || !game->tapHeld || game->assembly->view().ticks() <= game->tapTick) return;
    game->tapHeld = false;
    releaseKey(kKeyZ);
}

bool hasModifier(const EmscriptenKeyboardEvent* e) { return e->ctrlKey || e->altKey || e->metaKey; }

EM_BOOL onKeyDown(int, const EmscriptenKeyboardEvent* e, void*) {
    // Browser shortcuts (Ctrl+P, Alt+Left, ...) stay the browser's.
    if (hasModifier(e)) return EM_FALSE;
    if (hb::web::sdlKeyNameFor(e->key, e->code).empty()) return EM_FALSE;
    // The key's action under the player's keys (the controls text kept
    // with the page's settings).
    const std::optional<hb::run::Action> action = hb::web::playerKeys().actionFor(e->key, e->code);
    press(hb::web::heldName(e->key, e->code), action);
    // The game's keys never reach the browser, even between games: an arrow
    // must not scroll the page, or the page around a frame that holds it.
    return action ? EM_TRUE : EM_FALSE;
}

EM_BOOL onKeyUp(int, const EmscriptenKeyboardEvent* e, void*) {
    if (game != nullptr) game->input.keyUp(hb::web::heldName(e->key, e->code));
    return hb::web::playerKeys().keeps(e->key, e->code) && !hasModifier(e) ? EM_TRUE : EM_FALSE;
}

EM_BOOL onFocus(int type, const EmscriptenFocusEvent*, void*) {
    pageFocused = type == EMSCRIPTEN_EVENT_FOCUS;
    updateActive();
    return EM_FALSE;
}

EM_BOOL onVisibility(int, const EmscriptenVisibilityChangeEvent* e, void*) {
    pageVisible = !e->hidden;
    updateActive();
    return EM_FALSE;
}

// The title as the game's first tick draws it, from a run of its own that
// the live game never sees: the picture a page shows while it waits for the
// focus, before its own game has drawn anything.
void showTitle() {
    CanvasPresenter presenter;
    std::string trace;
    std::string error;
    hb::web::runReplayTrace("highway-replay 1\nseed 0\n1 -\n", cheatPresent, &presenter, trace, error);
}

void appendField(std::string& out, const char* name, uint64_t v, bool first = false) {
    if (!first) out += ',';
    out += '"';
    out += name;
    out += "\":";
    out += std::to_string(v);
}

void appendFlag(std::string& out, const char* name, bool v) {
    out += ",\"";
    out += name;
    out += "\":";
    out += v ? "true" : "false";
}

// The players' files, in the browser's storage: the records table with its
// replays, and the settings. They outlive the runs.
hb::web::WebStorage& recordsStorage() {
    static hb::web::WebStorage storage("records");
    return storage;
}
hb::web::WebStorage& settingsStorage() {
    static hb::web::WebStorage storage("settings");
    return storage;
}

// The records table as it is kept now; false with the reason in lastError.
bool loadRecords(std::vector<hb::front::Record>& table) {
    std::string notice;
    lastError.clear();
    const bool read = hb::front::RecordStore(recordsStorage()).load(table, notice, lastError);
    if (!notice.empty()) hb::run::tell(notice);
    return read;
}

// Starts the program: a new session and run, as a fresh start of the
// desktop program would have them; with `watch`, as --watch has them,
// playing that replay with the watched replay's keys (Right faster, Left
// slower, P, Esc).
bool startGame(const hb::replay::Replay* watch = nullptr) {
    stopGame(true);
    delete game;
    hb::Options options;
    hb::SessionData data;
    if (watch != nullptr) {
        options.watch = 1;
        data.replay = *watch;
    }
    game = new LiveGame;
    game->watched = watch != nullptr;
    std::string error;
    if (!game->session.prepare(options, std::move(data), error)) {
        hb_js_show_error(error.c_str());
        return false;
    }
    // The one file the game looks for: the page asked the server for it
    // while the WebAssembly was on its way.
    hb::front::AssemblySetup setup;
    setup.stores = hb::front::PlayerStores{&recordsStorage(), &settingsStorage()};
    setup.fileSearch = [](const char* name) { return cheatPresent && std::strcmp(name, "Cheat.dat") == 0; };
    game->assembly = std::make_unique<hb::front::Assembly>(game->session, *game, hb::front::HostKind::Page, std::move(setup));
    hb::front::Players& players = game->players();
    // At a watched run's end the page offers its own buttons (watch again,
    // play): no key ends anything there.
    players.setReplayEndHint("");
    players.onMute([](bool muted) {
        game->sound.setMuted(muted);
        hb_js_mute_changed(muted ? 1 : 0);
    });
    players.onRecordKept([] { hb_js_records_changed(); });
    game->sound.setMuted(players.muted());
    game->assembly->listen(game);
    game->running = true;
    pageFocused = hb_js_page_focused() != 0;
    pageVisible = hb_js_page_visible() != 0;
    game->assembly->start(pageActive());
    if (game->control().ended()) {
        game->running = false;
        return false;
    }
    if (CanvasPresenter::framesShown() == 0 && !pageActive()) showTitle();
    ++runNumber;
    hb_js_frames(runNumber);
    hb_js_game_started(game->watched ? 1 : 0);
    return true;
}

// The JSON the page is given about a shared run: where it leads, or why the
// link was refused.
std::string watchJson(const Watched& w) {
    const std::optional<bool>& cheat = w.run.replay.cheat;
    std::string out = "{\"ok\":true";
    appendField(out, "score", w.outcome.score);
    appendField(out, "phase", w.outcome.phase);
    appendField(out, "ticks", w.outcome.ticks);
    appendFlag(out, "gameEnded", w.outcome.gameEnded);
    appendFlag(out, "cheatFile", cheat ? *cheat : cheatPresent);
    appendFlag(out, "cheatSaid", cheat.has_value());
    appendFlag(out, "cheatLife", w.outcome.cheatLife);
    appendField(out, "speed", static_cast<uint64_t>(w.run.replay.speed.value_or(100)));
    appendFlag(out, "checked", w.run.checked);
    out += '}';
    return out;
}

const char* failureName(hb::run::ShareFailure failure) {
    switch (failure) {
        case hb::run::ShareFailure::None: return "none";
        case hb::run::ShareFailure::NotALink: return "not-a-link";
        case hb::run::ShareFailure::Damaged: return "damaged";
        case hb::run::ShareFailure::TooLong: return "too-long";
        case hb::run::ShareFailure::NotAReplay: return "not-a-replay";
    }
    return "damaged";
}

// The timer intervals a replay holds, its pauses included.
uint64_t replayIntervals(const hb::replay::Replay& replay) {
    uint64_t n = 0;
    for (const hb::replay::Step& step : replay.steps)
        if (step.kind == hb::replay::Step::Kind::Intervals) n = step.count > UINT64_MAX - n ? UINT64_MAX : n + step.count;
    return n;
}

// The reply about a link refused, with the reason in lastError.
const char* refusal(const char* why) {
    replyText = std::string("{\"ok\":false,\"why\":\"") + why + "\",\"error\":" + hb::front::jsonString(lastError) + "}";
    return replyText.c_str();
}

// Watches a shared run that its check let through.
const char* watchRun(std::unique_ptr<Watched> next) {
    watchedRun = std::move(next);
    if (!begun || !startGame(&watchedRun->run.replay)) {
        lastError = "the run could not start";
        return refusal("not-a-replay");
    }
    replyText = watchJson(*watchedRun);
    return replyText.c_str();
}

// hb_watch's reply while the link's check runs, and once it has ended.
const char* checkReply() {
    const hb::run::Verifier& v = verifier();
    if (!v.finished()) {
        replyText = "{\"checking\":true";
        appendField(replyText, "done", v.intervals());
        appendField(replyText, "of", checkLength);
        replyText += '}';
        return replyText.c_str();
    }
    std::unique_ptr<Watched> next = std::move(checking);
    next->outcome = v.verdict();
    switch (next->outcome.status) {
        case hb::run::VerifyStatus::TooLong:
            lastError = "too long to verify: no end within " + std::to_string(v.budget()) + " timer intervals";
            return refusal("too-long-to-verify");
        case hb::run::VerifyStatus::NotAReplay:
        case hb::run::VerifyStatus::CannotRun:
            lastError = next->outcome.why;
            return refusal("not-a-replay");
        default: return watchRun(std::move(next));
    }
}

}  // namespace

extern "C" {

// One frame of the run numbered `run`, at `now` (the frame's time in
// milliseconds, as animation frames give it): its turn of the run's loop.
// Returns 0 when that run has ended or another has taken its place, and the
// frames stop.
EMSCRIPTEN_KEEPALIVE int hb_frame(double now, uintptr_t run) {
    if (game == nullptr || !game->running || run != runNumber) return 0;
    game->frameMicros = micros(now);
    game->assembly->step();
    releaseTap();
    if (game->control().ended()) stopGame();
    return game->running ? 1 : 0;
}

// Starts the game once the page knows whether the server has a Cheat.dat
// beside it: `cheat` is that answer. With `start` 0 no game starts yet (the
// page watches a shared run first). Returns 1 when it is ready.
EMSCRIPTEN_KEEPALIVE int hb_begin(int cheat, int start) {
    if (begun) return game != nullptr && game->running ? 1 : 0;
    begun = true;
    cheatPresent = cheat != 0;
    emscripten_set_keydown_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, EM_FALSE, onKeyDown);
    emscripten_set_keyup_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, EM_FALSE, onKeyUp);
    emscripten_set_focus_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, EM_FALSE, onFocus);
    emscripten_set_blur_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, EM_FALSE, onFocus);
    emscripten_set_visibilitychange_callback(nullptr, EM_FALSE, onVisibility);
    if (start == 0) return 1;
    return startGame() ? 1 : 0;
}

// "Play again" after the game has ended, or "play" while a shared run is
// watched: the program starts afresh, for the player.
EMSCRIPTEN_KEEPALIVE int hb_play_again() {
    if (!begun || (game != nullptr && game->running && !game->watched)) return 0;
    return startGame() ? 1 : 0;
}

// A run shared as a link (the page's address with "#watch=...", or the
// fragment alone): read, then checked, the check played headless in slices
// between the page's frames (hb_watch_step) to find the score and phase it
// reaches, then watched in the picture in place of the game. While the
// check runs the reply is {"checking":true,"done","of"}: the intervals
// checked so far, of the replay's own (at most the verification's budget;
// a check that finds its run settled ends before). Once it has ended, the
// JSON {"ok":true,"score","phase","ticks","gameEnded","cheatFile",
// "cheatSaid","cheatLife","speed","checked"} ("checked" false for a link of
// the older form, without a check value), or {"ok":false,"why","error"}
// with "why" one of "not-a-link", "damaged", "too-long", "not-a-replay",
// "too-long-to-verify" (its run does not end within the verification's
// budget; nothing then runs, and the game in play goes on). An empty link
// watches the last run again, at once. A new link drops a check in
// progress, and so does hb_watch_cancel.
EMSCRIPTEN_KEEPALIVE const char* hb_watch(const char* link) {
    lastError.clear();
    checking.reset();
    const std::string given = link != nullptr ? link : "";
    if (given.empty() && watchedRun) return watchRun(std::make_unique<Watched>(*watchedRun));
    std::unique_ptr<Watched> next = std::make_unique<Watched>();
    hb::run::ShareFailure failure = hb::run::ShareFailure::None;
    if (!hb::run::readShareLink(given, next->run, failure, lastError)) return refusal(failureName(failure));
    // The one verification every host makes, within its budget: the page
    // cannot freeze on a link, whatever it holds.
    hb::run::VerifyRequest request;
    request.cheatFileBeside = cheatPresent;
    verifier().begin(next->run.replay, request);
    checkLength = std::min(replayIntervals(next->run.replay), verifier().budget());
    checking = std::move(next);
    return checkReply();
}

// Runs the check of a shared link on for at most `intervals` timer
// intervals (a stretch in which no tick runs passes at once): hb_watch's
// reply, of the check's progress or of where it ended.
EMSCRIPTEN_KEEPALIVE const char* hb_watch_step(double intervals) {
    if (!checking) {
        lastError = "no shared link is being checked";
        return refusal("not-a-link");
    }
    verifier().run(intervals >= 1.0 && intervals < 1e15 ? static_cast<uint64_t>(intervals) : 1);
    return checkReply();
}

// The player leaves the check in progress: nothing of it plays.
EMSCRIPTEN_KEEPALIVE void hb_watch_cancel() { checking.reset(); }

// The link that shares the record whose replay file is `file`, for the
// page at `page` (its address; a fragment is dropped); null when there is
// no such record or its replay is too long for a link, with the reason in
// hb_last_error.
EMSCRIPTEN_KEEPALIVE const char* hb_record_link(const char* file, const char* page) {
    lastError.clear();
    std::vector<hb::front::Record> table;
    if (!loadRecords(table)) return nullptr;
    const std::string name = file != nullptr ? file : "";
    for (const hb::front::Record& r : table) {
        if (r.replay != name) continue;
        std::string text;
        if (!hb::front::RecordStore(recordsStorage()).readReplay(r, text, lastError)) return nullptr;
        if (text.size() > hb::run::kMaxSharedReplayBytes) {
            lastError = "the record's replay is larger than the " + std::to_string(hb::run::kMaxSharedReplayBytes / 1024) + " KiB a link holds";
            return nullptr;
        }
        replyText = hb::run::shareLink(page != nullptr ? page : "", text);
        return replyText.c_str();
    }
    lastError = "no record has the replay \"" + name + "\"";
    return nullptr;
}

// A key of the on-screen controls going down (1) or up (0), by its
// virtual-key code: the same as the keyboard's key.
EMSCRIPTEN_KEEPALIVE void hb_key(int vk, int down) {
    if (vk <= 0 || vk > 255) return;
    if (down != 0) pressKey(static_cast<uint16_t>(vk));
    else releaseKey(static_cast<uint16_t>(vk));
}

// A click or a tap on the picture: on the title and on "FIM DO JOGO" it
// presses Z, as the on-screen Z does, and holds it until a tick has seen
// it. Elsewhere (in play, paused, a replay watched) it does nothing.
// Returns 1 when it pressed Z.
EMSCRIPTEN_KEEPALIVE int hb_tap() {
    if (game == nullptr || !game->running || !game->assembly->view().active() || game->tapHeld || !game->waitsForZ()) return 0;
    game->tapHeld = true;
    game->tapTick = game->assembly->view().ticks();
    pressKey(kKeyZ);
    return 1;
}

// The trace line of the last tick that ran (the same JSON as a desktop
// --trace line), or "" before the first tick.
EMSCRIPTEN_KEEPALIVE const char* hb_trace_line() {
    replyText.clear();
    if (game != nullptr && game->assembly) game->assembly->view().traceLine(replyText);
    return replyText.c_str();
}

// The run as the page's tests see it: {"tick","interval","shown","skipped",
// "held","running","active","enabled","cheat","watching","rate",
// "playbackHeld"};
// "shown" and "skipped" count the frames put on the canvas and those left
// out as already shown, "held" the input states the player's devices hold
// now (bit 4 is Z); "watching" a shared run plays, at "rate" times its
// pace, "playbackHeld" when it is paused (P).
EMSCRIPTEN_KEEPALIVE const char* hb_status() {
    const hb::run::View* r = game != nullptr && game->assembly ? &game->assembly->view() : nullptr;
    replyText = "{";
    appendField(replyText, "tick", r != nullptr ? r->ticks() : 0, true);
    appendField(replyText, "interval", r != nullptr ? r->intervals() : 0);
    appendField(replyText, "shown", CanvasPresenter::framesShown());
    appendField(replyText, "skipped", CanvasPresenter::framesSkipped());
    appendField(replyText, "held", game != nullptr ? game->input.snapshot().bits : 0);
    appendFlag(replyText, "running", game != nullptr && game->running);
    appendFlag(replyText, "active", r != nullptr && game->running && r->active());
    appendFlag(replyText, "enabled", r != nullptr && !r->paused());
    appendFlag(replyText, "cheat", cheatPresent);
    appendFlag(replyText, "watching", game != nullptr && game->running && game->watched);
    appendField(replyText, "rate", r != nullptr ? static_cast<uint64_t>(r->playbackRate()) : 1);
    appendFlag(replyText, "playbackHeld", r != nullptr && r->playbackHeld());
    replyText += '}';
    return replyText.c_str();
}

// Runs a whole replay headless, back to back, and returns its trace file's
// text; null on failure, with the reason in hb_last_error. With `show` the
// run's last frame goes onto the canvas, where it stays until the live
// game draws a new frame (pause it first, or its next frame covers it).
EMSCRIPTEN_KEEPALIVE const char* hb_run_replay(const char* text, int show) {
    lastError.clear();
    CanvasPresenter presenter;
    if (!hb::web::runReplayTrace(text != nullptr ? text : "", cheatPresent, show != 0 ? &presenter : nullptr, replyText,
                                 lastError))
        return nullptr;
    if (show != 0 && game != nullptr) game->replayShown = true;
    return replyText.c_str();
}

EMSCRIPTEN_KEEPALIVE const char* hb_last_error() { return lastError.c_str(); }

// The records, best first, as JSON: [{"score","phase","when","assisted",
// "cheat","replay"}], "replay" the name of its replay's file (for
// hb_record_replay and the download); "[]" when there are none or the
// storage cannot be read (the reason in hb_last_error).
EMSCRIPTEN_KEEPALIVE const char* hb_records_json() {
    std::vector<hb::front::Record> table;
    loadRecords(table);
    replyText = hb::front::recordsJson(table);
    return replyText.c_str();
}

// The table's text, records.txt, as the desktop keeps it (its --verify
// --records DIR checks a folder holding it and the replays).
EMSCRIPTEN_KEEPALIVE const char* hb_records_table() {
    std::vector<hb::front::Record> table;
    loadRecords(table);
    replyText = hb::front::formatTable(table);
    return replyText.c_str();
}

// The replay of the record whose replay file is `file`; null when no
// record has it or it cannot be read, with the reason in hb_last_error.
EMSCRIPTEN_KEEPALIVE const char* hb_record_replay(const char* file) {
    std::vector<hb::front::Record> table;
    if (!loadRecords(table)) return nullptr;
    const std::string name = file != nullptr ? file : "";
    for (const hb::front::Record& r : table) {
        if (r.replay != name) continue;
        if (!hb::front::RecordStore(recordsStorage()).readReplay(r, replyText, lastError)) return nullptr;
        return replyText.c_str();
    }
    lastError = "no record has the replay \"" + name + "\"";
    return nullptr;
}

// Hands over a record an older page kept: its score, phase, cheat mark,
// time ("YYYY-MM-DD HH:MM:SS"), replay file name and replay. Handing the
// same record over again is harmless. Its place in the table from 1, 0
// when it is not among the ten best; -1 when it is not a record (it never
// will be: the reason in hb_last_error); -2 when it could not be kept now
// (the storage refused it: it may be handed over again later).
EMSCRIPTEN_KEEPALIVE int hb_import_record(double score, double phase, int cheat, const char* when, const char* file,
                                          const char* replay) {
    lastError.clear();
    const auto whole = [](double v, double most) { return std::isfinite(v) && v >= 0.0 && v <= most && v == std::floor(v); };
    hb::front::Record r;
    if (!whole(score, std::numeric_limits<uint32_t>::max()) || !whole(phase, 255.0)) {
        lastError = "a record's score or phase is not a whole number in range";
        return -1;
    }
    r.score = static_cast<uint32_t>(score);
    r.phase = static_cast<unsigned>(phase);
    r.cheat = cheat != 0;
    r.when = when != nullptr ? when : "";
    r.replay = file != nullptr ? file : "";
    if (!hb::front::validRecordTime(r.when) || replay == nullptr || replay[0] == '\0') {
        lastError = "a record of " + std::to_string(r.score) + " points has no time \"YYYY-MM-DD HH:MM:SS\" or no replay";
        return -1;
    }
    size_t place = 0;
    std::string notice;
    const bool kept = hb::front::RecordStore(recordsStorage()).importRecord(r, replay, place, notice, lastError);
    if (!notice.empty()) hb::run::tell(notice);
    if (!kept) return -2;
    if (place > 0) {
        if (game != nullptr && game->assembly) game->players().recordsChanged();
        hb_js_records_changed();
    }
    return static_cast<int>(place);
}

// The day's challenge seed of a UTC date (online/DailySeed.h): the one
// function the page, the window and the server share; 0 for a date that
// is not one (the page asks with the date it reads from its own clock).
EMSCRIPTEN_KEEPALIVE uint32_t hb_daily_seed(int year, int month, int day) {
    const std::optional<hb::online::Day> d = hb::online::parseDay(hb::online::dayText(hb::online::Day{year, month, day}));
    return d ? hb::online::dailySeed(*d) : 0;
}

// Whether the sound is muted: the running game's choice, or between games
// the one kept in the settings.
EMSCRIPTEN_KEEPALIVE int hb_muted() {
    if (game != nullptr && game->running) return game->players().muted() ? 1 : 0;
    return hb::front::loadSettings(settingsStorage()).muted ? 1 : 0;
}

// The page's mute button: the same as the M key (with its sign over the
// picture) while a game runs; between games the kept choice is turned
// over, for the next game. The new state.
EMSCRIPTEN_KEEPALIVE int hb_toggle_mute() {
    if (game != nullptr && game->running) {
        game->control().press(hb::run::Action::Mute);
        return game->players().muted() ? 1 : 0;
    }
    hb::front::Settings settings = hb::front::loadSettings(settingsStorage());
    settings.muted = !settings.muted;
    std::string error;
    if (!hb::front::saveSettings(settingsStorage(), settings, error)) {
        hb::run::tell(error);
        return hb_muted();
    }
    hb_js_mute_changed(settings.muted ? 1 : 0);
    return settings.muted ? 1 : 0;
}

}  // extern "C"

// The page starts the game with hb_begin once it has its answer about
// Cheat.dat; the module itself does nothing at its start. The page has no
// file system: its replays keep their traces in memory, and the players'
// files are in the browser's storage.
int main() { return 0; }
