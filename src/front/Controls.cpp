#include "front/Controls.h"

#include <algorithm>
#include <cstdlib>

#include "assets/AssetFiles.h"

namespace hb::front {

namespace {

// A controls file is a few lines; anything far larger is not one.
constexpr size_t kMaxFileBytes = 64 * 1024;

// Everything about an action, one row each, in the order of Action (the
// order of the controls card and of the file's list of actions).
struct ActionInfo {
    Action action;
    const char* name;                             // in the controls file
    std::array<const char*, 3> keys;              // its default keys, SDL's names; unused places are null
    const char* what;                             // on the controls card
    std::optional<components::TDXInputState> held;  // the state its keys hold; none for a press
    std::optional<PadButton> pad;                 // the pad's control that does it
};

constexpr std::array<ActionInfo, kActionCount> kActions{{
    {Action::Up, "up", {"Up", "K", "Keypad 8"}, "andar para cima", components::isUp, PadButton::Up},
    {Action::Down, "down", {"Down", "J", "Keypad 2"}, "andar para baixo", components::isDown, PadButton::Down},
    {Action::Left, "left", {"Left", "H", "Keypad 4"}, "andar para a esquerda", components::isLeft, PadButton::Left},
    {Action::Right, "right", {"Right", "L", "Keypad 6"}, "andar para a direita", components::isRight, PadButton::Right},
    {Action::Start, "start", {"Z"}, "começar", components::isButton1, PadButton::South},
    {Action::Pause, "pause", {"P"}, "pausar / continuar", std::nullopt, PadButton::Start},
    {Action::Quit, "quit", {"Escape"}, "sair", std::nullopt, PadButton::Back},
    {Action::Cheat, "cheat", {"F1"}, "vida extra (trapaça)", std::nullopt, std::nullopt},
    {Action::Mute, "mute", {"M"}, "som ligado / desligado", std::nullopt, std::nullopt},
    {Action::Help, "help", {"F2"}, "ver os controles", std::nullopt, std::nullopt},
}};

// What the controls card says of the four walking actions on one line.
constexpr const char* kWalkText = "andar";

constexpr bool rowsInActionOrder() {
    for (size_t i = 0; i < kActions.size(); ++i)
        if (static_cast<size_t>(kActions[i].action) != i) return false;
    return true;
}
static_assert(rowsInActionOrder(), "the actions' table is looked up by Action");

const ActionInfo& info(Action a) { return kActions[static_cast<size_t>(a)]; }

char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool sameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (lower(a[i]) != lower(b[i])) return false;
    return true;
}

std::string_view trimmed(std::string_view s) {
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v'; };
    while (!s.empty() && blank(s.front())) s.remove_prefix(1);
    while (!s.empty() && blank(s.back())) s.remove_suffix(1);
    return s;
}

// A name with a control character in it (a NUL, say) names no key, even
// when what comes before that character would.
bool hasControlCharacter(std::string_view s) {
    for (const char c : s)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return true;
    return false;
}

// A name as a message shows it: control characters as '?', so that a
// message stays one plain line.
std::string shown(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
    return out;
}

std::string actionList() {
    std::string out;
    for (const ActionInfo& a : kActions) out += std::string(out.empty() ? "" : ", ") + a.name;
    return out;
}

// One line of the file that names an action and keys the host knows.
struct Binding {
    int line;
    Action action;
    std::vector<std::string> keys;  // SDL names, each once
    bool accepted = true;
};

// What is wrong with the file, line by line, as its messages will say.
class Problems {
public:
    // Kept in the order of their lines, and of their finding within a line
    // (a line's clash is found after the lines below it were read).
    void add(int line, std::string what) {
        size_t at = list_.size();
        while (at > 0 && list_[at - 1].first > line) --at;
        list_.emplace(list_.begin() + static_cast<std::ptrdiff_t>(at), line, std::move(what));
    }
    // "controls.conf:3: ..." for each, in the order of their lines.
    std::vector<std::string> messages(const std::string& fileName) const {
        std::vector<std::string> out;
        for (const auto& [line, what] : list_) out.push_back(fileName + ":" + std::to_string(line) + ": " + what);
        return out;
    }

private:
    std::vector<std::pair<int, std::string>> list_;  // line, what is wrong
};

std::string keepsDefaults(Action a) { return std::string("; ") + actionName(a) + " keeps its default keys"; }

// The keys a line lists after its "=", as SDL names, each once; nothing,
// with `why` said, when the list is empty, has a gap or names a key the
// host does not know.
std::optional<std::vector<std::string>> listedKeys(std::string_view list, Action action, const KeyNameCheck& isKey,
                                                   std::string& why) {
    if (trimmed(list).empty()) {
        why = std::string("no keys for ") + actionName(action) + keepsDefaults(action);
        return std::nullopt;
    }
    std::vector<std::string> keys;
    for (;;) {
        const size_t comma = list.find(',');
        const std::string_view written = trimmed(list.substr(0, comma));
        if (written.empty()) {
            why = "a key name is missing between commas" + keepsDefaults(action);
            return std::nullopt;
        }
        const std::string key = sdlKeyName(written);
        if (hasControlCharacter(key) || !isKey(key)) {
            why = "unknown key \"" + shown(written) + "\"" + keepsDefaults(action);
            return std::nullopt;
        }
        if (std::none_of(keys.begin(), keys.end(), [&](const std::string& k) { return sameName(k, key); })) keys.push_back(key);
        if (comma == std::string_view::npos) return keys;
        list.remove_prefix(comma + 1);
    }
}

// What one line of the file binds, its comment left out: nothing for a
// blank line, and nothing, with the reason in `problems`, for a line that
// is not an action, "=" and keys the host knows.
std::optional<Binding> lineBinding(std::string_view line, int lineNo, const KeyNameCheck& isKey, Problems& problems) {
    if (const size_t hash = line.find('#'); hash != std::string_view::npos) line = line.substr(0, hash);
    line = trimmed(line);
    if (line.empty()) return std::nullopt;
    const size_t eq = line.find('=');
    if (eq == std::string_view::npos) {
        problems.add(lineNo, "no \"=\": a line is an action, \"=\" and its keys, as in \"up = Up, K, KP_8\"; the line is ignored");
        return std::nullopt;
    }
    const std::string_view name = trimmed(line.substr(0, eq));
    const std::optional<Action> action = actionFromName(name);
    if (!action) {
        problems.add(lineNo, "unknown action \"" + shown(name) + "\" (the actions are " + actionList() + "); the line is ignored");
        return std::nullopt;
    }
    std::string why;
    std::optional<std::vector<std::string>> keys = listedKeys(line.substr(eq + 1), *action, isKey, why);
    if (!keys) {
        problems.add(lineNo, why);
        return std::nullopt;
    }
    return Binding{lineNo, *action, std::move(*keys)};
}

// The lines of the file that bind an action, each on its own: an action's
// first good line only, as a second one for the same action is refused.
std::vector<Binding> fileBindings(std::string_view text, const KeyNameCheck& isKey, Problems& problems) {
    std::vector<Binding> bindings;
    std::array<int, kActionCount> lineOf{};  // the line that set each action, 0 for none
    // Editors on some systems start a UTF-8 file with a byte-order mark.
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    for (int lineNo = 1; !text.empty(); ++lineNo) {
        const size_t end = text.find('\n');
        const std::string_view line = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        std::optional<Binding> b = lineBinding(line, lineNo, isKey, problems);
        if (!b) continue;
        int& first = lineOf[static_cast<size_t>(b->action)];
        if (first != 0) {
            problems.add(lineNo, std::string(actionName(b->action)) + " is set already on line " + std::to_string(first) +
                                     "; the line is ignored");
            continue;
        }
        first = lineNo;
        bindings.push_back(std::move(*b));
    }
    return bindings;
}

// The keys across actions: a key may do one thing only. A line that takes
// a key another action keeps by default, or one an earlier line took, is
// refused and its action goes back to its defaults (which may in turn
// refuse a later line), until no key is bound twice.
void refuseKeysTakenTwice(std::vector<Binding>& bindings, Problems& problems) {
    const Controls defaults = Controls::defaults();
    const auto acceptedLine = [&](Action a) -> const Binding* {
        for (const Binding& b : bindings)
            if (b.accepted && b.action == a) return &b;
        return nullptr;
    };
    // The first clash of line `b` with an action set by default or by an
    // earlier line, as a message.
    const auto clash = [&](const Binding& b) -> std::optional<std::string> {
        for (const Action other : allActions()) {
            const Binding* set = acceptedLine(other);
            const int otherLine = set != nullptr ? set->line : 0;
            // A later line's clash is found when that line's turn comes.
            if (other == b.action || otherLine > b.line) continue;
            for (const std::string& key : b.keys) {
                for (const std::string& taken : set != nullptr ? set->keys : defaults.keys(other)) {
                    if (!sameName(key, taken)) continue;
                    if (otherLine == 0) return key + " is a default key of " + actionName(other) + keepsDefaults(b.action);
                    return key + " is bound to " + actionName(other) + " already (line " + std::to_string(otherLine) + ")" +
                           keepsDefaults(b.action);
                }
            }
        }
        return std::nullopt;
    };
    for (bool refused = true; refused;) {
        refused = false;
        for (Binding& b : bindings) {
            if (!b.accepted) continue;
            if (const std::optional<std::string> why = clash(b)) {
                problems.add(b.line, *why);
                b.accepted = false;
                refused = true;
                break;
            }
        }
    }
}

// The keys of one of the walking sets (every walking action's first key,
// or every one's second...) as one name, in the order up, down, left,
// right: the arrows are "Setas", four keypad keys "Num 8 2 4 6", four
// one-character keys "K J H L"; nothing for any other four, which the card
// lists one action a line.
std::optional<std::string> walkingSet(const std::array<std::string, 4>& keys) {
    constexpr std::array<const char*, 4> kArrows{"Up", "Down", "Left", "Right"};
    bool arrows = true;
    for (size_t i = 0; i < keys.size(); ++i) arrows = arrows && sameName(keys[i], kArrows[i]);
    if (arrows) return "Setas";
    constexpr std::string_view kNum = "Num ";
    std::string keypad = "Num", plain;
    bool onKeypad = true, short_ = true;
    for (const std::string& k : keys) {
        const std::string label = keyLabel(k);
        const bool num = label.size() == kNum.size() + 1 && label.compare(0, kNum.size(), kNum) == 0;
        onKeypad = onKeypad && num;
        if (num) keypad += " " + label.substr(kNum.size());
        short_ = short_ && label.size() == 1;
        plain += (plain.empty() ? "" : " ") + label;
    }
    if (onKeypad) return keypad;
    if (short_) return plain;
    return std::nullopt;
}

// The walking actions' one line, when their keys make one (see
// controlLines).
std::optional<ControlLine> walkingLine(const Controls& c) {
    const std::array<Action, 4> walk{Action::Up, Action::Down, Action::Left, Action::Right};
    const size_t n = c.keys(Action::Up).size();
    if (n == 0) return std::nullopt;
    for (const Action a : walk)
        if (c.keys(a).size() != n) return std::nullopt;
    std::string keys;
    for (size_t i = 0; i < n; ++i) {
        std::array<std::string, 4> set;
        for (size_t d = 0; d < walk.size(); ++d) set[d] = c.keys(walk[d])[i];
        const std::optional<std::string> name = walkingSet(set);
        if (!name) return std::nullopt;
        keys += (keys.empty() ? "" : ", ") + *name;
    }
    return ControlLine{keys, kWalkText, false};
}

}  // namespace

const std::array<Action, kActionCount>& allActions() {
    static const std::array<Action, kActionCount> kAll = [] {
        std::array<Action, kActionCount> all{};
        for (size_t i = 0; i < all.size(); ++i) all[i] = kActions[i].action;
        return all;
    }();
    return kAll;
}

const char* actionName(Action a) { return info(a).name; }

std::optional<Action> actionFromName(std::string_view name) {
    for (const ActionInfo& a : kActions)
        if (sameName(name, a.name)) return a.action;
    return std::nullopt;
}

std::optional<components::TDXInputState> heldState(Action a) { return info(a).held; }

const char* actionText(Action a) { return info(a).what; }

std::optional<PadButton> padButton(Action a) { return info(a).pad; }

std::optional<Action> padAction(PadButton b) {
    for (const ActionInfo& a : kActions)
        if (a.pad == b) return a.action;
    return std::nullopt;
}

components::TDXInputStates padStates(uint32_t heldButtons) {
    components::TDXInputStates s;
    for (const ActionInfo& a : kActions)
        if (a.held && a.pad && (heldButtons & padBit(*a.pad)) != 0) s.add(*a.held);
    return s;
}

std::string sdlKeyName(std::string_view written) {
    const std::string_view w = trimmed(written);
    if (sameName(w, "comma")) return ",";
    if (sameName(w, "equals")) return "=";
    if (sameName(w, "hash")) return "#";
    // A single character is that key, an underscore included.
    if (w.size() <= 1) return std::string(w);
    std::string out;
    std::string_view rest = w;
    if (rest.size() > 3 && sameName(rest.substr(0, 3), "kp_")) {
        out = "Keypad ";
        rest.remove_prefix(3);
    }
    for (const char c : rest) out += c == '_' ? ' ' : c;
    return out;
}

std::string keyLabel(std::string_view sdlName) {
    static constexpr std::pair<std::string_view, std::string_view> kLabels[] = {
        {"Up", "Seta acima"},
        {"Down", "Seta abaixo"},
        {"Left", "Seta esquerda"},
        {"Right", "Seta direita"},
        {"Space", "Espaço"},
        {"Return", "Enter"},
        {"Escape", "Esc"},
        {"Left Shift", "Shift esquerdo"},
        {"Right Shift", "Shift direito"},
        {"Left Ctrl", "Ctrl esquerdo"},
        {"Right Ctrl", "Ctrl direito"},
        {"Left Alt", "Alt esquerdo"},
        {"Right Alt", "Alt direito"},
        {"Left GUI", "Super esquerdo"},
        {"Right GUI", "Super direito"},
        {"CapsLock", "Caps Lock"},
        {"PageUp", "Page Up"},
        {"PageDown", "Page Down"},
    };
    for (const auto& [sdl, label] : kLabels)
        if (sameName(sdlName, sdl)) return std::string(label);
    // The keypad's keys: "Keypad 8" is "Num 8", "Keypad Enter" "Num Enter".
    constexpr std::string_view kKeypad = "Keypad ";
    if (sdlName.size() > kKeypad.size() && sameName(sdlName.substr(0, kKeypad.size()), kKeypad))
        return "Num " + keyLabel(sdlName.substr(kKeypad.size()));
    // SDL's own name, each word with a capital as SDL writes them, whatever
    // the case of the controls file.
    std::string out(sdlName);
    for (size_t i = 0; i < out.size(); ++i)
        if ((i == 0 || out[i - 1] == ' ') && out[i] >= 'a' && out[i] <= 'z') out[i] = static_cast<char>(out[i] - 'a' + 'A');
    return out;
}

Controls Controls::defaults() {
    Controls c;
    for (const ActionInfo& a : kActions) {
        std::vector<std::string> keys;
        for (const char* k : a.keys)
            if (k != nullptr) keys.emplace_back(k);
        c.setKeys(a.action, std::move(keys));
    }
    return c;
}

std::vector<ControlLine> controlLines(const Controls& controls) {
    std::vector<ControlLine> lines;
    const std::optional<ControlLine> walking = walkingLine(controls);
    if (walking) lines.push_back(*walking);
    for (const ActionInfo& a : kActions) {
        if (walking && a.action <= Action::Right) continue;
        std::string keys;
        for (const std::string& k : controls.keys(a.action)) keys += (keys.empty() ? "" : ", ") + keyLabel(k);
        lines.push_back({keys.empty() ? "-" : keys, a.what, a.action == Action::Cheat});
    }
    return lines;
}

std::string firstKeyLabel(const Controls& controls, Action a) {
    return controls.keys(a).empty() ? "-" : keyLabel(controls.keys(a).front());
}

ControlsFile parseControls(std::string_view text, const std::string& fileName, const KeyNameCheck& isKey) {
    Problems problems;
    std::vector<Binding> bindings = fileBindings(text, isKey, problems);
    refuseKeysTakenTwice(bindings, problems);
    ControlsFile out;
    out.messages = problems.messages(fileName);
    for (const Binding& b : bindings)
        if (b.accepted) out.controls.setKeys(b.action, b.keys);
    return out;
}

ControlsFile readControlsFile(const std::string& path, const KeyNameCheck& isKey) {
    if (path.empty()) return {};
    std::string text;
    assets::ReadProblem problem;
    if (!assets::readBoundedFile(path, kMaxFileBytes, text, problem)) {
        ControlsFile out;
        // No file (or no folder for it): the defaults, and nothing to say.
        if (problem.failure == assets::ReadFailure::Missing) return out;
        std::string why = problem.why;
        if (problem.failure == assets::ReadFailure::TooLarge) why += ", which no controls file needs";
        out.messages.push_back(path + ": " + why + "; the default keys are used");
        return out;
    }
    return parseControls(text, path, isKey);
}

ControlsFile readControls(Storage& store, const KeyNameCheck& isKey) {
    std::string text, error;
    const ReadStatus status = store.read(kControlsFile, kMaxFileBytes, text, error);
    if (status == ReadStatus::Missing) return {};
    if (status == ReadStatus::Read) return parseControls(text, store.path(kControlsFile), isKey);
    // A refusal's error names the file already; the others' do not.
    std::string why = error;
    if (status == ReadStatus::TooLarge) why = store.path(kControlsFile) + ": is larger than 64 KiB, which no controls file needs";
    else if (status != ReadStatus::Refused || why.empty()) why = store.path(kControlsFile) + ": " + (why.empty() ? "cannot be read" : why);
    ControlsFile out;
    out.messages.push_back(why + "; the default keys are used");
    return out;
}

bool saveControls(Storage& store, std::string_view text, std::string& error) {
    if (text.empty()) {
        if (store.remove(kControlsFile)) return true;
        error = store.path(kControlsFile) + ": could not be removed";
        return false;
    }
    return store.write(kControlsFile, text, "the controls", error);
}

std::string controlsFilePath(const char* xdgConfigHome, const char* home) {
    constexpr const char* kTail = "/highway-borvale/controls.conf";
    // A relative XDG folder is to be ignored, as the XDG rules say.
    if (xdgConfigHome != nullptr && xdgConfigHome[0] == '/') return std::string(xdgConfigHome) + kTail;
    if (home != nullptr && home[0] != '\0') return std::string(home) + "/.config" + kTail;
    return {};
}

}  // namespace hb::front
