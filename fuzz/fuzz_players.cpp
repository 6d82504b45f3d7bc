// Fuzzes the players' files with arbitrary text, read both as a records
// table and as a controls file.
//
// The table: its sound lines are records that format back to a table read
// as the very same records, best first and at most ten; every other line is
// named with a line the text has; a game entered into it (by hand and
// through a store holding the text) leaves a sound table that keeps the
// records it did not push off, and a text that was not all sound is kept
// aside whole.
//
// The controls: no key ends up bound twice, whatever the lines say; every
// action has keys; every message names the file and a line it has.
#include <algorithm>
#include <cctype>
#include <ctime>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "front/Controls.h"
#include "front/MemoryStorage.h"
#include "front/Records.h"

namespace {

namespace front = hb::front;

[[noreturn]] void broken(const char* what, const std::string& detail) {
    std::fprintf(stderr, "fuzz_players: %s: %s\n", what, detail.c_str());
    std::abort();
}

size_t lineCount(std::string_view text) {
    size_t n = 1;
    for (char c : text) n += c == '\n';
    return n;
}

// A problem or message starts with "LINE: " (after `prefix`), LINE a line
// of the text.
void namesALine(const std::string& message, const std::string& prefix, std::string_view text) {
    if (message.compare(0, prefix.size(), prefix) != 0) broken("a message without its prefix", message);
    char* end = nullptr;
    const unsigned long line = std::strtoul(message.c_str() + prefix.size(), &end, 10);
    if (line < 1 || line > lineCount(text) || end == nullptr || std::strncmp(end, ": ", 2) != 0)
        broken("a message naming no line the text has", message);
}

void soundTable(const std::vector<front::Record>& records, const char* where) {
    if (records.size() > front::kMaxRecords) broken("more than ten records", where);
    for (size_t i = 1; i < records.size(); ++i)
        if (records[i - 1].score < records[i].score) broken("records not best first", where);
    // Formatted, it reads back as the same records, and formats to itself.
    const std::string text = front::formatTable(records);
    std::vector<front::Record> back;
    std::string error;
    if (!front::parseTable(text, back, error)) broken("a formatted table is refused", std::string(where) + ": " + error);
    if (!(back == records)) broken("a formatted table reads back otherwise", where);
    if (front::formatTable(back) != text) broken("a table formats otherwise the second time", where);
}

// A record made of the input's first bytes, so that it lands anywhere.
front::Record someRecord(std::string_view text) {
    uint8_t b[8] = {};
    std::memcpy(b, text.data(), std::min(text.size(), sizeof b));
    front::Record r;
    r.score = static_cast<uint32_t>(b[0] | (b[1] << 8) | (b[2] << 16)) % 3000;
    r.phase = b[3];
    r.assisted = b[4] & 1;
    r.cheat = b[4] & 2;
    r.when = "2026-12-" + std::to_string(10 + b[5] % 20) + " 10:00:0" + std::to_string(b[6] % 10);
    r.replay = "new.replay";
    return r;
}

void enterByHand(const std::vector<front::Record>& table, const front::Record& r, bool past) {
    std::vector<front::Record> after = table, dropped;
    const size_t place = past ? front::enterPastRecord(after, r, &dropped) : front::enterRecord(after, r, &dropped);
    soundTable(after, past ? "after enterPastRecord" : "after enterRecord");
    if (after.size() + dropped.size() != table.size() + 1) broken("a record lost or made on entering", std::to_string(place));
    if (place > 0 && !(after[place - 1] == r)) broken("the record is not at its place", std::to_string(place));
    if (place == 0 && (dropped.empty() || !(dropped.back() == r))) broken("a record that did not enter is not handed back", "");
}

void fuzzTable(std::string_view text) {
    const front::TableLines lines = front::parseTableLines(text);
    soundTable(lines.records, "the lines read");
    for (const std::string& p : lines.problems) namesALine(p, "", text);
    std::vector<front::Record> strict;
    std::string error;
    const bool whole = front::parseTable(text, strict, error);
    if (whole != lines.problems.empty()) broken("the strict and the line reading disagree", error);
    if (whole && !(strict == lines.records)) broken("the strict reading gives other records", "");

    const front::Record r = someRecord(text);
    enterByHand(lines.records, r, false);
    enterByHand(lines.records, r, true);

    // Through a store that holds the text as its table.
    front::MemoryStorage memory;
    memory.files()["records.txt"] = std::string(text);
    front::RecordStore store(memory);
    store.setClock([] { return std::time_t{1797595200}; });
    size_t place = 0;
    std::string notice;
    front::Record game;
    game.score = r.score;
    game.phase = r.phase;
    if (!store.add(game, "highway-replay 1\nseed 1\n", place, notice, error)) broken("a game could not be entered", error);
    std::vector<front::Record> after;
    std::vector<std::string> problems;
    if (!store.readTable(after, problems, error)) broken("the table after a game cannot be read", error);
    if (!problems.empty()) broken("the table after a game has bad lines", problems.front());
    soundTable(after, "the store's table");
    // Far larger than a table is not read as one (64 KiB), so it has no records.
    const bool tooLarge = text.size() > 64 * 1024;
    const size_t expected = std::min(front::kMaxRecords, (tooLarge ? 0 : lines.records.size()) + (place > 0 ? 1 : 0));
    if (after.size() != expected) broken("the store lost a sound record", std::to_string(after.size()));
    if (tooLarge || !lines.problems.empty()) {
        bool kept = false;
        for (const auto& [name, bytes] : memory.files()) kept = kept || (name.rfind("records.txt.unreadable-", 0) == 0 && bytes == text);
        if (!kept) broken("a table with bad lines was not kept aside whole", notice);
    }
}

// Keys a keyboard might have, by SDL's names (any case counts).
bool knowsKey(const std::string& name) {
    static const char* const kKeys[] = {"Up", "Down", "Left", "Right", "Escape", "Space", "Return", "Left Shift", "Keypad 8",
                                        "Keypad 2", "Keypad 4", "Keypad 6", "F1", "F2", "F3", ",", "=", "#", "_"};
    const auto same = [](std::string_view a, std::string_view b) {
        if (a.size() != b.size()) return false;
        for (size_t i = 0; i < a.size(); ++i)
            if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
        return true;
    };
    if (name.size() == 1 && std::isalnum(static_cast<unsigned char>(name[0]))) return true;
    for (const char* k : kKeys)
        if (same(name, k)) return true;
    return false;
}

std::string lowered(const std::string& s) {
    std::string out = s;
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

void fuzzControls(std::string_view text) {
    const front::ControlsFile file = front::parseControls(text, "c.conf", knowsKey);
    for (const std::string& m : file.messages) namesALine(m, "c.conf:", text);
    std::vector<std::string> all;
    for (const front::Action a : front::allActions()) {
        const std::vector<std::string>& keys = file.controls.keys(a);
        if (keys.empty()) broken("an action without keys", front::actionName(a));
        for (const std::string& k : keys) all.push_back(lowered(k));
    }
    std::sort(all.begin(), all.end());
    if (const auto twice = std::adjacent_find(all.begin(), all.end()); twice != all.end()) broken("a key bound twice", *twice);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    fuzzTable(text);
    fuzzControls(text);
    return 0;
}
