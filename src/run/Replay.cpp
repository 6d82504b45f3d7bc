#include "run/Replay.h"

#include <charconv>
#include <cstdint>

#include "assets/AssetFiles.h"
#include "run/Words.h"

namespace hb::replay {

namespace {

using run::words;

template <typename T>
bool parseUnsigned(std::string_view s, T& out) {
    return run::wholeNumber(s, out);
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

// A token of the file as an error message shows it: at most 32 bytes of
// it, and every byte that is not printable ASCII (a control character, a
// piece of a UTF-8 character) written as \xNN, so that what the message
// prints is what the file holds and a terminal is never sent controls.
std::string shown(std::string_view token) {
    static constexpr size_t kShownBytes = 32;
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    for (size_t i = 0; i < token.size() && i < kShownBytes; ++i) {
        const auto c = static_cast<unsigned char>(token[i]);
        if (c >= 0x20 && c < 0x7f && c != '\\') {
            out += static_cast<char>(c);
        } else if (c == '\\') {
            out += "\\\\";
        } else {
            out += "\\x";
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    if (token.size() > kShownBytes) out += "...";
    return out;
}

std::string mebibytes(uint64_t bytes) { return std::to_string(bytes >> 20) + " MiB"; }

// Takes the file's bytes in pieces of any size, cuts them into lines and
// parses each as it comes, so that only one line is held at a time.
class Parser {
public:
    Parser(const std::string& fileName, std::string& error) : fileName_(fileName), error_(error) {}

    bool feed(std::string_view bytes) {
        // The bytes up to the limit are parsed; the line that holds the
        // first byte past it is named.
        const uint64_t room = kMaxReplayBytes - total_;
        if (bytes.size() > room) {
            if (!lines(bytes.substr(0, static_cast<size_t>(room)))) return false;
            total_ = kMaxReplayBytes;
            ++lineNo_;
            return fail("the replay is larger than " + mebibytes(kMaxReplayBytes) + ", the most a replay file may hold");
        }
        total_ += bytes.size();
        return lines(bytes);
    }

    // The end of the file: the last line may end without a newline.
    bool finish(Replay& out) {
        if (!pending_.empty()) {
            const std::string last = std::move(pending_);
            pending_.clear();
            if (!line(last)) return false;
        }
        if (statements_ < 2) {
            if (lineNo_ == 0) lineNo_ = 1;
            return fail(statements_ == 0 ? "the file is empty: it must start with \"highway-replay 1\"" : "the \"seed S\" line is missing");
        }
        out = std::move(r_);
        return true;
    }

private:
    bool lines(std::string_view bytes) {
        while (!bytes.empty()) {
            const size_t newline = bytes.find('\n');
            const std::string_view piece = bytes.substr(0, newline);
            if (pending_.size() + piece.size() > kMaxLineBytes) {
                ++lineNo_;
                return fail("the line is longer than " + std::to_string(kMaxLineBytes) + " bytes, the most a replay line may hold");
            }
            if (newline == std::string_view::npos) {
                pending_.append(piece);
                return true;
            }
            bool ok;
            if (pending_.empty()) {
                ok = line(piece);
            } else {
                pending_.append(piece);
                ok = line(pending_);
                pending_.clear();
            }
            if (!ok) return false;
            bytes.remove_prefix(newline + 1);
        }
        return true;
    }

    bool fail(const std::string& what) {
        error_ = fileName_ + ":" + std::to_string(lineNo_) + ": " + what;
        return false;
    }

    bool line(std::string_view line) {
        ++lineNo_;
        // Editors on some systems start a UTF-8 file with a byte-order mark.
        if (lineNo_ == 1 && line.substr(0, 3) == "\xEF\xBB\xBF") line.remove_prefix(3);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (const size_t hash = line.find('#'); hash != std::string_view::npos) line = line.substr(0, hash);
        const auto w = words(line);
        if (w.empty()) return true;
        if (statements_ == 0) {
            if (w.size() != 2 || w[0] != "highway-replay" || w[1] != "1") return fail("the first line must be \"highway-replay 1\"");
            ++statements_;
            return true;
        }
        if (statements_ == 1) {
            if (w.size() != 2 || w[0] != "seed" || !parseUnsigned(w[1], r_.seed))
                return fail("the second line must be \"seed S\" with S a 32-bit unsigned decimal number");
            ++statements_;
            return true;
        }
        const bool afterSeed = statements_ == 2;
        ++statements_;
        Step step;
        step.line = static_cast<int>(lineNo_);  // below INT_MAX: the file is at most kMaxReplayBytes
        if (w[0] == "cheat") {
            if (w.size() != 2 || (w[1] != "on" && w[1] != "off")) return fail("\"cheat\" takes on or off");
            if (!afterSeed) return fail("\"cheat on|off\" may come only once, right after the seed line");
            r_.cheat = w[1] == "on";
            return true;
        }
        if (w[0] == "speed") {
            uint64_t percent = 0;
            if (w.size() != 2 || !parseUnsigned(w[1], percent) || percent < 50 || percent > 99)
                return fail("\"speed\" takes a whole percentage from 50 to 99");
            if (r_.speed || stepsBegun_) return fail("\"speed N\" may come only once, before the first interval, key or focus line");
            r_.speed = static_cast<int>(percent);
            return true;
        }
        stepsBegun_ = true;
        if (w[0] == "key") {
            if (w.size() != 2) return fail("\"key\" takes one name: esc, p, f1 or a virtual-key code");
            step.kind = Step::Kind::Key;
            if (w[1] == "esc") step.key = 27;
            else if (w[1] == "p") step.key = 80;
            else if (w[1] == "f1") step.key = 112;
            else if (!parseUnsigned(w[1], step.key)) return fail("unknown key \"" + shown(w[1]) + "\"");
        } else if (w[0] == "focus") {
            if (w.size() != 2 || (w[1] != "on" && w[1] != "off")) return fail("\"focus\" takes on or off");
            step.kind = w[1] == "on" ? Step::Kind::FocusOn : Step::Kind::FocusOff;
        } else {
            if (w.size() != 2) return fail("expected \"COUNT HELD\", \"key NAME\" or \"focus on|off\"");
            if (!parseUnsigned(w[0], step.count) || step.count == 0)
                return fail("the interval count \"" + shown(w[0]) + "\" is not a whole number of 1 or more");
            if (!parseHeld(w[1], step.held))
                return fail("the held states \"" + shown(w[1]) + "\" are not \"-\" or letters of U, D, L, R, B each at most once");
            step.kind = Step::Kind::Intervals;
            // A run of lines holding the same states is one step: a replay
            // written a line per tick takes the memory of its changes.
            if (!r_.steps.empty()) {
                Step& last = r_.steps.back();
                if (last.kind == Step::Kind::Intervals && last.held == step.held && last.count <= UINT64_MAX - step.count) {
                    last.count += step.count;
                    return true;
                }
            }
        }
        r_.steps.push_back(step);
        return true;
    }

    const std::string& fileName_;
    std::string& error_;
    Replay r_;
    std::string pending_;  // the line read so far, at most kMaxLineBytes
    uint64_t total_ = 0;
    uint64_t lineNo_ = 0;
    int statements_ = 0;  // the header and the seed come first, in that order
    bool stepsBegun_ = false;  // an interval, key or focus line has come
};

}  // namespace

bool parse(std::string_view text, const std::string& fileName, Replay& out, std::string& error) {
    Parser parser(fileName, error);
    return parser.feed(text) && parser.finish(out);
}

bool load(const std::string& path, Replay& out, std::string& error) {
    Parser parser(path, error);
    assets::ReadProblem problem;
    const auto feed = [&parser](std::string_view piece) { return parser.feed(piece); };
    if (assets::readBoundedStream(path, kMaxReplayBytes, feed, problem)) return parser.finish(out);
    // Stopped: the parser has said what is wrong with the text.
    if (problem.failure == assets::ReadFailure::Stopped) return false;
    error = path + ": " + (problem.failure == assets::ReadFailure::Folder ? "is a folder, not a replay file" : problem.why);
    return false;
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

void Recorder::begin(uint32_t seed, bool cheat, int speedPercent) {
    begun_ = true;
    text_ = "highway-replay 1\nseed " + std::to_string(seed) + "\n";
    text_ += cheat ? "cheat on\n" : "cheat off\n";
    if (speedPercent < 100) text_ += "speed " + std::to_string(speedPercent) + "\n";
    runCount_ = 0;
}

void Recorder::flushRun() {
    if (runCount_ == 0) return;
    text_ += std::to_string(runCount_) + " " + heldText(runHeld_) + "\n";
    runCount_ = 0;
}

void Recorder::tick(components::TDXInputStates held) {
    if (!begun_) return;
    if (runCount_ > 0 && !(held == runHeld_)) flushRun();
    runHeld_ = held;
    ++runCount_;
}

void Recorder::key(uint16_t key) {
    if (!begun_) return;
    flushRun();
    text_ += "key " + keyName(key) + "\n";
}

void Recorder::focus(bool on) {
    if (!begun_) return;
    flushRun();
    text_ += on ? "focus on\n" : "focus off\n";
}

std::string Recorder::text() const {
    std::string out = text_;
    if (runCount_ > 0) out += std::to_string(runCount_) + " " + heldText(runHeld_) + "\n";
    return out;
}

bool Recorder::close(std::string& error) {
    if (!file_.isOpen()) return true;
    file_.write(text());
    return file_.commit("the replay", error);
}

}  // namespace hb::replay
