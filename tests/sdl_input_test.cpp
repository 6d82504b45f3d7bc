// The windowed game's input: the key codes handed to the form, the keys
// bound to the game's states (today's, or a controls file's), what a
// key-down means, and the first joystick (a virtual one, so no
// hardware and no display are needed) with its dead zone and hot-plugging,
// read as a game controller when SDL has a mapping for it and as a plain
// joystick when not, with its Start and Back buttons.
#include <SDL.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "SdlVirtualPad.h"
#include "TestSupport.h"
#include "hosts/sdl/SdlInput.h"

namespace {

using hb::components::TDXInputState;
using hb::components::TDXInputStates;
using hb::test::states;
using namespace hb::components;

// Turns a set of states into text so that a failed check prints names, for example
// "Up+Left+Button1". Only the first seven enumerators are looked at, so two sets that differ in a
// later state give the same text.
std::string describe(TDXInputStates s) {
    static const char* kNames[] = {"Up", "Down", "Left", "Right", "Button1", "Button2", "Button9"};
    // The index is the enumerator's number, so these names must stay in the order of
    // TDXInputState. A new state needs its name here and a higher loop limit.
    std::string out;
    for (int i = 0; i < 7; ++i)
        if (s.contains(static_cast<TDXInputState>(i))) out += std::string(out.empty() ? "" : "+") + kNames[i];
    // An empty set gets a word of its own, otherwise a failure message would show an empty string.
    return out.empty() ? "none" : out;
}

// --- Keyboard bindings ---------------------------------------------------------

TEST(SdlKeyboard, EveryBoundLabelIsAKeySdlKnows) {
    for (const hb::sdl::KeyBinding& b : hb::sdl::keyBindings()) {
        // A slot of labels may be null, and the loop steps over it instead of looking it up.
        for (const char* label : b.labels) {
            if (label == nullptr) continue;
            // Zero is SDL_SCANCODE_UNKNOWN, the answer for a name SDL does not have, so a misspelt
            // label in the table fails here by name.
            EXPECT_NE(hb::sdl::scancodeForLabel(label), 0) << label;
        }
    }
}

TEST(SdlKeyboard, EachKeySetsItsState) {
    // No controls are passed in, so this input reads the built-in bindings; the remapped case
    // further down builds its input from a file's text instead.
    hb::sdl::SdlInput input;
    struct Case {
        std::vector<const char*> down;
        TDXInputStates expected;
    };
    const Case cases[] = {
        {{}, {}},
        {{"K"}, states({isUp})},
        {{"Up"}, states({isUp})},
        {{"Keypad 8"}, states({isUp})},
        {{"J"}, states({isDown})},
        {{"Down"}, states({isDown})},
        {{"Keypad 2"}, states({isDown})},
        {{"H"}, states({isLeft})},
        {{"Left"}, states({isLeft})},
        {{"Keypad 4"}, states({isLeft})},
        {{"L"}, states({isRight})},
        {{"Right"}, states({isRight})},
        {{"Keypad 6"}, states({isRight})},
        {{"Z"}, states({isButton1})},
        {{"X"}, states({isButton2})},
        {{"Return"}, states({isButton2})},
        {{"F2"}, states({isButton9})},
        {{"Up", "Keypad 4", "Z"}, states({isUp, isLeft, isButton1})},
        {{"K", "Up"}, states({isUp})},
        // Keys bound to nothing.
        {{"A", "Keypad 5", "Space", "P", "Escape"}, {}},
    };
    // The array has the shape SDL_GetKeyboardState returns: one byte for each scan code, nonzero
    // while the key is down, 512 entries in SDL 2. Each case starts from a zeroed array, so no key
    // carries over to the next one.
    for (const Case& c : cases) {
        std::array<uint8_t, 512> keys{};
        std::string names;
        for (const char* k : c.down) {
            // The labels must be names SDL knows. An unknown one gives scan code 0 and would mark
            // slot 0 instead of a key, and a case that expects no state would then pass without
            // testing anything.
            keys[static_cast<size_t>(hb::sdl::scancodeForLabel(k))] = 1;
            names += std::string(k) + " ";
        }
        // The sets are compared as text, so a failure reads "Up" against "none" and the keys held
        // are added to it.
        EXPECT_EQ(describe(input.statesFromKeys(keys.data(), static_cast<int>(keys.size()))), describe(c.expected)) << names;
    }
}

// The array's length is a bound that statesFromKeys must respect: a bound key whose scan code is
// at or past it counts as up. SDL's first letter key, A, has scan code 4, so an array of four
// entries holds no key of the table.
TEST(SdlKeyboard, AShortKeyArraySetsNothingBeyondItsEnd) {
    hb::sdl::SdlInput input;
    std::array<uint8_t, 512> keys{};
    keys.fill(1);
    // Only the keys the array reaches count (F2's scan code lies past 4).
    EXPECT_EQ(input.statesFromKeys(keys.data(), 4), TDXInputStates{});
    // With every slot set, both directions of each axis are reported. Opposite directions do not
    // cancel each other here; the set is simply the union of what the held keys give.
    EXPECT_EQ(input.statesFromKeys(keys.data(), static_cast<int>(keys.size())),
              states({isUp, isDown, isLeft, isRight, isButton1, isButton2, isButton9}));
}

// --- Controls: a controls file's keys, and key-downs -------------------------------

using hb::front::Action;

// The controls a file of that text gives, with SDL's own key names.
hb::front::Controls controlsFrom(const char* text) {
    // The name check is passed in as a function, so the parser itself needs no SDL and the names
    // accepted here are the ones SDL really has.
    const hb::front::ControlsFile f = hb::front::parseControls(text, "controls.conf", hb::sdl::knowsKeyName);
    // This has to be an EXPECT, since an ASSERT returns without a value and works only in void
    // functions. Calling front() is fine on a good file because the streamed part is evaluated
    // only when the check fails, which means there is a message.
    EXPECT_TRUE(f.messages.empty()) << f.messages.front();
    return f.controls;
}

TEST(SdlControls, EveryDefaultKeyIsAKeySdlKnows) {
    const hb::front::Controls c = hb::front::Controls::defaults();
    // The defaults are stored in the spelling a controls file uses, so each name goes through
    // sdlKeyName before SDL is asked, just as a name read from a file must.
    for (const Action a : hb::front::allActions())
        for (const std::string& k : c.keys(a)) EXPECT_TRUE(hb::sdl::knowsKeyName(hb::front::sdlKeyName(k))) << k;
}

TEST(SdlControls, KeyNamesAreCheckedAgainstSdlsNames) {
    struct Case {
        const char* written;
        bool known;
    };
    // The accepted rows cover spellings that are not SDL's own: underscores for spaces, any letter
    // case, KP_ for the keypad and words for signs such as comma and hash. The refused rows
    // include near misses, a bare prefix like "KP_" and a function key number that does not exist.
    const Case cases[] = {
        {"KP_8", true},   {"keypad 8", true}, {"Left_Shift", true}, {"left ctrl", true}, {"SPACE", true}, {"return", true},
        {"comma", true},  {"Equals", true},   {"hash", true},       {"F12", true},       {"a", true},     {"Z", true},
        {"Foo", false},   {"Keypad", false},  {"F99", false},       {"Up Arrow", false}, {"KP_", false},
    };
    for (const Case& c : cases) EXPECT_EQ(hb::sdl::knowsKeyName(hb::front::sdlKeyName(c.written)), c.known) << c.written;
    // And through a file, where a bad name is reported.
    const hb::front::ControlsFile f = hb::front::parseControls("mute = F3, F99\n", "controls.conf", hb::sdl::knowsKeyName);
    // One bad name drops the whole line: F3 is a good key, yet mute still keeps its defaults and
    // does not get F3 alone. The message carries the file name that was passed in and a line
    // number counted from 1.
    EXPECT_EQ(f.messages, std::vector<std::string>{"controls.conf:1: unknown key \"F99\"; mute keeps its default keys"});
}

// A line in the file replaces the action's whole key list and does not add to it. Z still starts
// the game only because the start line lists it again, while K and the Up arrow are lost to up
// because its line leaves them out.
TEST(SdlControls, RemappedKeysHoldTheStatesAndTheOldOnesNoLonger) {
    // Up moves to W and the keypad, Start to Space with Z kept.
    hb::sdl::SdlInput input(controlsFrom("up = W, KP_8\nstart = Space, Z\npause = K\n"));
    struct Case {
        std::vector<const char*> down;
        TDXInputStates expected;
    };
    const Case cases[] = {
        {{"W"}, states({isUp})},
        {{"Keypad 8"}, states({isUp})},
        {{"Space"}, states({isButton1})},
        {{"Z"}, states({isButton1})},
        // No longer listed: the arrow, and K (now pause, which holds nothing).
        {{"Up"}, {}},
        {{"K"}, {}},
        // The actions the file leaves alone keep their keys.
        {{"J"}, states({isDown})},
        {{"Left"}, states({isLeft})},
        {{"Keypad 6"}, states({isRight})},
        // The game's other states keep theirs.
        {{"Return"}, states({isButton2})},
        {{"W", "Space", "H"}, states({isUp, isLeft, isButton1})},
    };
    // Goes through statesFromKeys like the default table, so a remapped key must change the state
    // that is held and not just the action of a key-down.
    for (const Case& c : cases) {
        std::array<uint8_t, 512> keys{};
        std::string names;
        for (const char* k : c.down) {
            keys[static_cast<size_t>(hb::sdl::scancodeForLabel(k))] = 1;
            names += std::string(k) + " ";
        }
        EXPECT_EQ(describe(input.statesFromKeys(keys.data(), static_cast<int>(keys.size()))), describe(c.expected)) << names;
    }
}

struct KeyDownCase {
    const char* key;
    // Empty means that the key-down belongs to no action, which is a result to check and not a
    // missing expectation.
    std::optional<Action> action;
};

// Feeds each named key to actionFor as a key-down would arrive. It uses EXPECT, so one wrong key
// does not hide the others, and the label in what tells the default run from the remapped one.
void expectKeyDowns(const hb::sdl::SdlInput& input, const std::vector<KeyDownCase>& cases, const char* what) {
    for (const KeyDownCase& c : cases) {
        SDL_Keysym key{};
        // Both halves of the keysym are filled from the same name, since actionFor may go by
        // either: the keypad is told by its scan code. The names in the cases must therefore be
        // SDL's own, such as "Keypad Enter", and not a file's spelling.
        key.sym = SDL_GetKeyFromName(c.key);
        key.scancode = static_cast<SDL_Scancode>(hb::sdl::scancodeForLabel(c.key));
        EXPECT_EQ(input.actionFor(key), c.action) << what << ": " << c.key;
    }
}

TEST(SdlControls, AKeyDownWithTheDefaultKeysIsItsAction) {
    hb::sdl::SdlInput input;
    // Held states and key-down actions are two separate tables. Return holds Button2 but is no
    // action, and F2 holds Button9 and is also Help, so a change to one table does not follow from
    // the other.
    expectKeyDowns(input,
                   {
                       {"P", Action::Pause},
                       {"Escape", Action::Quit},
                       {"F1", Action::Cheat},
                       {"M", Action::Mute},
                       {"F2", Action::Help},
                       {"Up", Action::Up},
                       {"K", Action::Up},
                       {"Keypad 8", Action::Up},
                       {"Left", Action::Left},
                       {"Z", Action::Start},
                       {"A", std::nullopt},
                       {"Space", std::nullopt},
                       {"Return", std::nullopt},
                       {"Keypad 5", std::nullopt},
                       {"AudioMute", std::nullopt},
                   },
                   "defaults");
}

TEST(SdlControls, AKeyDownWithRemappedKeysFollowsTheFile) {
    hb::sdl::SdlInput input(controlsFrom("pause = Space\nquit = Q\nmute = F3\nup = W, P\nhelp = Keypad_Enter\n"));
    // P shows the order that matters: it leaves Pause because pause has a line of its own, and is
    // then free to be Up. F1 has no line in the file and stays Cheat. Help was written
    // Keypad_Enter and is found as SDL's "Keypad Enter".
    expectKeyDowns(input,
                   {
                       // The commands give the game's own keys from wherever they are now...
                       {"Space", Action::Pause},
                       {"Q", Action::Quit},
                       {"F1", Action::Cheat},
                       {"F3", Action::Mute},
                       {"Keypad Enter", Action::Help},
                       // ...and their old keys no longer do them.
                       {"Escape", std::nullopt},
                       {"P", Action::Up},
                       {"M", std::nullopt},
                       {"F2", std::nullopt},
                       {"W", Action::Up},
                       {"K", std::nullopt},
                       {"Up", std::nullopt},
                   },
                   "remapped");
}

TEST(SdlControls, AKeyDownEventsKeysymIsReadTheSameWay) {
    hb::sdl::SdlInput input(controlsFrom("pause = Space\n"));
    // The keysym is set from SDL's constants here, without the name lookups the other cases share,
    // so a mistake in those lookups cannot make both sides agree.
    SDL_Keysym key{};
    key.sym = SDLK_SPACE;
    key.scancode = SDL_SCANCODE_SPACE;
    EXPECT_EQ(input.actionFor(key), Action::Pause);
    // The keypad goes by the key, whatever NumLock makes it report.
    key.sym = SDLK_UP;
    // With NumLock off a platform may report the keypad's 8 as the Up arrow's symbol. The scan
    // code still names the physical key, which is what the default table lists as "Keypad 8".
    key.scancode = SDL_SCANCODE_KP_8;
    EXPECT_EQ(input.actionFor(key), Action::Up);
    // P, no longer Pause's, does nothing.
    key.sym = SDLK_p;
    key.scancode = SDL_SCANCODE_P;
    EXPECT_EQ(input.actionFor(key), std::nullopt);
}

// --- Joystick ------------------------------------------------------------------

class SdlJoystick : public ::testing::Test {
protected:
    // Starts SDL's joystick side for one test. Googletest calls TearDown even when this function
    // fails or skips, so started_ records whether there is anything to stop.
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(hb::sdl::startJoysticks(error)) << error;
        // Set before the skip below, so that a skipped test still stops the joysticks it started.
        // When the ASSERT above fails, the function returns first and the flag stays false.
        started_ = true;
        // The input reads the first joystick it finds. A real one would come ahead of the virtual
        // pads, and the states would then depend on what somebody is holding.
        if (hb::sdl::joystickCount() > 0) GTEST_SKIP() << "a real joystick is plugged in; these tests need the first one to be virtual";
    }
    void TearDown() override {
        if (started_) hb::sdl::stopJoysticks();
    }
    // Pumps SDL's events into the input, then reads the states as a tick would.
    TDXInputStates read(hb::sdl::SdlInput& input) {
        // The order matters. Pumping delivers plugging, unplugging and new positions, snapshot
        // fixes them for the tick, and poll returns what was fixed. Without the snapshot, poll
        // would still give the previous tick's states.
        hb::sdl::pumpEvents(input);
        input.snapshot();
        return input.poll();
    }

private:
    bool started_ = false;
};

// The edge itself still counts as rest: an axis at kDead or -kDead sets nothing, and one unit
// further sets the direction. It is held as int16_t, the type of an axis value.
constexpr int16_t kDead = static_cast<int16_t>(hb::sdl::kStickDeadZone);

TEST_F(SdlJoystick, StickButtonAndHatSetTheirStatesPastTheDeadZone) {
    hb::sdl::VirtualPad pad(2, 2, 1);
    ASSERT_TRUE(pad.pluggedIn());
    hb::sdl::SdlInput input;
    input.setFocus(true);
    // openJoystick is not called here. Handling the event of the pad being plugged in is enough
    // for the input to open it.
    hb::sdl::pumpEvents(input);
    ASSERT_TRUE(input.hasJoystick());

    using Pad = hb::sdl::VirtualPad;
    struct Case {
        const char* what;
        int16_t x, y;
        bool button0, button1;
        uint8_t hat;
        TDXInputStates expected;
    };
    // The cases run in order on one pad and one input. The last row follows "everything", so it
    // also shows that all states go off again when the controls return to rest. In "everything"
    // left comes from the stick and right from the hat, and both are kept.
    const Case cases[] = {
        {"centred", 0, 0, false, false, Pad::HatCentred, {}},
        {"small push, all ways", 1000, -1000, false, false, Pad::HatCentred, {}},
        {"at the dead zone's left edge", static_cast<int16_t>(-kDead), 0, false, false, Pad::HatCentred, {}},
        {"at the dead zone's right edge", kDead, 0, false, false, Pad::HatCentred, {}},
        {"at the dead zone's top edge", 0, static_cast<int16_t>(-kDead), false, false, Pad::HatCentred, {}},
        {"at the dead zone's bottom edge", 0, kDead, false, false, Pad::HatCentred, {}},
        {"just past it, left", static_cast<int16_t>(-kDead - 1), 0, false, false, Pad::HatCentred, states({isLeft})},
        {"just past it, right", static_cast<int16_t>(kDead + 1), 0, false, false, Pad::HatCentred, states({isRight})},
        {"just past it, up", 0, static_cast<int16_t>(-kDead - 1), false, false, Pad::HatCentred, states({isUp})},
        {"just past it, down", 0, static_cast<int16_t>(kDead + 1), false, false, Pad::HatCentred, states({isDown})},
        {"full left and down", -32768, 32767, false, false, Pad::HatCentred, states({isLeft, isDown})},
        {"full right and up", 32767, -32768, false, false, Pad::HatCentred, states({isRight, isUp})},
        {"button 0", 0, 0, true, false, Pad::HatCentred, states({isButton1})},
        {"button 1 means nothing", 0, 0, false, true, Pad::HatCentred, {}},
        {"hat up", 0, 0, false, false, Pad::HatUp, states({isUp})},
        {"hat down and left", 0, 0, false, false, Pad::HatDown | Pad::HatLeft, states({isDown, isLeft})},
        {"hat right", 0, 0, false, false, Pad::HatRight, states({isRight})},
        {"everything", -32768, -32768, true, false, Pad::HatRight, states({isLeft, isRight, isUp, isButton1})},
        {"back to rest", 0, 0, false, false, Pad::HatCentred, {}},
    };
    for (const Case& c : cases) {
        // All five controls are set for each row, including those at rest, so that nothing pushed
        // by an earlier row is left over.
        pad.setAxis(0, c.x);
        pad.setAxis(1, c.y);
        pad.setButton(0, c.button0);
        pad.setButton(1, c.button1);
        pad.setHat(0, c.hat);
        EXPECT_EQ(describe(read(input)), describe(c.expected)) << c.what;
    }
}

TEST_F(SdlJoystick, WithoutFocusNothingIsSet) {
    hb::sdl::VirtualPad pad(2, 1, 0);
    hb::sdl::SdlInput input;
    // Opens the pad directly, before its plug-in event has been handled. The event arrives later,
    // inside read, and must not disturb the joystick that is already open.
    input.openJoystick();
    ASSERT_TRUE(input.hasJoystick());
    pad.setAxis(0, -32768);
    pad.setButton(0, true);
    input.setFocus(false);
    EXPECT_EQ(read(input), TDXInputStates{});
    EXPECT_FALSE(input.active());
    input.setFocus(true);
    // The pad was not touched after the focus came back. Controls that are still held count at
    // once, so the states come from the current positions and not from new events.
    EXPECT_EQ(read(input), states({isLeft, isButton1}));
    EXPECT_TRUE(input.active());
}

TEST_F(SdlJoystick, EveryPollOfATickSeesTheSnapshot) {
    hb::sdl::VirtualPad pad(2, 1, 0);
    hb::sdl::SdlInput input;
    input.setFocus(true);
    pad.setAxis(0, -32768);
    EXPECT_EQ(read(input), states({isLeft}));
    // The stick moves during the tick: the tick still sees what it started with.
    pad.setAxis(0, 32767);
    // The new position has reached the input, but no snapshot was taken. Two polls are made to
    // show that polling does not use up the states or refresh them.
    hb::sdl::pumpEvents(input);
    EXPECT_EQ(input.poll(), states({isLeft}));
    EXPECT_EQ(input.poll(), states({isLeft}));
    input.snapshot();
    EXPECT_EQ(input.poll(), states({isRight}));
}

TEST_F(SdlJoystick, PullingOutLeavesEverythingOffAndPluggingInAgainWorks) {
    hb::sdl::SdlInput input;
    input.setFocus(true);
    {
        // The inner block makes the pad go away while the input lives on, so the input must cope
        // with a device that disappears under it.
        hb::sdl::VirtualPad pad(2, 1, 1);
        hb::sdl::pumpEvents(input);
        ASSERT_TRUE(input.hasJoystick());
        pad.setAxis(0, -32768);
        pad.setButton(0, true);
        pad.setHat(0, hb::sdl::VirtualPad::HatUp);
        EXPECT_EQ(read(input), states({isLeft, isUp, isButton1}));
        pad.pullOut();
        // Before the news has been handled, the pad is already off...
        input.snapshot();
        // No events were pumped since the pull, so hasJoystick may not have caught up yet. The
        // snapshot has to notice by itself that the device is gone, or the player would keep
        // walking left.
        EXPECT_EQ(input.poll(), TDXInputStates{});
    }
    // ...and after it, it is closed.
    EXPECT_EQ(read(input), TDXInputStates{});
    EXPECT_FALSE(input.hasJoystick());
    // A second tick without a pad: the closed joystick is not read again and no old state comes
    // back.
    EXPECT_EQ(read(input), TDXInputStates{});

    // A new device with a different shape, without a hat this time, so nothing remembered about
    // the old pad may be relied on.
    hb::sdl::VirtualPad again(2, 1, 0);
    hb::sdl::pumpEvents(input);
    ASSERT_TRUE(input.hasJoystick());
    again.setAxis(1, 32767);
    EXPECT_EQ(read(input), states({isDown}));
}

TEST_F(SdlJoystick, AnotherPadTakesOverWhenTheFirstIsPulledOut) {
    hb::sdl::VirtualPad first(2, 1, 0);
    hb::sdl::VirtualPad second(2, 1, 0);
    hb::sdl::SdlInput input;
    input.setFocus(true);
    // Both pads are present already, so this call has a choice and takes the one that was plugged
    // in first.
    input.openJoystick();
    hb::sdl::pumpEvents(input);
    first.setAxis(0, -32768);
    second.setAxis(0, 32767);
    // Only the first joystick is read.
    EXPECT_EQ(read(input), states({isLeft}));
    first.pullOut();
    // A single read does the whole change: it handles the removal, opens the second pad and takes
    // the snapshot. The second stick was pushed long before, so its position must be read when it
    // is opened, without waiting for it to move.
    EXPECT_EQ(read(input), states({isRight}));
    EXPECT_TRUE(input.hasJoystick());
}

TEST_F(SdlJoystick, AStickWithOneAxisOrNoneIsReadSafely) {
    struct Case {
        int axes, buttons, hats;
        TDXInputStates expected;
    };
    // Every control pushed as far as it goes.
    const Case cases[] = {{0, 0, 0, {}}, {1, 0, 0, states({isLeft})}, {0, 1, 0, states({isButton1})}, {0, 0, 1, states({isUp})}};
    // Pad and input are made anew in each round and are gone at its end, so the next pad is again
    // the first joystick. Only controls that the device has are pushed, and the input must not
    // take a missing axis, button or hat for a pushed one.
    for (const Case& c : cases) {
        hb::sdl::VirtualPad pad(c.axes, c.buttons, c.hats);
        ASSERT_TRUE(pad.pluggedIn());
        hb::sdl::SdlInput input;
        input.setFocus(true);
        input.openJoystick();
        // The lowest value means left on axis 0. The one-axis stick therefore gives left alone,
        // with no up or down from the second axis it lacks.
        for (int a = 0; a < c.axes; ++a) pad.setAxis(a, -32768);
        if (c.buttons > 0) pad.setButton(0, true);
        if (c.hats > 0) pad.setHat(0, hb::sdl::VirtualPad::HatUp);
        EXPECT_EQ(describe(read(input)), describe(c.expected)) << c.axes << " axes, " << c.buttons << " buttons, " << c.hats << " hats";
    }
}

// --- Game controllers -------------------------------------------------------------

using Pad = hb::sdl::VirtualPad;

// A model of pad SDL has a game-controller mapping for, and where its
// controls are on the device.
struct PadModel {
    const char* what;
    // A function and not a pad, because the test decides when the device appears. Each call plugs
    // in a new one, and it belongs to the caller.
    std::function<std::unique_ptr<Pad>()> plugIn;
    int leftX, leftY;    // the left stick's axes
    int rightX, rightY;  // the right stick's (they mean nothing)
    int a, b;            // the south face button (button 1) and the east one (nothing)
    bool dpadOnHat;      // the D-pad is hat 0, or these buttons:
    // Device button numbers, used only when dpadOnHat is false; a model with a hat fills them with
    // zeros that are not read.
    int dpadUp, dpadDown, dpadLeft, dpadRight;
};

const std::vector<PadModel>& padModels() {
    // Built on the first call and kept until the program ends, so references to a model stay
    // valid. Tests also pick models by position and rely on what they are, so a new one belongs at
    // the end.
    static const std::vector<PadModel> kModels{
        // The sticks the other way round from the order a plain joystick is
        // read in, and A on the third button: read without the mapping, this
        // pad would walk with its right stick and start with B.
        {"a mapping from the database, D-pad on a hat",
         [] {
             // In SDL's mapping text a:b2 puts A on button 2, leftx:a2 puts the left stick on axis
             // 2, and h0.1 is bit 1 of hat 0, which is up. The numbers that follow the function
             // repeat the same places and must be changed together with the text.
             return std::make_unique<Pad>(4, 4, 1,
                                          "a:b2,b:b0,x:b3,y:b1,leftx:a2,lefty:a3,rightx:a0,righty:a1,"
                                          "dpup:h0.1,dpright:h0.2,dpdown:h0.4,dpleft:h0.8,");
         },
         2, 3, 0, 1, 2, 0, true, 0, 0, 0, 0},
        {"a mapping from the database, D-pad on buttons",
         [] {
             // Here the left stick is on the first two axes, as a plain joystick would have it,
             // but the first button is B. Only A on button 1 and the D-pad on buttons 4 to 7 need
             // the mapping.
             return std::make_unique<Pad>(4, 8, 0,
                                          "a:b1,b:b0,x:b2,y:b3,leftx:a0,lefty:a1,rightx:a2,righty:a3,"
                                          "dpup:b4,dpdown:b5,dpleft:b6,dpright:b7,");
         },
         0, 1, 2, 3, 1, 0, false, 4, 5, 6, 7},
        {"a pad that describes itself, mapped by SDL", [] { return std::make_unique<Pad>(Pad::Standard{}); }, Pad::AxisLeftX,
         Pad::AxisLeftY, Pad::AxisRightX, Pad::AxisRightY, Pad::ButtonA, Pad::ButtonB, false, Pad::ButtonDpadUp, Pad::ButtonDpadDown,
         Pad::ButtonDpadLeft, Pad::ButtonDpadRight},
    };
    return kModels;
}

// Where a pad's controls are.
struct Controls {
    // The positions of a pad's sticks and buttons, not the key lists of hb::front::Controls. Every
    // default is rest, so a case names just what it pushes.
    int16_t x = 0, y = 0;    // left stick
    int16_t rx = 0, ry = 0;  // right stick
    bool a = false, b = false;
    uint8_t dpad = Pad::HatCentred;  // as hat bits
};

// Puts the logical positions on the device's own axes and buttons as the model lays them out.
// Everything is written each time, also what is at rest, so a call releases whatever the previous
// one held.
void setControls(Pad& pad, const PadModel& m, const Controls& c) {
    pad.setAxis(m.leftX, c.x);
    pad.setAxis(m.leftY, c.y);
    pad.setAxis(m.rightX, c.rx);
    pad.setAxis(m.rightY, c.ry);
    pad.setButton(m.a, c.a);
    pad.setButton(m.b, c.b);
    if (m.dpadOnHat) {
        pad.setHat(0, c.dpad);
    } else {
        // The hat bits are split into four buttons, and a diagonal presses two. On the second
        // model down and left together press buttons 5 and 6 and let go of 4 and 7.
        pad.setButton(m.dpadUp, (c.dpad & Pad::HatUp) != 0);
        pad.setButton(m.dpadDown, (c.dpad & Pad::HatDown) != 0);
        pad.setButton(m.dpadLeft, (c.dpad & Pad::HatLeft) != 0);
        pad.setButton(m.dpadRight, (c.dpad & Pad::HatRight) != 0);
    }
}

// This helper and the three below it change one control and leave the others at rest, so a state
// that shows up can come from that control alone.
Controls stick(int16_t x, int16_t y) {
    Controls c;
    c.x = x;
    c.y = y;
    return c;
}
Controls rightStick(int16_t x, int16_t y) {
    Controls c;
    c.rx = x;
    c.ry = y;
    return c;
}
Controls dpad(uint8_t bits) {
    Controls c;
    c.dpad = bits;
    return c;
}
Controls faceButtons(bool a, bool b) {
    Controls c;
    c.a = a;
    c.b = b;
    return c;
}

// Every control of a pad held: the left stick left and up, the D-pad right,
// and A.
Controls everything() {
    Controls c = stick(-32768, -32768);
    c.dpad = Pad::HatRight;
    c.a = true;
    return c;
}
// Must be kept in step with everything(). Left and right are both in it because the stick pushes
// one way and the D-pad the other, and the input joins the two.
const TDXInputStates kEverything = states({isLeft, isUp, isRight, isButton1});

using SdlGamepad = SdlJoystick;

TEST_F(SdlGamepad, TheLeftStickTheDpadAndTheSouthButtonSetTheirStates) {
    struct Case {
        const char* what;
        Controls controls;
        TDXInputStates expected;
    };
    const Case cases[] = {
        {"at rest", {}, {}},
        {"small push, all ways", stick(1000, -1000), {}},
        {"at the dead zone's left edge", stick(static_cast<int16_t>(-kDead), 0), {}},
        {"at the dead zone's right edge", stick(kDead, 0), {}},
        {"at the dead zone's top edge", stick(0, static_cast<int16_t>(-kDead)), {}},
        {"at the dead zone's bottom edge", stick(0, kDead), {}},
        {"just past it, left", stick(static_cast<int16_t>(-kDead - 1), 0), states({isLeft})},
        {"just past it, right", stick(static_cast<int16_t>(kDead + 1), 0), states({isRight})},
        {"just past it, up", stick(0, static_cast<int16_t>(-kDead - 1)), states({isUp})},
        {"just past it, down", stick(0, static_cast<int16_t>(kDead + 1)), states({isDown})},
        {"full left and down", stick(-32768, 32767), states({isLeft, isDown})},
        {"full right and up", stick(32767, -32768), states({isRight, isUp})},
        {"D-pad up", dpad(Pad::HatUp), states({isUp})},
        {"D-pad down", dpad(Pad::HatDown), states({isDown})},
        {"D-pad left", dpad(Pad::HatLeft), states({isLeft})},
        {"D-pad right", dpad(Pad::HatRight), states({isRight})},
        {"D-pad down and left", dpad(Pad::HatDown | Pad::HatLeft), states({isDown, isLeft})},
        {"A", faceButtons(true, false), states({isButton1})},
        {"B means nothing", faceButtons(false, true), {}},
        {"A and B", faceButtons(true, true), states({isButton1})},
        {"the right stick means nothing", rightStick(-32768, -32768), {}},
        {"the right stick, the other way", rightStick(32767, 32767), {}},
        {"everything", everything(), kEverything},
        {"back to rest", {}, {}},
    };
    // The same table runs for each model. Expected states depend on the logical control, and
    // setControls finds where it sits on the device.
    for (const PadModel& model : padModels()) {
        std::unique_ptr<Pad> pad = model.plugIn();
        ASSERT_TRUE(pad->pluggedIn()) << model.what << ": " << pad->error();
        hb::sdl::SdlInput input;
        input.setFocus(true);
        hb::sdl::pumpEvents(input);
        // Worth stopping for: on the second model a plain reading would get the stick right as
        // well, so without this check much of the table could pass with no mapping in use.
        ASSERT_TRUE(input.hasGameController()) << model.what;
        for (const Case& c : cases) {
            setControls(*pad, model, c.controls);
            EXPECT_EQ(describe(read(input)), describe(c.expected)) << model.what << ": " << c.what;
        }
    }
}

TEST_F(SdlGamepad, MappedAndUnmappedTheSameDeviceIsReadDifferently) {
    // The first model's device without its mapping is a plain joystick: the
    // first two axes, the first button and the hat. With the mapping, the
    // first two axes are the right stick and the first button is B.
    const PadModel& model = padModels()[0];
    struct Case {
        const char* what;
        // Axis and button are raw device numbers here, not logical controls, since the point is
        // how one and the same push is understood.
        int axis;  // pushed fully left (or up), -1 for none
        int button;  // held, -1 for none
        uint8_t hat;
        TDXInputStates plain, mapped;
    };
    const Case cases[] = {
        {"axis 0", 0, -1, Pad::HatCentred, states({isLeft}), {}},
        {"axis 1", 1, -1, Pad::HatCentred, states({isUp}), {}},
        {"axis 2", 2, -1, Pad::HatCentred, {}, states({isLeft})},
        {"axis 3", 3, -1, Pad::HatCentred, {}, states({isUp})},
        {"button 0", -1, 0, Pad::HatCentred, states({isButton1}), {}},
        {"button 2", -1, 2, Pad::HatCentred, {}, states({isButton1})},
        {"the hat down", -1, -1, Pad::HatDown, states({isDown}), states({isDown})},
    };
    for (const bool mapped : {false, true}) {
        // The same shape both times, four axes, four buttons and one hat; the mapping is the only
        // difference the input can see.
        std::unique_ptr<Pad> pad = mapped ? model.plugIn() : std::make_unique<Pad>(4, 4, 1);
        ASSERT_TRUE(pad->pluggedIn()) << pad->error();
        hb::sdl::SdlInput input;
        input.setFocus(true);
        input.openJoystick();
        ASSERT_TRUE(input.hasJoystick());
        // hasJoystick holds for either kind of device. hasGameController is what tells a mapped
        // pad from a plain joystick.
        EXPECT_EQ(input.hasGameController(), mapped);
        for (const Case& c : cases) {
            // An axis or button of -1 matches no index, so the loops then put everything at rest.
            // Axis 2 at -32768 is left with the mapping and nothing without it.
            for (int a = 0; a < 4; ++a) pad->setAxis(a, a == c.axis ? -32768 : 0);
            for (int b = 0; b < 4; ++b) pad->setButton(b, b == c.button);
            pad->setHat(0, c.hat);
            EXPECT_EQ(describe(read(input)), describe(mapped ? c.mapped : c.plain)) << (mapped ? "mapped: " : "plain: ") << c.what;
        }
    }
}

TEST_F(SdlGamepad, APadPluggedInDuringPlayWorksAtOnce) {
    for (const PadModel& model : padModels()) {
        hb::sdl::SdlInput input;
        input.setFocus(true);
        input.openJoystick();
        EXPECT_FALSE(input.hasJoystick()) << model.what;
        EXPECT_EQ(read(input), TDXInputStates{}) << model.what;

        std::unique_ptr<Pad> pad = model.plugIn();
        ASSERT_TRUE(pad->pluggedIn()) << model.what << ": " << pad->error();
        setControls(*pad, model, everything());
        // The pad was plugged in and pushed before the input heard of it. This one read must open
        // it and also pick up positions that were set earlier.
        EXPECT_EQ(describe(read(input)), describe(kEverything)) << model.what;
        EXPECT_TRUE(input.hasGameController()) << model.what;
    }
}

TEST_F(SdlGamepad, PullingOutLeavesEverythingOffAndTheNextPadTakesItsPlace) {
    hb::sdl::SdlInput input;
    input.setFocus(true);
    const PadModel& first = padModels()[0];
    const PadModel& second = padModels()[1];
    const PadModel& third = padModels()[2];
    {
        std::unique_ptr<Pad> pad = first.plugIn();
        ASSERT_TRUE(pad->pluggedIn()) << pad->error();
        setControls(*pad, first, everything());
        EXPECT_EQ(describe(read(input)), describe(kEverything));
        pad->pullOut();
        // Before the news has been handled the pad is already off...
        input.snapshot();
        EXPECT_EQ(input.poll(), TDXInputStates{});
    }
    // ...and after it, it is closed.
    EXPECT_EQ(read(input), TDXInputStates{});
    EXPECT_FALSE(input.hasJoystick());
    EXPECT_EQ(read(input), TDXInputStates{});

    // Two pads: the one plugged in first is read, the other waits; when the
    // first goes, the other takes over.
    std::unique_ptr<Pad> a = second.plugIn();
    std::unique_ptr<Pad> b = third.plugIn();
    ASSERT_TRUE(a->pluggedIn() && b->pluggedIn()) << a->error() << b->error();
    // Opposite directions on the two pads, so the state shows which one is being read, and both
    // together would show as an error.
    setControls(*a, second, stick(-32768, 0));
    setControls(*b, third, stick(32767, 0));
    // The events of both pads are handled in this read; the second one's arrival must not replace
    // the first, as both are game controllers.
    EXPECT_EQ(describe(read(input)), describe(states({isLeft})));
    a->pullOut();
    EXPECT_EQ(describe(read(input)), describe(states({isRight})));
    EXPECT_TRUE(input.hasGameController());
    b->pullOut();
    EXPECT_EQ(read(input), TDXInputStates{});
    EXPECT_FALSE(input.hasJoystick());
}

TEST_F(SdlGamepad, AGameControllerTakesOverFromAPlainJoystick) {
    const PadModel& model = padModels()[1];
    hb::sdl::VirtualPad plain(2, 1, 0);
    plain.setAxis(0, 32767);
    hb::sdl::SdlInput input;
    input.setFocus(true);
    input.openJoystick();
    EXPECT_EQ(describe(read(input)), describe(states({isRight})));
    EXPECT_FALSE(input.hasGameController());

    // Plugged in during play...
    std::unique_ptr<Pad> pad = model.plugIn();
    ASSERT_TRUE(pad->pluggedIn()) << pad->error();
    setControls(*pad, model, dpad(Pad::HatUp));
    // The plain stick is still pushed right, yet only up is reported: one device is read at a
    // time, and the two are not joined.
    EXPECT_EQ(describe(read(input)), describe(states({isUp})));
    EXPECT_TRUE(input.hasGameController());
    // ...and pulled out: the plain joystick is back.
    pad->pullOut();
    // Nobody moved the plain joystick in the meantime. Right comes back because its present
    // position is read once it is opened again.
    EXPECT_EQ(describe(read(input)), describe(states({isRight})));
    EXPECT_FALSE(input.hasGameController());

    // At the start, too, a game controller comes before a plain joystick
    // connected earlier.
    std::unique_ptr<Pad> again = model.plugIn();
    ASSERT_TRUE(again->pluggedIn()) << again->error();
    setControls(*again, model, faceButtons(true, false));
    // The older input takes the pad's plug-in event here, so the fresh one has to find the pad
    // through openJoystick's own search and is checked before it is handed any event.
    hb::sdl::pumpEvents(input);
    hb::sdl::SdlInput fresh;
    fresh.setFocus(true);
    fresh.openJoystick();
    EXPECT_TRUE(fresh.hasGameController());
    EXPECT_EQ(describe(read(fresh)), describe(states({isButton1})));
}

// --- A pad's Start and Back ------------------------------------------------------------

// Pads with a Start and a Back button: one that describes itself, and one
// from the mapping database with the two on buttons of its own.
struct MenuPad {
    const char* what;
    std::function<std::unique_ptr<Pad>()> plugIn;
    // Raw button numbers on the device. In the second model the mapping says back:b4 and start:b5,
    // so start is 5 and back is 4.
    int start, back;
};

const std::vector<MenuPad>& menuPads() {
    // The steps below press A as button 0 and B as button 1 on each of these pads, so a model
    // added here must have them in those places too.
    static const std::vector<MenuPad> kPads{
        {"a pad that describes itself", [] { return std::make_unique<Pad>(Pad::Standard{}); }, Pad::ButtonStart, Pad::ButtonBack},
        {"a mapping from the database",
         [] { return std::make_unique<Pad>(2, 6, 0, "a:b0,b:b1,back:b4,start:b5,leftx:a0,lefty:a1,"); }, 5, 4},
    };
    return kPads;
}

TEST_F(SdlGamepad, StartIsPauseOnceForEveryPressAndAIsStart) {
    for (const MenuPad& model : menuPads()) {
        const int start = model.start, back = model.back;
        std::unique_ptr<Pad> pad = model.plugIn();
        ASSERT_TRUE(pad->pluggedIn()) << pad->error();
        hb::sdl::SdlInput input;
        input.setFocus(true);
        hb::sdl::pumpEvents(input);
        ASSERT_TRUE(input.hasGameController());
        struct Step {
            const char* what;
            int button;
            bool down;
            std::vector<Action> actions;
        };
        // The steps depend on their order, because an action comes from the change and not from
        // the button being down. "Start still down" writes the same value again and must give an
        // empty list, and a release gives none either.
        const Step steps[] = {
            {"Start down", start, true, {Action::Pause}},
            {"Start still down", start, true, {}},
            {"Start up", start, false, {}},
            {"Start down again", start, true, {Action::Pause}},
            {"Start up again", start, false, {}},
            // The south face button is Start's, which the game holds; its
            // press is Start's too. A button the table gives nothing does nothing.
            {"A down", 0, true, {Action::Start}},
            {"B down", 1, true, {}},
            {"Back down", back, true, {}},
            {"Back up", back, false, {}},
        };
        // Each step pumps once and compares the whole list, so an action that came twice or was
        // left over from the step before would fail.
        for (const Step& s : steps) {
            pad->setButton(s.button, s.down);
            EXPECT_EQ(hb::sdl::pumpPadActions(input), s.actions) << model.what << ": " << s.what;
        }
        // Without focus Start does nothing.
        input.setFocus(false);
        // Start was let go in the steps above, so this is a real press, and the missing focus is
        // the only reason for the empty list.
        pad->setButton(start, true);
        EXPECT_EQ(hb::sdl::pumpPadActions(input), std::vector<Action>{}) << model.what << ": without focus";
    }
}

TEST_F(SdlGamepad, BackQuitsOnlyWhenHeldForASecond) {
    const int back = menuPads()[0].back;
    std::unique_ptr<Pad> pad = menuPads()[0].plugIn();
    ASSERT_TRUE(pad->pluggedIn()) << pad->error();
    hb::sdl::SdlInput input;
    input.setFocus(true);
    hb::sdl::pumpEvents(input);
    ASSERT_TRUE(input.hasGameController());
    struct Step {
        const char* what;
        bool backDown;
        uint64_t nowMs;
        bool quits;
    };
    // The limit is 1000 ms and includes its end: pressed at 1000, not yet at 1999, yes at 2000,
    // and then no more until it is let go. The second tap guards the reset: at 4000 it is 1000 ms
    // after the tap at 3000, and would quit if the release at 3100 had not cleared the start time.
    const Step steps[] = {
        {"at rest", false, 100, false},
        {"pressed", true, 1000, false},
        {"held 999 ms", true, 1999, false},
        {"held a second", true, 2000, true},
        {"held on: said once", true, 2500, false},
        {"let go", false, 2600, false},
        {"a tap", true, 3000, false},
        {"let go at once", false, 3100, false},
        {"a second tap, long after the first", true, 4000, false},
        {"let go again", false, 4050, false},
        {"let go for long", false, 9000, false},
        {"pressed again", true, 10000, false},
        {"held a second again", true, 11000, true},
        {"let go", false, 11001, false},
    };
    // The time is passed in, so the test needs no waiting. quitHeld is called at every step
    // because the hold is followed from one call to the next.
    for (const Step& s : steps) {
        pad->setButton(back, s.backDown);
        hb::sdl::pumpEvents(input);
        EXPECT_EQ(input.quitHeld(s.nowMs), s.quits) << s.what << " at " << s.nowMs;
    }
}

TEST_F(SdlGamepad, BackHeldCountsOnlyWhileThePadIsThereAndTheWindowActive) {
    const int back = menuPads()[1].back;
    std::unique_ptr<Pad> pad = menuPads()[1].plugIn();
    ASSERT_TRUE(pad->pluggedIn()) << pad->error();
    hb::sdl::SdlInput input;
    input.setFocus(true);
    hb::sdl::pumpEvents(input);
    pad->setButton(back, true);
    hb::sdl::pumpEvents(input);
    // The first call that sees Back down starts the hold, here at 0 ms, and so cannot quit yet.
    EXPECT_FALSE(input.quitHeld(0));
    // Focus lost half-way: the hold starts over when it comes back.
    input.setFocus(false);
    EXPECT_FALSE(input.quitHeld(600));
    input.setFocus(true);
    // Back has been down for 1200 ms in all, more than the limit, but the count begins again at
    // this call. That is why 2199 is still too early and 2200 is the first time that quits.
    EXPECT_FALSE(input.quitHeld(1200));
    EXPECT_FALSE(input.quitHeld(2199));
    EXPECT_TRUE(input.quitHeld(2200));
    // Pulled out while held: no quitting, and no states.
    pad->setButton(back, false);
    hb::sdl::pumpEvents(input);
    // Letting go is needed before the next part. The hold above has already been reported once and
    // would stay silent anyway, which would hide what pulling the pad out does.
    EXPECT_FALSE(input.quitHeld(2300));
    pad->setButton(back, true);
    hb::sdl::pumpEvents(input);
    EXPECT_FALSE(input.quitHeld(3000));
    pad->pullOut();
    hb::sdl::pumpEvents(input);
    EXPECT_FALSE(input.hasJoystick());
    // Two seconds after the press at 3000, long past the limit, so only the lost pad can be the
    // reason for not quitting.
    EXPECT_FALSE(input.quitHeld(5000));
}

TEST_F(SdlGamepad, APlainJoysticksButtonsNeitherPauseNorQuit) {
    // Without a mapping no button is Start or Back: every button held, long.
    Pad pad(2, 16, 1);
    ASSERT_TRUE(pad.pluggedIn());
    hb::sdl::SdlInput input;
    input.setFocus(true);
    hb::sdl::pumpEvents(input);
    ASSERT_TRUE(input.hasJoystick());
    ASSERT_FALSE(input.hasGameController());
    // Holding all sixteen buttons covers whichever numbers a mapping might have given to Start and
    // Back.
    for (int b = 0; b < 16; ++b) pad.setButton(b, true);
    EXPECT_EQ(hb::sdl::pumpPadActions(input), std::vector<Action>{});
    EXPECT_FALSE(input.quitHeld(0));
    // A minute after the first call, so a hold started by any button would have run out long ago.
    EXPECT_FALSE(input.quitHeld(60000));
    input.snapshot();
    // The first button still holds Button1 for the game, which shows that the pad was being read
    // all along.
    EXPECT_EQ(input.poll(), states({isButton1}));
}

}  // namespace
