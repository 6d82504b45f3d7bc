// A run shared as a link: the page's address with the fragment "#watch="
// and the replay file's bytes, compressed as raw DEFLATE (RFC 1951) and
// written in base64url without padding (RFC 4648, section 5):
//
//     https://example.org/borvale/#watch=CODE
//
// A game of 1,631 points is a link of about 200 characters.
// Every game is an exact replay, so the link carries the whole run, and
// whoever opens it sees the score the replay itself reaches. The desktop
// (--share, --watch) and the page read and write links with this code. A
// link is data only: what it holds is parsed as a replay, and a link that
// is damaged, holds more than kMaxSharedReplayBytes or holds no replay is
// refused. The link carries no checksum: a letter changed in it mostly
// breaks the stream or the replay, and when it does not, what plays is the
// replay it now holds, whose score is the one shown.
#pragma once

#include <cstddef>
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

// Base64url without padding, and back. The reading is strict: only the
// 64 letters of the alphabet, no padding, no length that no bytes give,
// and no bits set past the last byte.
std::string toBase64url(std::string_view bytes);
bool fromBase64url(std::string_view text, std::string& bytes);

// The part of a link after "#watch=": the replay compressed and written.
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
    Damaged,     // not base64url, or not a whole DEFLATE stream
    TooLong,     // more than kMaxSharedReplayBytes of replay
    NotAReplay,  // it inflates to something that is no replay
};

struct SharedRun {
    std::string text;       // the replay file's bytes
    replay::Replay replay;  // and the replay they make
};

// Reads the replay a link carries: a whole address with its fragment, the
// fragment alone ("#watch=..."), or what follows "#watch=". False with
// `failure` and a message in `error` ("the link is damaged: ...").
bool readShareLink(std::string_view link, SharedRun& out, ShareFailure& failure, std::string& error);

}  // namespace hb::run
