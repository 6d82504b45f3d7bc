#include "front/Controls.h"

#include <algorithm>
#include <cstdlib>

#include "assets/AssetFiles.h"

namespace hb::front {

namespace {

// A controls file is a few lines; anything far larger is not one.
constexpr size_t kMaxFileBytes = 64 * 1024;

struct ActionInfo {
    Action action;
    const char* name;
};

constexpr std::array<ActionInfo, kActionCount> kActions{{
    {Action::Up, "up"},
    {Action::Down, "down"},
    {Action::Left, "left"},
    {Action::Right, "right"},
    {Action::Start, "start"},
    {Action::Pause, "pause"},
    {Action::Quit, "quit"},
    {Action::Cheat, "cheat"},
    {Action::Mute, "mute"},
    {Action::Help, "help"},
}};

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

// One line of the file that names an action and keys SDL knows.
struct Binding {
    int line;
    Action action;
    std::vector<std::string> keys;  // SDL names, each once
    bool accepted = true;
};

}  // namespace

const std::array<Action, kActionCount>& allActions() {
    static const std::array<Action, kActionCount> kAll = [] {
        std::array<Action, kActionCount> all{};
        for (size_t i = 0; i < all.size(); ++i) all[i] = kActions[i].action;
        return all;
    }();
    return kAll;
}

const char* actionName(Action a) { return kActions[static_cast<size_t>(a)].name; }

std::optional<Action> actionFromName(std::string_view name) {
    for (const ActionInfo& a : kActions)
        if (sameName(name, a.name)) return a.action;
    return std::nullopt;
}

std::optional<components::TDXInputState> heldState(Action a) {
    switch (a) {
        case Action::Up: return components::isUp;
        case Action::Down: return components::isDown;
        case Action::Left: return components::isLeft;
        case Action::Right: return components::isRight;
        case Action::Start: return components::isButton1;
        default: return std::nullopt;
    }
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
    c.setKeys(Action::Up, {"Up", "K", "Keypad 8"});
    c.setKeys(Action::Down, {"Down", "J", "Keypad 2"});
    c.setKeys(Action::Left, {"Left", "H", "Keypad 4"});
    c.setKeys(Action::Right, {"Right", "L", "Keypad 6"});
    c.setKeys(Action::Start, {"Z"});
    c.setKeys(Action::Pause, {"P"});
    c.setKeys(Action::Quit, {"Escape"});
    c.setKeys(Action::Cheat, {"F1"});
    c.setKeys(Action::Mute, {"M"});
    c.setKeys(Action::Help, {"F2"});
    return c;
}

ControlsFile parseControls(std::string_view text, const std::string& fileName, const KeyNameCheck& isKey) {
    ControlsFile out;
    const Controls defaults = Controls::defaults();
    std::vector<std::pair<int, std::string>> problems;  // line, what is wrong
    const auto report = [&](int line, const std::string& what) { problems.emplace_back(line, what); };
    const auto keepsDefaults = [](Action a) { return std::string("; ") + actionName(a) + " keeps its default keys"; };

    // First every line on its own: its form, its action and its key names.
    std::vector<Binding> bindings;
    std::array<int, kActionCount> lineOf{};  // the line that set each action, 0 for none
    int lineNo = 0;
    // Editors on some systems start a UTF-8 file with a byte-order mark.
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    while (!text.empty()) {
        ++lineNo;
        const size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        if (const size_t hash = line.find('#'); hash != std::string_view::npos) line = line.substr(0, hash);
        line = trimmed(line);
        if (line.empty()) continue;

        const size_t eq = line.find('=');
        if (eq == std::string_view::npos) {
            report(lineNo, "no \"=\": a line is an action, \"=\" and its keys, as in \"up = Up, K, KP_8\"; the line is ignored");
            continue;
        }
        const std::string_view name = trimmed(line.substr(0, eq));
        const std::optional<Action> action = actionFromName(name);
        if (!action) {
            report(lineNo, "unknown action \"" + shown(name) + "\" (the actions are " + actionList() + "); the line is ignored");
            continue;
        }
        Binding b{lineNo, *action, {}};
        bool bad = false;
        std::string_view rest = line.substr(eq + 1);
        if (trimmed(rest).empty()) {
            report(lineNo, std::string("no keys for ") + actionName(*action) + keepsDefaults(*action));
            continue;
        }
        while (!bad) {
            const size_t comma = rest.find(',');
            const std::string_view written = trimmed(rest.substr(0, comma));
            if (written.empty()) {
                report(lineNo, "a key name is missing between commas" + keepsDefaults(*action));
                bad = true;
            } else if (const std::string key = sdlKeyName(written); hasControlCharacter(key) || !isKey(key)) {
                report(lineNo, "unknown key \"" + shown(written) + "\"" + keepsDefaults(*action));
                bad = true;
            } else {
                bool listed = false;
                for (const std::string& k : b.keys) listed = listed || sameName(k, key);
                if (!listed) b.keys.push_back(key);
            }
            if (comma == std::string_view::npos) break;
            rest.remove_prefix(comma + 1);
        }
        if (bad) continue;
        int& first = lineOf[static_cast<size_t>(*action)];
        if (first != 0) {
            report(lineNo, std::string(actionName(*action)) + " is set already on line " + std::to_string(first) +
                               "; the line is ignored");
            continue;
        }
        first = lineNo;
        bindings.push_back(std::move(b));
    }

    // Then the keys across actions: a key may do one thing only. A line that
    // takes a key another action keeps by default, or one an earlier line
    // took, is refused and its action goes back to its defaults (which may
    // in turn refuse a later line), until no key is bound twice.
    const auto keysNow = [&](Action a) -> const std::vector<std::string>& {
        for (const Binding& b : bindings)
            if (b.accepted && b.action == a) return b.keys;
        return defaults.keys(a);
    };
    const auto lineNow = [&](Action a) {
        for (const Binding& b : bindings)
            if (b.accepted && b.action == a) return b.line;
        return 0;
    };
    // The first clash of line `b` with an action set by default or by an
    // earlier line, as a message.
    const auto clash = [&](const Binding& b) -> std::optional<std::string> {
        for (const Action other : allActions()) {
            const int otherLine = lineNow(other);
            // A later line's clash is found when that line's turn comes.
            if (other == b.action || otherLine > b.line) continue;
            for (const std::string& key : b.keys) {
                for (const std::string& taken : keysNow(other)) {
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
                report(b.line, *why);
                b.accepted = false;
                refused = true;
                break;
            }
        }
    }

    // The messages in the order of their lines.
    std::stable_sort(problems.begin(), problems.end(), [](const auto& x, const auto& y) { return x.first < y.first; });
    for (auto& [line, what] : problems) out.messages.push_back(fileName + ":" + std::to_string(line) + ": " + what);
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

std::string controlsFilePath(const char* xdgConfigHome, const char* home) {
    constexpr const char* kTail = "/highway-borvale/controls.conf";
    // A relative XDG folder is to be ignored, as the XDG rules say.
    if (xdgConfigHome != nullptr && xdgConfigHome[0] == '/') return std::string(xdgConfigHome) + kTail;
    if (home != nullptr && home[0] != '\0') return std::string(home) + "/.config" + kTail;
    return {};
}

}  // namespace hb::front
