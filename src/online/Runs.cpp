/*
 * Brings a submitted replay and a player's name to one settled form, and computes SHA-256 digests
 * as hex text. The three public functions share no state and do not call each other. A replay is
 * parsed and written out again; a digest is built by feeding 64-byte blocks in order to compress;
 * a name goes from UTF-8 to UTF-16, is normalized to NFC, trimmed and checked, and goes back to
 * UTF-8. The replay and name functions set their result only when they return true, and give a
 * message otherwise.
 */
#include "online/Runs.h"

#include <unicode/uchar.h>
#include <unicode/unorm2.h>
#include <unicode/ustring.h>
#include <unicode/utf16.h>

#include <array>
#include <cstdio>
#include <vector>

#include "run/Replay.h"

namespace hb::online {

bool canonicalReplay(std::string_view bytes, std::string& canonical, std::string& error) {
    // Tested before the parse, so that an oversized input costs no parsing; exactly
    // kMaxReplayBytes still passes.
    if (bytes.size() > kMaxReplayBytes) {
        error = "the replay is larger than " + std::to_string(kMaxReplayBytes / 1024) + " KiB, the most a run may hold";
        return false;
    }
    replay::Replay parsed;
    if (!replay::parse(bytes, "replay", parsed, error)) return false;
    // Written from the parsed replay and not copied from the input, so whatever the parse does not
    // keep cannot reach the result.
    canonical = replay::canonicalText(parsed);
    return true;
}

// --- SHA-256 (FIPS 180-4) ---------------------------------------------------

namespace {

constexpr std::array<uint32_t, 64> kRound = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};

// `n` must be 1 to 31, since a shift by 32 is undefined; the calls here use 2 to 25.
uint32_t rotr(uint32_t x, int n) { return (x >> n) | (x << (32 - n)); }

// One 64-byte block into the hash state.
void compress(std::array<uint32_t, 8>& h, const unsigned char* block) {
    uint32_t w[64];
    // The bytes are read big-endian whatever the machine's own order: 61 62 63 80 becomes
    // 0x61626380.
    for (int i = 0; i < 16; ++i)
        w[i] = uint32_t{block[4 * i]} << 24 | uint32_t{block[4 * i + 1]} << 16 | uint32_t{block[4 * i + 2]} << 8 |
               uint32_t{block[4 * i + 3]};
    // Each further word is built from words up to 16 places back, so they must be filled in rising
    // order.
    for (int i = 16; i < 64; ++i) {
        const uint32_t s0 = rotr(w[i - 15], 7) ^ rotr(w[i - 15], 18) ^ (w[i - 15] >> 3);
        const uint32_t s1 = rotr(w[i - 2], 17) ^ rotr(w[i - 2], 19) ^ (w[i - 2] >> 10);
        w[i] = w[i - 16] + s0 + w[i - 7] + s1;
    }
    uint32_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4], f = h[5], g = h[6], k = h[7];
    for (int i = 0; i < 64; ++i) {
        // The sums are meant to wrap modulo 2^32, which uint32_t gives.
        const uint32_t t1 = k + (rotr(e, 6) ^ rotr(e, 11) ^ rotr(e, 25)) + ((e & f) ^ (~e & g)) + kRound[i] + w[i];
        const uint32_t t2 = (rotr(a, 2) ^ rotr(a, 13) ^ rotr(a, 22)) + ((a & b) ^ (a & c) ^ (b & c));
        // The variables move down one place, starting from the last, so that each takes its
        // neighbour's value before that is overwritten.
        k = g;
        g = f;
        f = e;
        e = d + t1;
        d = c;
        c = b;
        b = a;
        a = t1 + t2;
    }
    // Adding to the old state, not replacing it, chains each block to those before it.
    h[0] += a;
    h[1] += b;
    h[2] += c;
    h[3] += d;
    h[4] += e;
    h[5] += f;
    h[6] += g;
    h[7] += k;
}

}  // namespace

std::string sha256Hex(std::string_view bytes) {
    std::array<uint32_t, 8> h = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                 0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    // Rounded down to full blocks: 200 bytes give 192 here and a tail of 8.
    size_t whole = bytes.size() / 64 * 64;
    for (size_t at = 0; at < whole; at += 64) compress(h, data + at);
    // The tail, the 0x80 byte, zeros and the length in bits, big-endian:
    // one block, or two when the tail leaves no room for the length.
    unsigned char last[128] = {};
    const size_t tail = bytes.size() - whole;
    for (size_t i = 0; i < tail; ++i) last[i] = data[whole + i];
    last[tail] = 0x80;
    // A tail of 55 bytes just fits one block (55 + 1 + 8 = 64); one of 56 needs two. Empty input
    // still gets one block of padding.
    const size_t blocks = tail + 1 + 8 <= 64 ? 1 : 2;
    const uint64_t bits = static_cast<uint64_t>(bytes.size()) * 8;
    // Filled from the end of the last block used, lowest byte first: 3 bytes are 24 bits, so
    // last[63] is 0x18 and the seven before it are 0.
    for (int i = 0; i < 8; ++i) last[blocks * 64 - 1 - i] = static_cast<unsigned char>(bits >> (8 * i));
    for (size_t b = 0; b < blocks; ++b) compress(h, last + 64 * b);
    std::string out;
    out.reserve(64);
    static constexpr char kHex[] = "0123456789abcdef";
    for (uint32_t word : h)
        for (int shift = 28; shift >= 0; shift -= 4) out += kHex[(word >> shift) & 15];
    return out;
}

// --- Nicknames ------------------------------------------------------------------

namespace {

// The most bytes a given name may have before it is looked at: 24
// characters, each with its combining marks and blanks around, fit many
// times over.
constexpr size_t kMostNameBytes = 1024;
// Counted in code points after normalization, so an e followed by a combining acute accent counts
// as one.
constexpr int32_t kMostNameChars = 24;

std::string codePointText(UChar32 c) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "U+%04X", static_cast<unsigned>(c));
    return buf;
}

// A character a name may not hold: a control or format character, a line
// or paragraph separator, or one that steers the bidirectional order.
bool refused(UChar32 c) {
    // The zero-width joiner U+200D is a format character, so emoji joined with it are refused too.
    switch (u_charType(c)) {
        case U_CONTROL_CHAR:
        case U_FORMAT_CHAR:
        case U_LINE_SEPARATOR:
        case U_PARAGRAPH_SEPARATOR:
        case U_SURROGATE:
            return true;
        default: break;
    }
    if (u_hasBinaryProperty(c, UCHAR_BIDI_CONTROL)) return true;
    switch (u_getIntPropertyValue(c, UCHAR_BIDI_CLASS)) {
        case U_LEFT_TO_RIGHT_EMBEDDING:
        case U_LEFT_TO_RIGHT_OVERRIDE:
        case U_RIGHT_TO_LEFT_EMBEDDING:
        case U_RIGHT_TO_LEFT_OVERRIDE:
        case U_POP_DIRECTIONAL_FORMAT:
        case U_LEFT_TO_RIGHT_ISOLATE:
        case U_RIGHT_TO_LEFT_ISOLATE:
        case U_FIRST_STRONG_ISOLATE:
        case U_POP_DIRECTIONAL_ISOLATE:
            return true;
        default: return false;
    }
}

}  // namespace

bool nickname(std::string_view given, std::string& kept, std::string& why) {
    if (given.size() > kMostNameBytes) {
        why = "the name is longer than " + std::to_string(kMostNameChars) + " characters";
        return false;
    }
    // UTF-8 to UTF-16, refusing bytes that are not UTF-8 (no substitutes).
    UErrorCode status = U_ZERO_ERROR;
    // UTF-16 never takes more units than UTF-8 takes bytes; the extra one leaves room for the
    // terminator.
    std::vector<UChar> utf16(given.size() + 1);
    int32_t length = 0;
    u_strFromUTF8(utf16.data(), static_cast<int32_t>(utf16.size()), &length, given.data(),
                  static_cast<int32_t>(given.size()), &status);
    if (U_FAILURE(status)) {
        why = "the name is not UTF-8 text";
        return false;
    }
    const UNormalizer2* nfc = unorm2_getNFCInstance(&status);
    if (U_FAILURE(status)) {
        why = "the names' normalization is not available";
        return false;
    }
    // Measured first, then written.
    const int32_t normalLength = unorm2_normalize(nfc, utf16.data(), length, nullptr, 0, &status);
    // With no buffer given, an overflow is the expected answer and carries the length. It has to
    // be cleared, because ICU functions do nothing when handed a failed status.
    if (status == U_BUFFER_OVERFLOW_ERROR) status = U_ZERO_ERROR;
    std::vector<UChar> normal;
    if (U_SUCCESS(status)) {
        normal.resize(static_cast<size_t>(normalLength) + 1);
        unorm2_normalize(nfc, utf16.data(), length, normal.data(), static_cast<int32_t>(normal.size()), &status);
    }
    if (U_FAILURE(status)) {
        why = "the name cannot be normalized";
        return false;
    }
    // Blanks at the ends dropped.
    int32_t begin = 0, end = normalLength;
    // Steps by whole code points, so a surrogate pair is never split; `begin` moves only once the
    // character is known to be a blank.
    while (begin < end) {
        UChar32 c;
        int32_t next = begin;
        U16_NEXT(normal.data(), next, end, c);
        if (!u_isUWhiteSpace(c)) break;
        begin = next;
    }
    while (end > begin) {
        UChar32 c;
        int32_t before = end;
        U16_PREV(normal.data(), begin, before, c);
        if (!u_isUWhiteSpace(c)) break;
        end = before;
    }
    // An empty name, or one of blanks alone, is accepted under the anonymous name and not refused.
    if (begin == end) {
        kept = kAnonymous;
        return true;
    }
    int32_t chars = 0;
    // Runs after the trimming, so a tab at either end is merely dropped while one inside is
    // refused as a control character. Other blanks inside stay and count.
    for (int32_t i = begin; i < end;) {
        UChar32 c;
        U16_NEXT(normal.data(), i, end, c);
        if (refused(c)) {
            why = "the name holds a control, format or bidirectional character (" + codePointText(c) + ")";
            return false;
        }
        ++chars;
    }
    if (chars > kMostNameChars) {
        why = "the name is longer than " + std::to_string(kMostNameChars) + " characters";
        return false;
    }
    // Three bytes a unit is the most UTF-8 can need: a surrogate pair takes four bytes for its two
    // units. The string is then cut to the length written.
    std::string out(static_cast<size_t>(end - begin) * 3, '\0');
    int32_t outLength = 0;
    u_strToUTF8(out.data(), static_cast<int32_t>(out.size()), &outLength, normal.data() + begin, end - begin, &status);
    if (U_FAILURE(status)) {
        why = "the name cannot be written as UTF-8";
        return false;
    }
    out.resize(static_cast<size_t>(outLength));
    kept = std::move(out);
    return true;
}

}  // namespace hb::online
