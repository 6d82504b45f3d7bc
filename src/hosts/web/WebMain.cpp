// The web page's entry: the game on the page's canvas, the runner driven
// by the browser's animation frames, its keys from the page's key events,
// its sounds through WebAudio, and the page's hooks for tests (the current
// tick's trace line, the run's status, and whole replays run headless).
#include <emscripten.h>
#include <emscripten/html5.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>

#include "hosts/web/WebDevices.h"
#include "hosts/web/WebKeys.h"
#include "hosts/web/WebReplay.h"
#include "run/Runner.h"
#include "run/Session.h"
#include "run/Trace.h"

// clang-format off
// Set by the page before the game starts: whether the server has a file
// "Cheat.dat" beside the page.
EM_JS(int, hb_js_cheat_present, (), { return Module['cheatPresent'] ? 1 : 0; });
EM_JS(int, hb_js_has_page, (), { return (typeof window !== 'undefined' && typeof document !== 'undefined') ? 1 : 0; });
EM_JS(int, hb_js_page_focused, (), { return document.hasFocus() ? 1 : 0; });
EM_JS(int, hb_js_page_visible, (), { return document.hidden ? 0 : 1; });
EM_JS(void, hb_js_show_error, (const char* text), {
    const message = UTF8ToString(text);
    if (Module['onGameError']) Module['onGameError'](message);
    else console.error('highway-borvale: ' + message);
});
EM_JS(void, hb_js_game_ended, (), {
    if (Module.hbAudio && Module.hbAudio.context) Module.hbAudio.context.close();
    if (Module['onGameEnd']) Module['onGameEnd']();
});
// clang-format on

namespace {

using hb::web::CanvasPresenter;
using hb::web::KeyboardInput;
using hb::web::WebAudioDevice;

// A browser's frame rate is the display's: a few late intervals may catch
// up in one frame, so that the game keeps its own pace at 60, 75 or 144 Hz.
constexpr int kMaxLateIntervals = 4;

struct LiveGame {
    hb::Session session;
    CanvasPresenter presenter;
    KeyboardInput input;
    WebAudioDevice audio;
    std::unique_ptr<hb::run::Runner> runner;
    bool running = false;
    bool focused = true;
    bool visible = true;
};

LiveGame* game = nullptr;
bool cheatPresent = false;
std::string replyText;
std::string lastError;

void stopGame() {
    if (game == nullptr || !game->running) return;
    game->running = false;
    hb_js_game_ended();
}

void updateActive() {
    if (game == nullptr || !game->runner) return;
    const bool active = game->running && game->focused && game->visible;
    if (!active) game->input.releaseAll();
    game->runner->setFocus(active);
}

// The animation frame's time in whole microseconds.
uint64_t micros(double ms) { return ms > 0.0 && std::isfinite(ms) && ms < 1e15 ? static_cast<uint64_t>(ms * 1000.0) : 0; }

EM_BOOL onAnimationFrame(double now, void*) {
    if (game == nullptr || !game->running) return EM_FALSE;
    game->runner->advance(micros(now));
    if (const hb::components::TDirectDrawSurface* frame = game->runner->takeFrame()) game->presenter.present(*frame);
    if (game->runner->ended()) stopGame();
    return game->running ? EM_TRUE : EM_FALSE;
}

bool hasModifier(const EmscriptenKeyboardEvent* e) { return e->ctrlKey || e->altKey || e->metaKey; }

EM_BOOL onKeyDown(int, const EmscriptenKeyboardEvent* e, void*) {
    // Browser shortcuts (Ctrl+P, Alt+Left, ...) stay the browser's.
    if (game == nullptr || !game->running || hasModifier(e)) return EM_FALSE;
    const uint16_t vk = hb::web::virtualKeyFor(e->key, e->code);
    if (vk == 0) return EM_FALSE;
    game->input.keyDown(vk);
    // Every key-down goes to the form, auto-repeats included, as on the desktop.
    game->runner->keyDown(vk);
    if (game->runner->ended()) stopGame();
    return hb::web::isGameKey(vk) ? EM_TRUE : EM_FALSE;
}

EM_BOOL onKeyUp(int, const EmscriptenKeyboardEvent* e, void*) {
    if (game == nullptr) return EM_FALSE;
    const uint16_t vk = hb::web::virtualKeyFor(e->key, e->code);
    if (vk == 0) return EM_FALSE;
    game->input.keyUp(vk);
    return hb::web::isGameKey(vk) && !hasModifier(e) ? EM_TRUE : EM_FALSE;
}

EM_BOOL onFocus(int type, const EmscriptenFocusEvent*, void*) {
    if (game != nullptr) game->focused = type == EMSCRIPTEN_EVENT_FOCUS;
    updateActive();
    return EM_FALSE;
}

EM_BOOL onVisibility(int, const EmscriptenVisibilityChangeEvent* e, void*) {
    if (game != nullptr) game->visible = !e->hidden;
    updateActive();
    return EM_FALSE;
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

}  // namespace

extern "C" {

// The trace line of the last tick that ran (the same JSON as a desktop
// --trace line), or "" before the first tick.
EMSCRIPTEN_KEEPALIVE const char* hb_trace_line() {
    replyText.clear();
    if (game != nullptr && game->runner && game->runner->ticks() > 0) {
        const hb::run::Runner& r = *game->runner;
        hb::trace::formatTick(replyText, r.ticks(), r.intervals(), r.form().g, r.log());
    }
    return replyText.c_str();
}

// The run as the page's tests see it: {"running","active","enabled","tick","interval","cheat"}.
EMSCRIPTEN_KEEPALIVE const char* hb_status() {
    const hb::run::Runner* r = game != nullptr ? game->runner.get() : nullptr;
    replyText = "{";
    appendField(replyText, "tick", r != nullptr ? r->ticks() : 0, true);
    appendField(replyText, "interval", r != nullptr ? r->intervals() : 0);
    appendFlag(replyText, "running", game != nullptr && game->running);
    appendFlag(replyText, "active", r != nullptr && game->running && r->active());
    appendFlag(replyText, "enabled", r != nullptr && r->form().DXTimer1.Enabled);
    appendFlag(replyText, "cheat", cheatPresent);
    replyText += '}';
    return replyText.c_str();
}

// Runs a whole replay headless, back to back, and returns its trace file's
// text; null on failure, with the reason in hb_last_error. With `show` the
// run's last frame goes onto the canvas (pause the live game first, or its
// next frame covers it).
EMSCRIPTEN_KEEPALIVE const char* hb_run_replay(const char* text, int show) {
    lastError.clear();
    CanvasPresenter presenter;
    if (!hb::web::runReplayTrace(text != nullptr ? text : "", cheatPresent, show != 0 ? &presenter : nullptr, replyText,
                                 lastError))
        return nullptr;
    return replyText.c_str();
}

EMSCRIPTEN_KEEPALIVE const char* hb_last_error() { return lastError.c_str(); }

}  // extern "C"

int main() {
    cheatPresent = hb_js_cheat_present() != 0;
    // Under node there is no page: only the replay hook is of use.
    if (hb_js_has_page() == 0) return 0;

    game = new LiveGame;
    std::string error;
    if (!game->session.prepare(hb::Options{}, error)) {
        hb_js_show_error(error.c_str());
        return 1;
    }
    hb::run::HostParts host;
    host.audio = &game->audio;
    host.showError = [](const char* text) { hb_js_show_error(text); };
    host.pacing.maxLate = kMaxLateIntervals;
    host.live = &game->input;
    // The one file the game looks for: the page asked the server for it
    // before the game started.
    host.fileSearch = [](const char* name) { return cheatPresent && std::strcmp(name, "Cheat.dat") == 0; };
    // Every tick is kept, so that the page can give the current tick's
    // trace line at any time.
    host.logTicks = true;
    game->runner = std::make_unique<hb::run::Runner>(game->session, std::move(host));
    game->running = true;
    game->focused = hb_js_page_focused() != 0;
    game->visible = hb_js_page_visible() != 0;
    game->runner->start(game->focused && game->visible);

    emscripten_set_keydown_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, EM_FALSE, onKeyDown);
    emscripten_set_keyup_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, EM_FALSE, onKeyUp);
    emscripten_set_focus_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, EM_FALSE, onFocus);
    emscripten_set_blur_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, EM_FALSE, onFocus);
    emscripten_set_visibilitychange_callback(nullptr, EM_FALSE, onVisibility);
    emscripten_request_animation_frame_loop(onAnimationFrame, nullptr);
    return 0;
}
