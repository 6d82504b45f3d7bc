// What a run of the online table is: one game, the first the replay plays
// to its end, and its id, the SHA-256 of the replay's canonical bytes (so
// that two encodings of one run, CR LF or LF, comments, a byte-order mark,
// are one run).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace hb::online {

// The most bytes a replay sent to the table may have.
constexpr size_t kMaxReplayBytes = 64 * 1024;

// The replay's canonical bytes (the replay parsed and written again in the
// one way the program writes replays); false with a message for bytes that
// are not a replay.
bool canonicalReplay(std::string_view bytes, std::string& canonical, std::string& error);
// The SHA-256 of bytes, as 64 lowercase hex digits.
std::string sha256Hex(std::string_view bytes);
// The run's id: sha256Hex of its canonical bytes.
inline std::string runId(std::string_view canonical) { return sha256Hex(canonical); }

// A nickname as the table keeps it: NFC, 1 to 24 characters (code points),
// no control, format or bidirectional characters, blanks at the ends
// dropped; "Anônimo" when none is given. False, with why, for one that
// cannot be.
constexpr const char* kAnonymous = "Anônimo";
bool nickname(std::string_view given, std::string& kept, std::string& why);

}  // namespace hb::online
