// The page's keys, natively: the browser's key events named as SDL names
// keys (whatever the layout, the NumLock state, the Shift key), the names
// the page knows (all of them names SDL knows too, so that a controls text
// means the same in the window and on the page), the action a key event
// does under the default keys and under a controls text the page keeps in
// its store, and what the held keys show.
#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include "front/Controls.h"
#include "front/MemoryStorage.h"
#include "hosts/sdl/SdlInput.h"
#include "hosts/web/WebKeys.h"

namespace {

using hb::front::Action;
using hb::web::KeyMap;

struct Event {
    const char* key;
    const char* code;
};

TEST(WebKeyNames, KeyEventsAreNamedAsSdlNamesTheKeys) {
    struct Case {
        Event event;
        const char* sdl;
    };
    const Case cases[] = {
        {{"ArrowUp", "ArrowUp"}, "Up"},
        {{"ArrowLeft", "ArrowLeft"}, "Left"},
        {{"w", "KeyW"}, "W"},
        {{"W", "KeyW"}, "W"},  // with Shift or Caps Lock
        // Letters follow the layout: on AZERTY the key in Q's place is A.
        {{"a", "KeyQ"}, "A"},
        // A layout without Latin letters: the key's place.
        {{"ц", "KeyW"}, "W"},
        {{"7", "Digit7"}, "7"},
        {{"&", "Digit1"}, "1"},  // AZERTY's digits are shifted
        // The keypad is its own keys, whatever NumLock makes them say.
        {{"8", "Numpad8"}, "Keypad 8"},
        {{"ArrowUp", "Numpad8"}, "Keypad 8"},
        {{"Enter", "NumpadEnter"}, "Keypad Enter"},
        {{"+", "NumpadAdd"}, "Keypad +"},
        {{"Enter", "Enter"}, "Return"},
        {{" ", "Space"}, "Space"},
        {{"Escape", "Escape"}, "Escape"},
        {{"F1", "F1"}, "F1"},
        {{"F13", "F13"}, "F13"},
        {{"Shift", "ShiftLeft"}, "Left Shift"},
        {{"Control", "ControlRight"}, "Right Ctrl"},
        {{"Meta", "OSLeft"}, "Left GUI"},
        {{",", "Comma"}, ","},
        {{"<", "Comma"}, ","},  // shifted
        {{"-", "Minus"}, "-"},
        // Without a code (some on-screen keyboards), the key alone.
        {{"Esc", ""}, "Escape"},
        {{"Up", ""}, "Up"},
        {{"k", ""}, "K"},
        {{"F2", ""}, "F2"},
        // Keys the page has no name for.
        {{"AudioVolumeUp", "AudioVolumeUp"}, ""},
        {{"Unidentified", ""}, ""},
        {{"", ""}, ""},
        {{"Dead", "NumpadComma"}, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(hb::web::sdlKeyNameFor(c.event.key, c.event.code), c.sdl) << '"' << c.event.key << "\" " << c.event.code;
}

// Every key the page can name is a name the page takes in a controls text
// and one SDL knows: a text written for the window works on the page.
TEST(WebKeyNames, EveryNameThePageGivesIsOneItAndSdlKnow) {
    std::vector<std::string> codes = {"ArrowUp",      "ArrowDown",    "ArrowLeft",   "ArrowRight",    "Space",
                                      "Enter",        "Escape",       "Tab",         "Backspace",     "ShiftLeft",
                                      "ShiftRight",   "ControlLeft",  "ControlRight", "AltLeft",      "AltRight",
                                      "MetaLeft",     "MetaRight",    "OSLeft",      "OSRight",       "CapsLock",
                                      "PageUp",       "PageDown",     "Home",        "End",           "Insert",
                                      "Delete",       "Pause",        "ScrollLock",  "NumLock",       "PrintScreen",
                                      "ContextMenu",  "NumpadEnter",  "NumpadAdd",   "NumpadSubtract", "NumpadMultiply",
                                      "NumpadDivide", "NumpadDecimal", "NumpadEqual", "Comma",        "Period",
                                      "Slash",        "Semicolon",    "Quote",       "BracketLeft",   "BracketRight",
                                      "Backslash",    "Minus",        "Equal",       "Backquote"};
    for (char c = 'A'; c <= 'Z'; ++c) codes.push_back(std::string("Key") + c);
    for (char c = '0'; c <= '9'; ++c) codes.push_back(std::string("Digit") + c), codes.push_back(std::string("Numpad") + c);
    for (int n = 1; n <= 24; ++n) codes.push_back("F" + std::to_string(n));
    for (const std::string& code : codes) {
        const std::string name = hb::web::sdlKeyNameFor("", code);
        ASSERT_FALSE(name.empty()) << code;
        EXPECT_TRUE(hb::web::knowsKeyName(name)) << code << " is " << name;
        EXPECT_TRUE(hb::sdl::knowsKeyName(name)) << code << " is " << name;
    }
    for (const char* unknown : {"Foo", "F0", "F25", "F02", "Keypad", "Keypad 10", "Up Arrow", "Enter", "#", ""})
        EXPECT_FALSE(hb::web::knowsKeyName(unknown)) << '"' << unknown << '"';
    for (const char* known : {"up", "LEFT SHIFT", "keypad 8", "f12", "z", ",", "Return"})
        EXPECT_TRUE(hb::web::knowsKeyName(known)) << known;
}

struct Press {
    Event event;
    std::optional<Action> action;
};

void expectActions(const KeyMap& map, const std::vector<Press>& presses, const char* what) {
    for (const Press& p : presses) {
        EXPECT_EQ(map.actionFor(p.event.key, p.event.code), p.action) << what << ": " << p.event.key << " " << p.event.code;
        EXPECT_EQ(map.keeps(p.event.key, p.event.code), p.action.has_value()) << what << ": " << p.event.key;
    }
}

TEST(WebKeyMap, TheDefaultKeysDoTheirActionsAndTheOthersNothing) {
    expectActions(KeyMap(),
                  {
                      {{"ArrowUp", "ArrowUp"}, Action::Up},
                      {{"k", "KeyK"}, Action::Up},
                      {{"8", "Numpad8"}, Action::Up},
                      {{"ArrowDown", "Numpad2"}, Action::Down},
                      {{"h", "KeyH"}, Action::Left},
                      {{"L", "KeyL"}, Action::Right},
                      {{"z", "KeyZ"}, Action::Start},
                      {{"w", "KeyZ"}, std::nullopt},  // AZERTY's W is in Z's place
                      {{"p", "KeyP"}, Action::Pause},
                      {{"Escape", "Escape"}, Action::Quit},
                      {{"F1", "F1"}, Action::Cheat},
                      {{"m", "KeyM"}, Action::Mute},
                      {{"F2", "F2"}, Action::Help},
                      {{"a", "KeyA"}, std::nullopt},
                      {{" ", "Space"}, std::nullopt},
                      {{"F5", "F5"}, std::nullopt},
                      {{"AudioVolumeUp", "AudioVolumeUp"}, std::nullopt},
                  },
                  "defaults");
}

// The page keeps the player's controls text in its store: read from there,
// its keys are the page's, and the keys it took away do nothing.
TEST(WebKeyMap, TheControlsTheStoreKeepsAreThePagesKeys) {
    hb::front::MemoryStorage store("settings");
    std::string error;
    ASSERT_TRUE(hb::front::saveControls(store, "# mine\nup = W, Up\npause = Space\nhelp = KP_Enter\n", error)) << error;
    EXPECT_EQ(store.files().count(hb::front::kControlsFile), 1u);
    const hb::front::ControlsFile file = hb::front::readControls(store, hb::web::knowsKeyName);
    EXPECT_EQ(file.messages, std::vector<std::string>{});
    expectActions(KeyMap(file.controls),
                  {
                      {{"w", "KeyW"}, Action::Up},
                      {{"ArrowUp", "ArrowUp"}, Action::Up},
                      {{"k", "KeyK"}, std::nullopt},
                      {{"8", "Numpad8"}, std::nullopt},
                      {{" ", "Space"}, Action::Pause},
                      {{"p", "KeyP"}, std::nullopt},
                      {{"Enter", "NumpadEnter"}, Action::Help},
                      {{"Enter", "Enter"}, std::nullopt},
                      {{"F2", "F2"}, std::nullopt},
                      {{"j", "KeyJ"}, Action::Down},
                  },
                  "stored");

    // A bad line is said with the store's name for the file, and its action
    // keeps its keys; a name only SDL's other hosts know is no key here.
    ASSERT_TRUE(hb::front::saveControls(store, "up = W\nquit = Enter\n", error)) << error;
    const hb::front::ControlsFile bad = hb::front::readControls(store, hb::web::knowsKeyName);
    EXPECT_EQ(bad.messages, std::vector<std::string>{"settings/controls.conf:2: unknown key \"Enter\"; quit keeps its default keys"});
    expectActions(KeyMap(bad.controls), {{{"w", "KeyW"}, Action::Up}, {{"Escape", "Escape"}, Action::Quit}}, "bad line");

    // An empty text is the default keys again.
    ASSERT_TRUE(hb::front::saveControls(store, "", error)) << error;
    EXPECT_EQ(store.files().count(hb::front::kControlsFile), 0u);
    const hb::front::ControlsFile none = hb::front::readControls(store, hb::web::knowsKeyName);
    EXPECT_EQ(none.messages, std::vector<std::string>{});
    EXPECT_EQ(none.controls, hb::front::Controls::defaults());
}

TEST(WebKeyMap, AStoreThatCannotBeReadOrKeepGivesTheDefaultsAndSaysSo) {
    hb::front::MemoryStorage store("settings");
    store.files()[hb::front::kControlsFile] = std::string(64 * 1024 + 1, '#');
    const hb::front::ControlsFile huge = hb::front::readControls(store, hb::web::knowsKeyName);
    EXPECT_EQ(huge.messages, std::vector<std::string>{"settings/controls.conf: is larger than 64 KiB, which no controls file "
                                                      "needs; the default keys are used"});
    EXPECT_EQ(huge.controls, hb::front::Controls::defaults());

    store.files().clear();
    store.refuseWrites("the browser's storage for the page is full", hb::front::StoreFailure::Full);
    std::string error;
    EXPECT_FALSE(hb::front::saveControls(store, "up = W\n", error));
    EXPECT_NE(error.find("the browser's storage for the page is full"), std::string::npos) << error;
    EXPECT_EQ(store.files().count(hb::front::kControlsFile), 0u);
}

// The on-screen controls stand for their actions, whatever keys do them.
TEST(WebKeyMap, TheOnScreenControlsAreTheirActions) {
    struct Case {
        int vk;
        std::optional<Action> action;
    };
    const Case cases[] = {{38, Action::Up},  {40, Action::Down},     {37, Action::Left}, {39, Action::Right},
                          {90, Action::Start}, {80, Action::Pause}, {75, std::nullopt}, {0, std::nullopt},
                          {27, std::nullopt}};
    for (const Case& c : cases) EXPECT_EQ(hb::web::controlAction(c.vk), c.action) << c.vk;
}

// Two keys of one action: letting one go leaves the action held while the
// other is down. What holds no state (Pause) is not held at all.
TEST(WebHeldKeys, AnActionIsHeldWhileAnyOfItsKeysIsDown) {
    using namespace hb::components;
    const auto only = [](std::initializer_list<TDXInputState> list) {
        TDXInputStates s;
        for (const TDXInputState st : list) s.add(st);
        return s.bits;
    };
    hb::web::HeldKeys held;
    struct Step {
        const char* what;
        std::function<void()> change;
        uint32_t states;
    };
    const Step steps[] = {
        {"W down", [&] { held.down("KeyW", Action::Up); }, only({isUp})},
        {"W again (a repeat)", [&] { held.down("KeyW", Action::Up); }, only({isUp})},
        {"the arrow too", [&] { held.down("ArrowUp", Action::Up); }, only({isUp})},
        {"W up", [&] { held.up("KeyW"); }, only({isUp})},
        {"Z down", [&] { held.down("KeyZ", Action::Start); }, only({isUp, isButton1})},
        {"P down", [&] { held.down("KeyP", Action::Pause); }, only({isUp, isButton1})},
        {"the arrow up", [&] { held.up("ArrowUp"); }, only({isButton1})},
        {"a key never down goes up", [&] { held.up("KeyQ"); }, only({isButton1})},
        {"an on-screen control", [&] { held.down("control 37", Action::Left); }, only({isButton1, isLeft})},
        {"all let go", [&] { held.clear(); }, 0},
    };
    for (const Step& s : steps) {
        s.change();
        EXPECT_EQ(held.states().bits, s.states) << s.what;
    }
}

}  // namespace
