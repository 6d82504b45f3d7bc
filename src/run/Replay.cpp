#include "run/Replay.h"

#include <cerrno>
#include <charconv>
#include <cstring>
#include <fstream>
#include <iterator>

namespace hb::replay {

namespace {

std::vector<std::string_view> words(std::string_view line) {
    std::vector<std::string_view> out;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
        const size_t start = i;
        while (i < line.size() && line[i] != ' ' && line[i] != '\t') ++i;
        if (i > start) out.push_back(line.substr(start, i - start));
    }
    return out;
}

template <typename T>
bool parseUnsigned(std::string_view s, T& out) {
    if (s.empty() || s[0] < '0' || s[0] > '9') return false;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    return ec == std::errc() && end == s.data() + s.size();
}

bool parseHeld(std::string_view s, components::TDXInputStates& held) {
    held = {};
    if (s == "-") return true;
    for (char c : s) {
        components::TDXInputState st;
        switch (c) {
            case 'U': st = components::isUp; break;
            case 'D': st = components::isDown; break;
            case 'L': st = components::isLeft; break;
            case 'R': st = components::isRight; break;
            case 'B': st = components::isButton1; break;
            default: return false;
        }
        if (held.contains(st)) return false;
        held.add(st);
    }
    return true;
}

}  // namespace

bool parse(std::string_view text, const std::string& fileName, Replay& out, std::string& error) {
    Replay r;
    int lineNo = 0;
    int statements = 0;  // the header and the seed come first, in that order
    size_t pos = 0;
    auto fail = [&](const std::string& what) {
        error = fileName + ":" + std::to_string(lineNo) + ": " + what;
        return false;
    };
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(pos, end - pos);
        pos = end + 1;
        ++lineNo;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (const size_t hash = line.find('#'); hash != std::string_view::npos) line = line.substr(0, hash);
        const auto w = words(line);
        if (w.empty()) continue;
        if (statements == 0) {
            if (w.size() != 2 || w[0] != "highway-replay" || w[1] != "1")
                return fail("the first line must be \"highway-replay 1\"");
            ++statements;
            continue;
        }
        if (statements == 1) {
            if (w.size() != 2 || w[0] != "seed" || !parseUnsigned(w[1], r.seed))
                return fail("the second line must be \"seed S\" with S a 32-bit unsigned decimal number");
            ++statements;
            continue;
        }
        Step step;
        step.line = lineNo;
        if (w[0] == "key") {
            if (w.size() != 2) return fail("\"key\" takes one name: esc, p, f1 or a virtual-key code");
            step.kind = Step::Kind::Key;
            if (w[1] == "esc") step.key = 27;
            else if (w[1] == "p") step.key = 80;
            else if (w[1] == "f1") step.key = 112;
            else if (!parseUnsigned(w[1], step.key)) return fail("unknown key \"" + std::string(w[1]) + "\"");
        } else if (w[0] == "focus") {
            if (w.size() != 2 || (w[1] != "on" && w[1] != "off")) return fail("\"focus\" takes on or off");
            step.kind = w[1] == "on" ? Step::Kind::FocusOn : Step::Kind::FocusOff;
        } else {
            if (w.size() != 2) return fail("expected \"COUNT HELD\", \"key NAME\" or \"focus on|off\"");
            if (!parseUnsigned(w[0], step.count) || step.count == 0)
                return fail("the interval count \"" + std::string(w[0]) + "\" is not a whole number of 1 or more");
            if (!parseHeld(w[1], step.held))
                return fail("the held states \"" + std::string(w[1]) + "\" are not \"-\" or letters of U, D, L, R, B each at most once");
            step.kind = Step::Kind::Intervals;
        }
        r.steps.push_back(step);
        ++statements;
    }
    if (statements < 2) {
        lineNo = lineNo == 0 ? 1 : lineNo;
        return fail(statements == 0 ? "the file is empty: it must start with \"highway-replay 1\"" : "the \"seed S\" line is missing");
    }
    out = std::move(r);
    return true;
}

bool load(const std::string& path, Replay& out, std::string& error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = path + ": cannot be opened: " + std::strerror(errno);
        return false;
    }
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) {
        error = path + ": cannot be read";
        return false;
    }
    return parse(text, path, out, error);
}

std::string heldText(components::TDXInputStates held) {
    std::string s;
    if (held.contains(components::isUp)) s += 'U';
    if (held.contains(components::isDown)) s += 'D';
    if (held.contains(components::isLeft)) s += 'L';
    if (held.contains(components::isRight)) s += 'R';
    if (held.contains(components::isButton1)) s += 'B';
    return s.empty() ? "-" : s;
}

std::string keyName(uint16_t key) {
    switch (key) {
        case 27: return "esc";
        case 80: return "p";
        case 112: return "f1";
        default: return std::to_string(key);
    }
}

bool Recorder::open(const std::string& path, uint32_t seed, std::string& error) {
    if (!file_.open(path, error)) return false;
    write("highway-replay 1\n");
    write("seed " + std::to_string(seed) + "\n");
    return true;
}

void Recorder::flushRun() {
    if (runCount_ == 0) return;
    write(std::to_string(runCount_) + " " + heldText(runHeld_) + "\n");
    runCount_ = 0;
}

void Recorder::tick(components::TDXInputStates held) {
    if (runCount_ > 0 && !(held == runHeld_)) flushRun();
    runHeld_ = held;
    ++runCount_;
}

void Recorder::key(uint16_t key) {
    flushRun();
    write("key " + keyName(key) + "\n");
}

void Recorder::focus(bool on) {
    flushRun();
    write(on ? "focus on\n" : "focus off\n");
}

bool Recorder::close(std::string& error) {
    if (!file_.isOpen()) return true;
    flushRun();
    return file_.commit("the replay", error);
}

}  // namespace hb::replay
