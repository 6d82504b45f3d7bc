/*
 * Turns a replay's text into a link and back. Writing compresses the text, appends a CRC-32 of the
 * compressed bytes and spells the result in base64url; reading undoes those steps in reverse and
 * then parses the text as a replay. A step that refuses a link sets the failure kind and its
 * message together, and the caller's result is filled only once every step has passed. The lookup
 * tables are built at compile time, so no call leaves state behind for the next.
 */
#include "run/ShareLink.h"

#include <array>
#include <cstdint>
#include <utility>

#include "assets/AssetFiles.h"

namespace hb::run {

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

// The value of each byte in the alphabet, or -1.
constexpr std::array<int8_t, 256> values() {
    std::array<int8_t, 256> v{};
    // Zero cannot mark a byte outside the alphabet, since it is the value of 'A'.
    for (int8_t& x : v) x = -1;
    for (int i = 0; i < 64; ++i) v[static_cast<unsigned char>(kAlphabet[i])] = static_cast<int8_t>(i);
    return v;
}
constexpr std::array<int8_t, 256> kValues = values();

// The most a link's code may be before it is read at all: the base64url of
// the largest stream a replay of kMaxSharedReplayBytes can deflate to
// (stored data grows by a few bytes a block; a tenth more is room to spare),
// its check value and its form.
constexpr size_t kMaxCodeChars = (kMaxSharedReplayBytes + kMaxSharedReplayBytes / 10) / 3 * 4 + 4 + 6 + kCheckedForm.size();

// Entry n is what eight shift steps make of the byte n, low bit first, so that crc32 can take a
// whole byte per lookup. Entry 1 is 0x77073096.
constexpr std::array<uint32_t, 256> crcTable() {
    std::array<uint32_t, 256> t{};
    for (uint32_t n = 0; n < 256; ++n) {
        uint32_t c = n;
        for (int k = 0; k < 8; ++k) c = (c & 1) != 0 ? 0xedb88320u ^ (c >> 1) : c >> 1;
        t[n] = c;
    }
    return t;
}
constexpr std::array<uint32_t, 256> kCrcTable = crcTable();

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

std::string_view trimmed(std::string_view s) {
    while (!s.empty() && isSpace(s.front())) s.remove_prefix(1);
    while (!s.empty() && isSpace(s.back())) s.remove_suffix(1);
    return s;
}

// Returns false whatever the reason, so a caller can report and leave in one statement.
bool fail(ShareFailure why, const std::string& what, ShareFailure& failure, std::string& error) {
    failure = why;
    error = what;
    return false;
}

}  // namespace

std::string toBase64url(std::string_view bytes) {
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        // Three bytes make 24 bits, read off as four letters from the top: "Man" is 0x4d616e,
        // whose values 19, 22, 5 and 46 spell "TWFu".
        const uint32_t n = (uint32_t{static_cast<unsigned char>(bytes[i])} << 16) | (uint32_t{static_cast<unsigned char>(bytes[i + 1])} << 8) |
                           uint32_t{static_cast<unsigned char>(bytes[i + 2])};
        for (int shift = 18; shift >= 0; shift -= 6) out += kAlphabet[(n >> shift) & 63];
    }
    // One byte left over gives two letters and two give three, the missing low bits being zero:
    // "M" becomes "TQ".
    const size_t rest = bytes.size() - i;
    if (rest > 0) {
        uint32_t n = uint32_t{static_cast<unsigned char>(bytes[i])} << 16;
        if (rest == 2) n |= uint32_t{static_cast<unsigned char>(bytes[i + 1])} << 8;
        out += kAlphabet[(n >> 18) & 63];
        out += kAlphabet[(n >> 12) & 63];
        if (rest == 2) out += kAlphabet[(n >> 6) & 63];
    }
    return out;
}

bool fromBase64url(std::string_view text, std::string& bytes) {
    // A last group of one letter holds no whole byte.
    if (text.size() % 4 == 1) return false;
    std::string out;
    out.reserve(text.size() / 4 * 3 + 2);
    uint32_t n = 0;
    int bits = 0;
    for (char c : text) {
        // The cast keeps a byte above 127 from becoming a negative index where char is signed.
        const int v = kValues[static_cast<unsigned char>(c)];
        if (v < 0) return false;
        n = (n << 6) | static_cast<uint32_t>(v);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out += static_cast<char>((n >> bits) & 0xff);
            // Only the bits not yet written stay in n, at most six of them. The test after the
            // loop relies on this: "TQ" leaves 0000 and is read, "TR" leaves 0001 and is refused.
            n &= (1u << bits) - 1;
        }
    }
    // The bits left over pad the last byte out: they are zero in a text
    // that was written from bytes.
    if (n != 0) return false;
    bytes = std::move(out);
    return true;
}

uint32_t crc32(std::string_view bytes) {
    // Starting from all ones makes leading zero bytes count; from zero they would leave c
    // unchanged. Empty input gives 0.
    uint32_t c = 0xffffffffu;
    for (char b : bytes) c = kCrcTable[(c ^ static_cast<unsigned char>(b)) & 0xff] ^ (c >> 8);
    return c ^ 0xffffffffu;
}

std::string shareCode(std::string_view replayText) {
    std::string bytes = assets::deflateRaw(replayText);
    // Taken before the four bytes are appended, so the reader has to cut them off before it
    // computes its own.
    const uint32_t check = crc32(bytes);
    // Least significant byte first: 0xCBF43926 is appended as 26 39 F4 CB.
    for (int i = 0; i < 4; ++i) bytes += static_cast<char>((check >> (8 * i)) & 0xff);
    return std::string(kCheckedForm) + toBase64url(bytes);
}

std::string shareLink(std::string_view pageUrl, std::string_view replayText) {
    pageUrl = trimmed(pageUrl);
    if (const size_t hash = pageUrl.find('#'); hash != std::string_view::npos) pageUrl = pageUrl.substr(0, hash);
    std::string link(pageUrl);
    link += kWatchFragment;
    link += shareCode(replayText);
    return link;
}

// Looks only for the marker, so a text accepted here can still be refused by readShareLink.
bool looksLikeShareLink(std::string_view text) {
    text = trimmed(text);
    return text.find(kWatchFragment) != std::string_view::npos || text.rfind(kWatchFragment.substr(1), 0) == 0;
}

bool readShareLink(std::string_view link, SharedRun& out, ShareFailure& failure, std::string& error) {
    // On success `error` is left as the caller passed it.
    failure = ShareFailure::None;
    link = trimmed(link);
    std::string_view code;
    if (const size_t at = link.find(kWatchFragment); at != std::string_view::npos) code = link.substr(at + kWatchFragment.size());
    else if (link.rfind(kWatchFragment.substr(1), 0) == 0) code = link.substr(kWatchFragment.size() - 1);
    else return fail(ShareFailure::NotALink, "this is not a link to a shared run: it has no \"#watch=\"", failure, error);
    const std::string limit = std::to_string(kMaxSharedReplayBytes / 1024) + " KiB";
    // Checked before decoding, so an oversized text costs no more than its trimming and search.
    // The limit works out to 96,128 characters.
    if (code.size() > kMaxCodeChars)
        return fail(ShareFailure::TooLong, "the link is too long: a shared run holds at most " + limit + " of replay", failure, error);
    if (code.empty()) return fail(ShareFailure::Damaged, "the link is damaged: nothing follows \"#watch=\"", failure, error);
    // The form: "1." and the stream with its check value, or, with no ".",
    // the stream alone, as links were first made.
    bool checked = false;
    if (const size_t dot = code.find('.'); dot != std::string_view::npos) {
        if (code.substr(0, dot + 1) != kCheckedForm)
            return fail(ShareFailure::Damaged,
                        "the link is damaged: it is not of the form \"#watch=" + std::string(kCheckedForm) +
                            "\" that this game reads, nor of the older form without a \".\"",
                        failure, error);
        code.remove_prefix(dot + 1);
        checked = true;
    }
    std::string stream;
    if (!fromBase64url(code, stream))
        return fail(ShareFailure::Damaged, "the link is damaged: what follows \"#watch=\" is not base64url", failure, error);
    if (checked) {
        // Four check bytes and at least one of stream; this also keeps size() - 4 below from
        // wrapping round.
        if (stream.size() < 5) return fail(ShareFailure::Damaged, "the link is damaged: it is too short to hold its check value", failure, error);
        uint32_t given = 0;
        for (int i = 0; i < 4; ++i) given |= uint32_t{static_cast<unsigned char>(stream[stream.size() - 4 + static_cast<size_t>(i)])} << (8 * i);
        stream.resize(stream.size() - 4);
        if (crc32(stream) != given)
            return fail(ShareFailure::Damaged, "the link is damaged: its check value does not match (a letter of it was changed)", failure,
                        error);
    }
    std::string text, why;
    // The output needs its own limit, because a short stream can inflate to far more than its
    // length.
    switch (assets::inflateRaw(stream, kMaxSharedReplayBytes, text, why)) {
        case assets::InflateResult::Done: break;
        case assets::InflateResult::TooLarge:
            return fail(ShareFailure::TooLong, "the link is too long: its replay is larger than " + limit + ", the most a shared run holds", failure,
                        error);
        case assets::InflateResult::Damaged:
            return fail(ShareFailure::Damaged, "the link is damaged: its replay does not decompress: " + why, failure, error);
    }
    replay::Replay parsed;
    if (!replay::parse(text, "replay", parsed, why))
        return fail(ShareFailure::NotAReplay, "the link holds no replay: " + why, failure, error);
    // `out` is first touched here, so a refused link leaves the caller's earlier run intact.
    out.text = std::move(text);
    out.replay = std::move(parsed);
    out.checked = checked;
    return true;
}

}  // namespace hb::run
