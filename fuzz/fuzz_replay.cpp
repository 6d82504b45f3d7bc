// Fuzzes the replay parser with arbitrary text. Every input is either
// parsed or refused with a message that names the file and a line; what is
// parsed writes back to text that parses to the very same steps and start
// state. A refusal
// shows no byte of the input that is not printable ASCII.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "run/Replay.h"

namespace {

[[noreturn]] void broken(const char* what, const std::string& detail) {
    std::fprintf(stderr, "fuzz_replay: %s: %s\n", what, detail.c_str());
    std::abort();
}

// The text a parsed replay stands for, one statement a line.
std::string writeBack(const hb::replay::Replay& r) {
    std::string text = "highway-replay 1\nseed " + std::to_string(r.seed) + "\n";
    if (r.cheat) text += *r.cheat ? "cheat on\n" : "cheat off\n";
    text += hb::replay::startLines(r.start);
    for (const hb::replay::Step& s : r.steps) {
        switch (s.kind) {
            case hb::replay::Step::Kind::Intervals:
                text += std::to_string(s.count) + " " + hb::replay::heldText(s.held) + "\n";
                break;
            case hb::replay::Step::Kind::Key: text += "key " + hb::replay::keyName(s.key) + "\n"; break;
            case hb::replay::Step::Kind::FocusOff: text += "focus off\n"; break;
            case hb::replay::Step::Kind::FocusOn: text += "focus on\n"; break;
        }
    }
    return text;
}

size_t lineCount(std::string_view text) {
    size_t n = 1;
    for (char c : text) n += c == '\n';
    return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    hb::replay::Replay r;
    std::string error;
    if (!hb::replay::parse(text, "in.replay", r, error)) {
        // "in.replay:LINE: what", LINE a line of the text.
        if (error.rfind("in.replay:", 0) != 0) broken("a refusal without the file name", error);
        const size_t colon = error.find(':', 10);
        if (colon == std::string::npos || colon == 10 || colon + 2 >= error.size()) broken("a refusal without a line or reason", error);
        const unsigned long line = std::strtoul(error.c_str() + 10, nullptr, 10);
        if (line < 1 || line > lineCount(text)) broken("a refusal naming a line the text does not have", error);
        for (char c : error)
            if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x7f)
                broken("a refusal with a control or non-ASCII byte", error);
        if (error.size() > 300) broken("a refusal too long to read", error);
        return 0;
    }
    size_t lastLine = 0;
    for (const hb::replay::Step& s : r.steps) {
        if (s.line < 1 || static_cast<size_t>(s.line) <= lastLine || static_cast<size_t>(s.line) > lineCount(text))
            broken("a step on a line out of order", std::to_string(s.line));
        lastLine = static_cast<size_t>(s.line);
        if (s.kind == hb::replay::Step::Kind::Intervals) {
            if (s.count == 0) broken("an interval run of zero", "");
            if ((s.held.bits & ~0x1fu) != 0) broken("held states beyond U D L R B", std::to_string(s.held.bits));
        }
    }
    // Runs of the same held states are merged, unless the sum would not fit.
    for (size_t i = 1; i < r.steps.size(); ++i) {
        const auto& a = r.steps[i - 1];
        const auto& b = r.steps[i];
        if (a.kind == hb::replay::Step::Kind::Intervals && b.kind == hb::replay::Step::Kind::Intervals && a.held == b.held &&
            a.count <= UINT64_MAX - b.count)
            broken("two runs of the same held states left apart", std::to_string(b.line));
    }
    // Written back and parsed again: the same seed and steps.
    const std::string again = writeBack(r);
    hb::replay::Replay r2;
    if (!hb::replay::parse(again, "again.replay", r2, error)) broken("the written-back replay is refused", error);
    if (r2.seed != r.seed || r2.cheat != r.cheat || r2.steps.size() != r.steps.size()) broken("the written-back replay differs", again);
    // The start state to the same bits (a minus zero too).
    if (hb::replay::startLines(r2.start) != hb::replay::startLines(r.start) || !(r2.start == r.start))
        broken("the written-back start state differs", again);
    for (size_t i = 0; i < r.steps.size(); ++i) {
        const auto& a = r.steps[i];
        const auto& b = r2.steps[i];
        if (a.kind != b.kind || a.count != b.count || !(a.held == b.held) || a.key != b.key)
            broken("the written-back replay differs at a step", std::to_string(i));
    }
    return 0;
}
