#include "hosts/web/WebControls.h"

#include <emscripten.h>

#include <memory>
#include <string>

#include "front/Controls.h"
#include "hosts/web/WebStorage.h"
#include "run/Message.h"

namespace hb::web {

namespace {

WebStorage& settingsStore() {
    static WebStorage store("settings");
    return store;
}

std::unique_ptr<KeyMap>& current() {
    static std::unique_ptr<KeyMap> map;
    return map;
}

// The controls as the store has them now, their messages told.
void reload() {
    front::ControlsFile file = front::readControls(settingsStore(), knowsKeyName);
    for (const std::string& m : file.messages) run::tell(m);
    current() = std::make_unique<KeyMap>(std::move(file.controls));
}

std::string reply;

}  // namespace

const KeyMap& playerKeys() {
    if (!current()) reload();
    return *current();
}

}  // namespace hb::web

extern "C" {

// The page's player binds keys of their own: `text` in the controls file's
// form ("up = W, Up"; an empty text for the default keys) is kept with the
// page's settings and played with at once (a key held now does what it
// did until it is let go). Returns what is wrong with it, one message a line as the
// console has them ("" when nothing is), including its not being kept
// when the browser's storage refuses it (it is played with all the same,
// until the page is loaded again).
EMSCRIPTEN_KEEPALIVE const char* hb_set_controls(const char* text) {
    const std::string_view given = text != nullptr ? text : "";
    std::string error;
    const bool kept = hb::front::saveControls(hb::web::settingsStore(), given, error);
    hb::front::ControlsFile file = hb::web::parseControls(given, hb::web::settingsStore().path(hb::front::kControlsFile));
    std::string& reply = hb::web::reply;
    reply.clear();
    if (!kept) {
        hb::run::tell(error);
        reply += error + "\n";
    }
    for (const std::string& m : file.messages) {
        hb::run::tell(m);
        reply += m + "\n";
    }
    hb::web::current() = std::make_unique<hb::web::KeyMap>(std::move(file.controls));
    return reply.c_str();
}

}  // extern "C"
