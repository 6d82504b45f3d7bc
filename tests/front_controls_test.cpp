// The players' controls without SDL: the actions and their names, the
// default keys, the controls file's lines (good ones, every kind of bad one
// with its file:line message, comments, blank lines, case), reading the file
// from disk, and where it is.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "ProgramRuns.h"
#include "front/Controls.h"

namespace {

using hb::front::Action;
using hb::front::Controls;
using hb::front::ControlsFile;

// Folds case so that names can be matched as the controls file allows them, in any case. The fake
// host looks keys up through it, and the test for keys bound twice compares with it, so that "w"
// and "W" count as one key.
std::string lowered(std::string s) {
    // The cast to unsigned char comes first because tolower is undefined for a negative char,
    // which a byte of UTF-8 text can be.
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// The keys a host might know, by SDL's names, any case.
bool fakeKnows(const std::string& name) {
    // The entries must stay in lower case, since the name is lowered before it is looked up. They
    // are SDL's names, so "KP_8" passes only once the parser has turned it into "Keypad 8". A key
    // that a test expects to be accepted has to be listed here; Foo, Bar and Nope are refused
    // because they are not.
    static const std::set<std::string> kKeys{"up", "down", "left", "right", "k", "j", "h", "l", "keypad 8", "keypad 2",
                                             "keypad 4", "keypad 6", "keypad enter", "z", "p", "escape", "f1", "f2", "m",
                                             "w", "a", "s", "d", "q", "space", "return", "left shift", ",", "=", "#"};
    return kKeys.count(lowered(name)) != 0;
}

// Nothing is read from disk here: "controls.conf" is only the name that the parser puts before the
// line number in its messages.
ControlsFile parse(const std::string& text) { return hb::front::parseControls(text, "controls.conf", fakeKnows); }

// Puts the separator before an element only when something is written already, so {"a", "b"} gives
// "a, b". An empty list gives an empty string, which is how the tests below check that there are
// no messages.
std::string joined(const std::vector<std::string>& v, const char* sep = ", ") {
    std::string out;
    for (const std::string& s : v) out += (out.empty() ? "" : sep) + s;
    return out;
}

// The controls as one line per action, to compare whole sets at once.
std::string describe(const Controls& c) {
    std::string out;
    // Every action gets a line, even one without keys, and the keys keep their order and case. Two
    // sets compare equal only if the bindings match to the letter: "w" and "W" differ here, though
    // the parser takes them for one key.
    for (const Action a : hb::front::allActions()) out += std::string(hb::front::actionName(a)) + " = " + joined(c.keys(a)) + "\n";
    return out;
}

// The defaults with a few actions bound otherwise.
Controls defaultsWith(const std::vector<std::pair<Action, std::vector<std::string>>>& changes) {
    // Each change replaces an action's whole list of keys and adds nothing to it. {Pause,
    // {"Space", "P"}} leaves just those two, in that order, and the actions not named keep their
    // defaults.
    Controls c = Controls::defaults();
    for (const auto& [a, keys] : changes) c.setKeys(a, keys);
    return c;
}

// The list as the "unknown action" message writes it, in the order of the actions' table. An
// action added or renamed must change here too, or the messages expected below no longer match.
const char* const kActionList = "up, down, left, right, start, pause, quit, cheat, mute, help";

// --- Actions and defaults ----------------------------------------------------------

TEST(FrontControls, TheDefaultsAreTodaysKeysWithMAndF2) {
    // The order of the keys counts as well as the keys themselves: the cards show an action's
    // first key where there is room for one, and the walking line pairs the keys of the four
    // directions by their position.
    EXPECT_EQ(describe(Controls::defaults()),
              "up = Up, K, Keypad 8\n"
              "down = Down, J, Keypad 2\n"
              "left = Left, H, Keypad 4\n"
              "right = Right, L, Keypad 6\n"
              "start = Z\n"
              "pause = P\n"
              "quit = Escape\n"
              "cheat = F1\n"
              "mute = M\n"
              "help = F2\n");
}

// Goes from action to name and back again, so a name that leads to another action fails at that
// action.
TEST(FrontControls, EveryActionHasANameItIsFoundByInAnyCase) {
    // A set, so that two actions sharing a name leave it smaller than the number of actions.
    std::set<std::string> names;
    for (const Action a : hb::front::allActions()) {
        const std::string name = hb::front::actionName(a);
        names.insert(name);
        EXPECT_EQ(hb::front::actionFromName(name), a) << name;
        std::string upper = name;
        for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        EXPECT_EQ(hb::front::actionFromName(upper), a) << upper;
    }
    // This fails too if allActions() leaves an action out or gives one twice.
    EXPECT_EQ(names.size(), static_cast<size_t>(hb::front::kActionCount));
    // Only a whole name counts: neither its beginning ("pau") nor a longer word ("pauses") finds
    // an action. "up " fails as well, so blanks around a name have to be taken off before the
    // lookup, as the file's parser does.
    for (const char* unknown : {"", "jump", "up ", "pau", "pauses", "button1"}) EXPECT_EQ(hb::front::actionFromName(unknown), std::nullopt) << unknown;
}

// An action reaches the game in one of two ways, as a state held while the key is down or as a key
// code, and no action has both. Mute and Help have neither, so the host has to carry them out
// itself.
TEST(FrontControls, HeldActionsHoldTheirStatesAndCommandsGiveTheGamesKeys) {
    using namespace hb::components;
    struct Case {
        Action action;
        std::optional<TDXInputState> held;
        // 0 when the action gives the game no key.
        uint16_t gameKey;
    };
    const Case cases[] = {
        {Action::Up, isUp, 0},          {Action::Down, isDown, 0},         {Action::Left, isLeft, 0},
        {Action::Right, isRight, 0},    {Action::Start, isButton1, 0},     {Action::Pause, std::nullopt, 80},
        {Action::Quit, std::nullopt, 27}, {Action::Cheat, std::nullopt, 112}, {Action::Mute, std::nullopt, 0},
        {Action::Help, std::nullopt, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(hb::front::heldState(c.action), c.held) << hb::front::actionName(c.action);
        EXPECT_EQ(hb::front::gameKeyCode(c.action), c.gameKey) << hb::front::actionName(c.action);
    }
}

// What a player may write is turned into SDL's spelling: blanks around it go, underscores become
// blanks, KP_ becomes "Keypad ", and the words comma, equals and hash become the signs that the
// file's own syntax uses up.
TEST(FrontControls, KeyNamesAreWrittenAsSdlNamesThem) {
    struct Case {
        const char* written;
        const char* sdl;
    };
    // Only the prefix and the three words are matched in any case; the rest keeps the case it had,
    // so "kp_enter" gives "Keypad enter". A lone "_" is the key itself and stays. "kp_" with
    // nothing after it is no keypad key, so only its underscore changes.
    const Case cases[] = {
        {"Up", "Up"},          {"  Z\t", "Z"},             {"KP_8", "Keypad 8"}, {"kp_enter", "Keypad enter"},
        {"Keypad 8", "Keypad 8"}, {"Left_Shift", "Left Shift"}, {"_", "_"},          {"comma", ","},
        {"EQUALS", "="},       {"Hash", "#"},              {"kp_", "kp "},       {"", ""},
    };
    // The quotes in the failure message make blanks at either end, and an empty name, visible.
    for (const Case& c : cases) EXPECT_EQ(hb::front::sdlKeyName(c.written), c.sdl) << '"' << c.written << '"';
}

// The cards name keys as a Brazilian player knows them, whatever the case
// the controls file wrote them in; keys without a name of their own keep
// SDL's.
TEST(FrontControls, TheCardsNameKeysInPortuguese) {
    struct Case {
        const char* sdl;
        const char* label;
    };
    // The lookup ignores case, so "down" and "RIGHT" find their labels, and a single letter is
    // shown as a capital. "Keypad " with no key after it, and the empty name, come back unchanged
    // instead of becoming a bare "Num ".
    const Case cases[] = {
        {"Up", "Seta acima"},          {"down", "Seta abaixo"},       {"Left", "Seta esquerda"},
        {"RIGHT", "Seta direita"},     {"Space", "Espaço"},           {"Return", "Enter"},
        {"Escape", "Esc"},             {"Left Shift", "Shift esquerdo"}, {"right ctrl", "Ctrl direito"},
        {"Keypad 8", "Num 8"},         {"keypad enter", "Num Enter"}, {"Keypad +", "Num +"},
        {"w", "W"},                    {"Z", "Z"},                    {"F2", "F2"},
        {"home", "Home"},              {"pageup", "Page Up"},         {",", ","},
        {"Keypad ", "Keypad "},        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(hb::front::keyLabel(c.sdl), c.label) << '"' << c.sdl << '"';
}

// What each action does on a pad: the directions walk, the south face
// button holds Start's button 1, Start pauses and Back quits; the others
// have no pad control. Each control does one action, and only the held
// actions' controls show states.
TEST(FrontControls, EachPadControlDoesItsActionAndTheWalkingOnesHoldTheirStates) {
    using hb::front::PadButton;
    using namespace hb::components;
    struct Case {
        PadButton pad;
        std::optional<Action> action;
        TDXInputStates held;
    };
    // A set holding one state, to compare with what a single pad control gives.
    const auto only = [](TDXInputState s) {
        TDXInputStates out;
        out.add(s);
        return out;
    };
    const Case cases[] = {
        {PadButton::Up, Action::Up, only(isUp)},          {PadButton::Down, Action::Down, only(isDown)},
        {PadButton::Left, Action::Left, only(isLeft)},    {PadButton::Right, Action::Right, only(isRight)},
        {PadButton::South, Action::Start, only(isButton1)}, {PadButton::Start, Action::Pause, {}},
        {PadButton::Back, Action::Quit, {}},
    };
    // Stops the build when a pad control is added without a row here; otherwise the loop would
    // pass without having looked at it.
    static_assert(std::size(cases) == hb::front::kPadButtonCount);
    for (const Case& c : cases) {
        const int n = static_cast<int>(c.pad);
        EXPECT_EQ(hb::front::padAction(c.pad), c.action) << n;
        if (c.action) {
            // The way back, from action to control, must lead to the same control, or a card could
            // name a button that does something else.
            EXPECT_EQ(hb::front::padButton(*c.action), c.pad) << n;
        }
        // One control held by itself: the direction or button 1 for those that hold a state, and
        // an empty set for Start and Back, whose actions are commands.
        EXPECT_EQ(hb::front::padStates(hb::front::padBit(c.pad)).bits, c.held.bits) << n;
    }
    for (const Action a : {Action::Cheat, Action::Mute, Action::Help})
        EXPECT_EQ(hb::front::padButton(a), std::nullopt) << hb::front::actionName(a);
    EXPECT_EQ(hb::front::padStates(0).bits, 0u);
    TDXInputStates all;
    for (const TDXInputState s : {isUp, isDown, isLeft, isRight, isButton1}) all.add(s);
    // With every bit set, the bits of Start and Back and those that belong to no control add
    // nothing to the five states.
    EXPECT_EQ(hb::front::padStates(~0u).bits, all.bits);
}

// --- The controls card ----------------------------------------------------------------

std::string describe(const std::vector<hb::front::ControlLine>& lines) {
    // The cheat's line is marked in the text, so a flag set on the wrong line, or missing from its
    // own, fails the comparison as a wrong key would.
    std::string out;
    for (const hb::front::ControlLine& l : lines) out += l.keys + " | " + l.what + (l.cheat ? " | cheat" : "") + "\n";
    return out;
}

// The card lists every action with its keys as the cards name them, in the
// table's order; the four walking actions share one line when their keys
// make sets that read at a glance, and each has its own line otherwise.
TEST(FrontControlsCard, TheCardListsEachActionsKeysAndWalkingOnOneLineWhenItReads) {
    struct Case {
        const char* what;
        Controls controls;
        const char* lines;
    };
    // The six lines after the walking ones. They are the same in every case because the cases
    // change only the walking keys.
    const char* const kRest =
        "Z | começar\n"
        "P | pausar / continuar\n"
        "Esc | sair\n"
        "F1 | vida extra (trapaça) | cheat\n"
        "M | som ligado / desligado\n"
        "F2 | ver os controles\n";
    // The lists come in the order up, down, left, right, which is also the order in which a shared
    // line names the keys: W, S, A, D gives "W S A D".
    const auto walking = [](std::vector<std::string> up, std::vector<std::string> down, std::vector<std::string> left,
                            std::vector<std::string> right) {
        return defaultsWith({{Action::Up, up}, {Action::Down, down}, {Action::Left, left}, {Action::Right, right}});
    };
    // The first keys of the four directions make one set, the second keys the next, and so on. A
    // set reads when it is the arrows in their places, four keypad keys or four short names. One
    // set that does not read splits all four lines: W S A D would do, but with Up, Down, Left
    // Shift, Right as the second set each direction gets its own line. Lists of unequal length
    // cannot be paired and are split too.
    const Case cases[] = {
        {"the default keys", Controls::defaults(), "Setas, K J H L, Num 8 2 4 6 | andar\n"},
        {"W A S D beside the arrows", walking({"Up", "W"}, {"Down", "S"}, {"Left", "A"}, {"Right", "D"}),
         "Setas, W S A D | andar\n"},
        {"the keypad alone", walking({"Keypad 8"}, {"Keypad 2"}, {"Keypad 4"}, {"Keypad 6"}), "Num 8 2 4 6 | andar\n"},
        {"the arrows in another order", walking({"Down"}, {"Up"}, {"Left"}, {"Right"}),
         "Seta abaixo | andar para cima\nSeta acima | andar para baixo\nSeta esquerda | andar para a esquerda\n"
         "Seta direita | andar para a direita\n"},
        {"as many keys, but a set with a long name", walking({"W", "Up"}, {"S", "Down"}, {"A", "Left Shift"}, {"D", "Right"}),
         "W, Seta acima | andar para cima\nS, Seta abaixo | andar para baixo\nA, Shift esquerdo | andar para a esquerda\n"
         "D, Seta direita | andar para a direita\n"},
        {"not as many keys each", walking({"Up", "W"}, {"Down"}, {"Left"}, {"Right"}),
         "Seta acima, W | andar para cima\nSeta abaixo | andar para baixo\nSeta esquerda | andar para a esquerda\n"
         "Seta direita | andar para a direita\n"},
        {"a keypad key among letters", walking({"Keypad 8"}, {"S"}, {"A"}, {"D"}),
         "Num 8 | andar para cima\nS | andar para baixo\nA | andar para a esquerda\nD | andar para a direita\n"},
    };
    for (const Case& c : cases) EXPECT_EQ(describe(hb::front::controlLines(c.controls)), std::string(c.lines) + kRest) << c.what;

    // The other actions' lines name every key, in the file's order.
    const Controls own = defaultsWith({{Action::Pause, {"Space", "P"}}, {Action::Quit, {"Q", "Escape"}}, {Action::Help, {}}});
    const std::vector<hb::front::ControlLine> lines = hb::front::controlLines(own);
    // The walking keys are the defaults and share one line, so there are 1 + 6 lines. The check
    // has to stop the test, as the next step skips the first line and needs one to be there.
    ASSERT_EQ(lines.size(), 7u);
    // An action left without keys still has its line, with "-" in place of the keys.
    EXPECT_EQ(describe({lines.begin() + 1, lines.end()}), "Z | começar\n"
                                                          "Espaço, P | pausar / continuar\n"
                                                          "Q, Esc | sair\n"
                                                          "F1 | vida extra (trapaça) | cheat\n"
                                                          "M | som ligado / desligado\n"
                                                          "- | ver os controles\n");
    // The first key is the one listed first in the player's own set, even when a default key such
    // as P follows it.
    EXPECT_EQ(hb::front::firstKeyLabel(own, Action::Pause), "Espaço");
    EXPECT_EQ(hb::front::firstKeyLabel(own, Action::Quit), "Q");
    EXPECT_EQ(hb::front::firstKeyLabel(own, Action::Help), "-");
    EXPECT_EQ(hb::front::firstKeyLabel(Controls::defaults(), Action::Help), "F2");
}

// --- The controls file, line by line ------------------------------------------------

TEST(FrontControlsFile, GoodLinesBindTheirActionsAndLeaveTheOthers) {
    struct Case {
        const char* what;
        const char* text;
        Controls expected;
    };
    // These cases fix the rules for a good line. "#" starts a comment wherever it stands, and a
    // comma parts two keys, so those keys are written as words. Repeats are found after the names
    // are translated and without regard to case, and the first spelling stays: "Left_Shift, left
    // shift" gives one "Left Shift". In the swap, up may take Down only because a later line gives
    // down another key, so clashes cannot be settled before the whole file is read.
    const Case cases[] = {
        {"an empty file", "", Controls::defaults()},
        {"comments and blank lines", "# my keys\n\n   \n\t# more keys\n#up = W\n", Controls::defaults()},
        {"one action", "up = W\n", defaultsWith({{Action::Up, {"W"}}})},
        {"no newline at the end", "up = W", defaultsWith({{Action::Up, {"W"}}})},
        {"names in any case, a comment after the keys", "UP = w, SPACE   # jump\n", defaultsWith({{Action::Up, {"w", "SPACE"}}})},
        {"the defaults written out", "up = Up, K, KP_8\n", Controls::defaults()},
        {"no blanks", "down=S,Keypad_2", defaultsWith({{Action::Down, {"S", "Keypad 2"}}})},
        {"two actions swap their keys", "up = Down\ndown = Up\n", defaultsWith({{Action::Up, {"Down"}}, {Action::Down, {"Up"}}})},
        {"keys with a space in their name", "pause = Space\nquit = Left_Shift, left shift\n",
         defaultsWith({{Action::Pause, {"Space"}}, {Action::Quit, {"Left Shift"}}})},
        {"the file's own signs as keys", "mute = Comma\nhelp = Hash, equals\n", defaultsWith({{Action::Mute, {","}}, {Action::Help, {"#", "="}}})},
        {"a key listed twice counts once", "start = Z, z, Return\n", defaultsWith({{Action::Start, {"Z", "Return"}}})},
        {"Windows line ends", "up = W\r\nleft = A\r\n", defaultsWith({{Action::Up, {"W"}}, {Action::Left, {"A"}}})},
        {"every action", "up=W\ndown=S\nleft=A\nright=D\nstart=Return\npause=Space\nquit=Q\ncheat=F2\nmute=Z\nhelp=F1\n",
         defaultsWith({{Action::Up, {"W"}},
                       {Action::Down, {"S"}},
                       {Action::Left, {"A"}},
                       {Action::Right, {"D"}},
                       {Action::Start, {"Return"}},
                       {Action::Pause, {"Space"}},
                       {Action::Quit, {"Q"}},
                       {Action::Cheat, {"F2"}},
                       {Action::Mute, {"Z"}},
                       {Action::Help, {"F1"}}})},
    };
    for (const Case& c : cases) {
        const ControlsFile f = parse(c.text);
        // Comparing the joined text instead of counting makes a failure print the messages that
        // were not expected.
        EXPECT_EQ(joined(f.messages, "\n"), "") << c.what;
        EXPECT_EQ(describe(f.controls), describe(c.expected)) << c.what;
    }
}

// A refusal covers the whole line, not just the key at fault: in "up = W, Foo" W is not bound
// either. Lines that are good by themselves still take effect.
TEST(FrontControlsFile, ABadLineIsReportedWithItsLineAndItsActionKeepsItsDefaults) {
    struct Case {
        const char* what;
        const char* text;
        std::vector<std::string> messages;
        Controls expected;
    };
    const Case cases[] = {
        {"an unknown action", "jump = Space\n",
         {std::string("controls.conf:1: unknown action \"jump\" (the actions are ") + kActionList + "); the line is ignored"},
         Controls::defaults()},
        {"no \"=\"", "\n# keys\nup W\n",
         {"controls.conf:3: no \"=\": a line is an action, \"=\" and its keys, as in \"up = Up, K, KP_8\"; the line is ignored"},
         Controls::defaults()},
        {"an unknown key", "up = W, Foo\n", {"controls.conf:1: unknown key \"Foo\"; up keeps its default keys"}, Controls::defaults()},
        {"no keys", "up =   # nothing\n", {"controls.conf:1: no keys for up; up keeps its default keys"}, Controls::defaults()},
        {"an empty key between commas", "left = A,,H\n", {"controls.conf:1: a key name is missing between commas; left keeps its default keys"},
         Controls::defaults()},
        {"a key another action has by default", "pause = z\n", {"controls.conf:1: z is a default key of start; pause keeps its default keys"},
         Controls::defaults()},
        {"a key an earlier line took", "up = W\n\ndown = w\n",
         {"controls.conf:3: w is bound to up already (line 1); down keeps its default keys"}, defaultsWith({{Action::Up, {"W"}}})},
        {"an action set twice", "up = W\nup = A\n", {"controls.conf:2: up is set already on line 1; the line is ignored"},
         defaultsWith({{Action::Up, {"W"}}})},
        // Up's line takes Down from down, so up goes back to its defaults,
        // which take K back from the line for left.
        {"a refused line's defaults refuse a later line", "up = Down\nleft = K\n",
         {"controls.conf:1: Down is a default key of down; up keeps its default keys",
          "controls.conf:2: K is a default key of up; left keeps its default keys"},
         Controls::defaults()},
        {"bad lines among good ones", "up = W\njump = X\nleft = A\nright = Bar\n",
         {std::string("controls.conf:2: unknown action \"jump\" (the actions are ") + kActionList + "); the line is ignored",
          "controls.conf:4: unknown key \"Bar\"; right keeps its default keys"},
         defaultsWith({{Action::Up, {"W"}}, {Action::Left, {"A"}}})},
        {"messages come in the order of their lines", "up = J\nfly = F\n",
         {"controls.conf:1: J is a default key of down; up keeps its default keys",
          std::string("controls.conf:2: unknown action \"fly\" (the actions are ") + kActionList + "); the line is ignored"},
         Controls::defaults()},
    };
    for (const Case& c : cases) {
        const ControlsFile f = parse(c.text);
        // The whole lists are compared as one text, so a message too many, too few or out of order
        // fails.
        EXPECT_EQ(joined(f.messages, "\n"), joined(c.messages, "\n")) << c.what;
        EXPECT_EQ(describe(f.controls), describe(c.expected)) << c.what;
    }
}

// Such a character is shown as "?" in the message, so the file cannot put it on the player's
// terminal.
TEST(FrontControlsFile, AControlCharacterInANameMakesItNoName) {
    // "F1" and "up" are good names, but not with a NUL or an escape after them.
    struct Case {
        // A std::string and not a char pointer, because a pointer's text would end at the NUL.
        std::string text;
        const char* message;
    };
    // The length is given because a literal alone would be cut at the NUL: "cheat = F1" is 10
    // characters, then come the NUL, "F2" and the newline, 14 in all. The second message stops
    // before the list of actions, so messages are compared by their beginning.
    const Case cases[] = {
        {std::string("cheat = F1\0F2\n", 14), "controls.conf:1: unknown key \"F1?F2\"; cheat keeps its default keys"},
        {"up\x1b = W\n", "controls.conf:1: unknown action \"up?\" (the actions are "},
    };
    for (const Case& c : cases) {
        const ControlsFile f = parse(c.text);
        ASSERT_EQ(f.messages.size(), 1u);
        // rfind with position 0 tries no other place than the start, so a result of 0 means that
        // the message begins with the expected text.
        EXPECT_EQ(f.messages[0].rfind(c.message, 0), 0u) << f.messages[0];
        EXPECT_EQ(f.controls, Controls::defaults());
    }
}

TEST(FrontControlsFile, NoKeyEverEndsUpBoundTwice) {
    // Files full of clashes: whatever is refused, what is left binds every
    // key to one action only.
    const char* const files[] = {
        "up = W\ndown = W\nleft = W\n",
        "up = Down\ndown = Left\nleft = Right\nright = Up\n",
        "start = P\npause = Z\n",
        "up = J\ndown = H\nleft = L\nright = K\n",
        "quit = F1\ncheat = Escape\nmute = F2\nhelp = M\n",
    };
    // Some of these files are refused in part, as when three lines want W, and others only pass
    // keys round, as when start and pause trade theirs. The same two rules are checked for both.
    for (const char* text : files) {
        const ControlsFile f = parse(text);
        // One set for all the actions, filled with lowered names: a key already in it, under this
        // action or an earlier one and in whatever case, makes insert report false.
        std::set<std::string> seen;
        for (const Action a : hb::front::allActions())
            for (const std::string& k : f.controls.keys(a)) EXPECT_TRUE(seen.insert(lowered(k)).second) << k << " in\n" << text;
        // Refusing a line must not leave its action without a key either: it falls back to its
        // defaults.
        for (const Action a : hb::front::allActions()) EXPECT_FALSE(f.controls.keys(a).empty()) << hb::front::actionName(a) << " in\n" << text;
    }
}

// --- The file on disk ----------------------------------------------------------------

TEST(FrontControlsFile, AMissingFileMeansTheDefaultsWithoutAWord) {
    const std::filesystem::path dir = hb::test::workDir("controls_", "missing");
    // The file is missing, its folder is missing, or the path is empty, which is what
    // controlsFilePath gives when it knows no folder. Having no controls file is normal, so none
    // of the three gives a message.
    for (const std::string& path : {(dir / "controls.conf").string(), (dir / "no-folder" / "controls.conf").string(), std::string()}) {
        const ControlsFile f = hb::front::readControlsFile(path, fakeKnows);
        EXPECT_EQ(joined(f.messages, "\n"), "") << path;
        EXPECT_EQ(f.controls, Controls::defaults()) << path;
    }
}

TEST(FrontControlsFile, AFileOnDiskIsReadAndItsMessagesNameIt) {
    const std::filesystem::path dir = hb::test::workDir("controls_", "ondisk");
    const std::filesystem::path path = dir / "controls.conf";
    // The unnamed stream is closed at the end of this statement, so the text is on disk before it
    // is read back.
    std::ofstream(path) << "# mine\nup = W\nquit = Nope\n";
    const ControlsFile f = hb::front::readControlsFile(path.string(), fakeKnows);
    EXPECT_EQ(joined(f.messages, "\n"), path.string() + ":3: unknown key \"Nope\"; quit keeps its default keys");
    EXPECT_EQ(describe(f.controls), describe(defaultsWith({{Action::Up, {"W"}}})));
}

// Unlike a missing file, something that is there but cannot be used is reported, and none of it is
// applied.
TEST(FrontControlsFile, AFileThatCannotBeReadGivesTheDefaultsAndSaysSo) {
    const std::filesystem::path dir = hb::test::workDir("controls_", "unreadable");
    const std::filesystem::path folder = dir / "a-folder.conf";
    // The folder bears a file's name, so the name alone does not give it away.
    std::filesystem::create_directories(folder);
    const std::filesystem::path huge = dir / "huge.conf";
    {
        // The block closes the stream, so the file has its full size before it is read.
        std::ofstream out(huge);
        // Each round writes 8 characters, and 70 * 1024 / 8 = 8960 rounds make 71680 bytes, more
        // than the 65536 allowed. The "#" at the end of a round turns the next round's line into a
        // comment, so the text would parse well and size is the only reason to refuse it.
        for (int i = 0; i < 70 * 1024 / 8; ++i) out << "up = W\n#";
    }
    const std::filesystem::path pipe = dir / "pipe.conf";
    // mkfifo fails if the name is taken; stopping here keeps the pipe's case from testing
    // something else.
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    const std::filesystem::path dangling = dir / "dangling.conf";
    // The target is never created. The link itself exists, which sets this case apart from the
    // missing file that is passed over in silence.
    std::filesystem::create_symlink(dir / "gone.conf", dangling);
    struct Case {
        std::filesystem::path path;
        const char* says;
    };
    // A named pipe must not make the game wait for a writer.
    const Case cases[] = {{folder, "is a folder, not a file"},
                          {huge, "is larger than 64 KiB, which no controls file needs"},
                          {pipe, "is a named pipe, not a file"},
                          {dangling, "is a link to a file that does not exist"},
                          {"/dev/zero", "is a device, not a file"}};
    for (const Case& c : cases) {
        const ControlsFile f = hb::front::readControlsFile(c.path.string(), fakeKnows);
        ASSERT_EQ(f.messages.size(), 1u) << c.path;
        // The message has no line number, since the trouble is with the file as a whole and not
        // with one of its lines.
        EXPECT_EQ(f.messages[0], c.path.string() + ": " + c.says + "; the default keys are used");
        EXPECT_EQ(f.controls, Controls::defaults()) << c.path;
    }
}

// The two folders are passed in as arguments, so the cases need not change the environment of the
// test's own process.
TEST(FrontControlsFile, ItLivesInTheXdgConfigFolder) {
    struct Case {
        // nullptr stands for a variable that is not set, and "" for one that is set but empty;
        // both are treated alike.
        const char* xdg;
        const char* home;
        const char* path;
    };
    // An absolute XDG folder wins and needs no home folder. Otherwise the path goes through
    // .config in the home folder, and without a home folder either it is empty, which
    // readControlsFile takes as no file at all.
    const Case cases[] = {
        {"/cfg", "/home/ana", "/cfg/highway-borvale/controls.conf"},
        {nullptr, "/home/ana", "/home/ana/.config/highway-borvale/controls.conf"},
        {"", "/home/ana", "/home/ana/.config/highway-borvale/controls.conf"},
        // A relative folder is ignored.
        {"cfg", "/home/ana", "/home/ana/.config/highway-borvale/controls.conf"},
        {"/cfg", nullptr, "/cfg/highway-borvale/controls.conf"},
        {nullptr, nullptr, ""},
        {nullptr, "", ""},
    };
    // A null char pointer must not be written to a stream, so the failure message says "(unset)"
    // in its place.
    for (const Case& c : cases)
        EXPECT_EQ(hb::front::controlsFilePath(c.xdg, c.home), c.path)
            << (c.xdg ? c.xdg : "(unset)") << " " << (c.home ? c.home : "(unset)");
}

}  // namespace
