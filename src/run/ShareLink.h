// A run shared as a link: the page's address with the fragment "#watch=",
// the form "1." and the replay file's bytes compressed as raw DEFLATE (RFC
// 1951), followed by the CRC-32 of those compressed bytes, all written in
// base64url without padding (RFC 4648, section 5):
//
//     https://example.org/borvale/#watch=1.CODE
//
// A game of 1,631 points is a link of about 200 characters.
// Every game is an exact replay, so the link carries the whole run, and
// whoever opens it sees the score the replay itself reaches. The desktop
// (--share, --watch) and the page read and write links with this code. A
// link is data only: what it holds is parsed as a replay, and a link that
// is damaged, holds more than kMaxSharedReplayBytes or holds no replay is
// refused.
//
// The check value makes a changed link a damaged one: a letter changed
// anywhere in the code changes at most 16 bits of two neighbouring bytes,
// and a CRC-32 finds every such change. Links made before the check (the
// code straight after "#watch=", with no "1.") are still read, as
// unchecked: what plays is the replay they now hold.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "run/Replay.h"

namespace hb::run {

// The most replay a link may carry: a long game's replay is a few
// kilobytes, and a link of this much is already longer than some browsers
// take.
inline constexpr size_t kMaxSharedReplayBytes = size_t{64} << 10;  // 64 KiB

// What comes before the replay in a link.
inline constexpr std::string_view kWatchFragment = "#watch=";
// The form of the links made now, before their code: "1." is the stream
// and its check value. A code without a "." is of the older form, the
// stream alone; a "." is no letter of base64url, so the two never meet.
inline constexpr std::string_view kCheckedForm = "1.";

// The CRC-32 of ISO-HDLC (zlib's, gzip's and PNG's): 0xCBF43926 for "123456789".
uint32_t crc32(std::string_view bytes);

// Base64url without padding, and back. The reading is strict: only the
// 64 letters of the alphabet, no padding, no length that no bytes give,
// and no bits set past the last byte.
std::string toBase64url(std::string_view bytes);
bool fromBase64url(std::string_view text, std::string& bytes);

// The part of a link after "#watch=": "1.", then the replay compressed
// and the stream's CRC-32 (4 bytes, least significant first, as gzip puts
// its own after its stream), written in base64url.
std::string shareCode(std::string_view replayText);
// The link to watch `replayText` on the page at `pageUrl` (an address
// that has a fragment already loses it).
std::string shareLink(std::string_view pageUrl, std::string_view replayText);

// Whether `text` is a shared link (or a fragment "#watch=..."), rather
// than the name of a file.
bool looksLikeShareLink(std::string_view text);

enum class ShareFailure {
    None,
    NotALink,    // no "#watch=" in it
    Damaged,     // not base64url, a check value that does not match, an unknown form, or not a whole DEFLATE stream
    TooLong,     // more than kMaxSharedReplayBytes of replay
    NotAReplay,  // it inflates to something that is no replay
};

struct SharedRun {
    std::string text;       // the replay file's bytes
    replay::Replay replay;  // and the replay they make
    // Whether the link carried a check value (and it matched): false for a
    // link of the older form, which a changed letter may have made into
    // another run.
    bool checked = false;
};

// Reads the replay a link carries: a whole address with its fragment, the
// fragment alone ("#watch=..."), or what follows "#watch=". False with
// `failure` and a message in `error` ("the link is damaged: ...").
bool readShareLink(std::string_view link, SharedRun& out, ShareFailure& failure, std::string& error);

}  // namespace hb::run
