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
std::vector<std::string> reload() {
    front::ControlsFile file = front::readControls(settingsStore(), knowsKeyName);
    for (const std::string& m : file.messages) run::tell(m);
    current() = std::make_unique<KeyMap>(std::move(file.controls));
    return file.messages;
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
    std::string error;
    const bool kept = hb::front::saveControls(hb::web::settingsStore(), text != nullptr ? text : "", error);
    std::vector<std::string> messages;
    if (kept) {
        messages = hb::web::reload();
    } else {
        hb::run::tell(error);
        messages.push_back(error);
        hb::front::ControlsFile file =
            hb::web::parseControls(text != nullptr ? text : "", hb::web::settingsStore().path(hb::front::kControlsFile));
        for (const std::string& m : file.messages) hb::run::tell(m);
        messages.insert(messages.end(), file.messages.begin(), file.messages.end());
        hb::web::current() = std::make_unique<hb::web::KeyMap>(std::move(file.controls));
    }
    hb::web::reply.clear();
    for (const std::string& m : messages) hb::web::reply += m + "\n";
    return hb::web::reply.c_str();
}

}  // extern "C"
