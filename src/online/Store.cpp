/*
 * Turns run statuses and board cursors into text and back. statusNamed compares with statusName's
 * own words, so the two cannot drift apart; parseCursor cuts the text at its dots and gives a key
 * only when all four parts pass their checks.
 */
#include "online/Store.h"

#include <charconv>

namespace hb::online {

const char* statusName(RunStatus s) {
    switch (s) {
        case RunStatus::Pending: return "pending";
        case RunStatus::Verified: return "verified";
        case RunStatus::Refused: return "refused";
    }
    // Reached only by a value outside the enum.
    return "?";
}

std::optional<RunStatus> statusNamed(std::string_view name) {
    for (RunStatus s : {RunStatus::Pending, RunStatus::Verified, RunStatus::Refused})
        if (name == statusName(s)) return s;
    return std::nullopt;
}

namespace {

// A date or an id in a cursor: letters, digits, '-' and ':' only, so that
// the cursor goes in a URL's query as it is and its '.'s part it.
bool plainPart(std::string_view s) {
    if (s.empty() || s.size() > 64) return false;
    for (char c : s)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-' || c == ':')) return false;
    return true;
}

bool number(std::string_view s, uint32_t& out) {
    // One spelling for each number: "0" passes, "007" does not. Ten digits can still exceed 32
    // bits, as 4294967296 does; from_chars then reports an error.
    if (s.empty() || s.size() > 10 || (s.size() > 1 && s[0] == '0')) return false;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    return ec == std::errc() && end == s.data() + s.size();
}

}  // namespace

std::string cursorText(const BoardKey& key) {
    return std::to_string(key.score) + "." + std::to_string(key.phase) + "." + key.date + "." + key.id;
}

std::optional<BoardKey> parseCursor(std::string_view text) {
    std::string_view parts[4];
    for (size_t i = 0; i < 4; ++i) {
        // The last part takes all that is left: "5.2.D.a.b" gives the id "a.b", which plainPart
        // refuses for its dot.
        const size_t dot = i < 3 ? text.find('.') : text.size();
        if (dot == std::string_view::npos) return std::nullopt;
        parts[i] = text.substr(0, dot);
        text.remove_prefix(i < 3 ? dot + 1 : dot);
    }
    BoardKey key;
    if (!number(parts[0], key.score) || !number(parts[1], key.phase) || !plainPart(parts[2]) || !plainPart(parts[3]))
        return std::nullopt;
    key.date = parts[2];
    key.id = parts[3];
    return key;
}

}  // namespace hb::online
