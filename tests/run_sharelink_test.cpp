// Runs shared as links: base64url as RFC 4648 writes it, raw DEFLATE both
// ways and read as strictly as zlib reads it (hand-built streams for each
// rule, and every bit of three streams zlib wrote flipped, with zlib's own
// verdicts), a replay that goes out as a link and comes back byte for byte,
// a link another encoder wrote (as the page reads any raw DEFLATE), a
// link changed in any one letter that is refused, and the links that are
// refused: damaged, too long, no replay, no link at all. And --share and
// --watch LINK through the program.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "ProgramRuns.h"
#include "assets/AssetFiles.h"
#include "run/ShareLink.h"

namespace hb::test {
namespace {

namespace fs = std::filesystem;
using run::ShareFailure;

// --- Base64url -----------------------------------------------------------------

struct Base64Case {
    // A std::string rather than a C string, because one case holds three zero bytes and a C string
    // would end before the first of them.
    std::string bytes;
    const char* text;
};

// Each pair is checked in both directions, so an encoder and a decoder that share the same mistake
// still fail against the written-out text.
TEST(Base64url, WritesAndReadsTheStandardsExamples) {
    // RFC 4648 section 10, without the padding, and the two letters that
    // set base64url apart from base64 ("-" and "_" for "+" and "/").
    const Base64Case cases[] = {{"", ""},           {"f", "Zg"},         {"fo", "Zm8"},
                                {"foo", "Zm9v"},    {"foob", "Zm9vYg"},  {"fooba", "Zm9vYmE"},
                                {"foobar", "Zm9vYmFy"}, {"\xfb\xff", "-_8"}, {std::string("\0\0\0", 3), "AAAA"}};
    for (const Base64Case& c : cases) {
        // Worked through for the bytes fb ff: the bits 11111011 11111111 split into 111110, 111111
        // and 1111, the last filled up with two zero bits to 111100. Those are 62, 63 and 60,
        // which the alphabet writes as "-", "_" and "8".
        EXPECT_EQ(run::toBase64url(c.bytes), c.text) << c.text;
        // The text put in beforehand shows that the decoder replaces what the string held. It
        // matters most for the empty case, where the result must be "" and not the old contents.
        std::string back = "untouched";
        EXPECT_TRUE(run::fromBase64url(c.text, back)) << c.text;
        EXPECT_EQ(back, c.bytes) << c.text;
    }
}

// Encodes prefixes of a string that counts up from byte 0 and expects to decode the same prefix
// again, so zero bytes and bytes above 127 pass through as well.
TEST(Base64url, RoundTripsEveryByte) {
    std::string bytes;
    for (int i = 0; i < 256; ++i) bytes += static_cast<char>(i);
    // 37 leaves 1 when divided by 3, so the lengths 0, 37, 74 and on take turns at ending on a
    // whole group of three bytes, one byte over and two bytes over. These are the three ways a
    // base64 text can end.
    for (size_t n = 0; n <= bytes.size(); n += 37) {
        std::string back;
        ASSERT_TRUE(run::fromBase64url(run::toBase64url(bytes.substr(0, n)), back)) << n;
        EXPECT_EQ(back, bytes.substr(0, n)) << n;
    }
}

// Base64url text must be the one spelling the encoder would give. Were looser spellings taken, two
// different texts could stand for the same bytes.
TEST(Base64url, RefusesWhatNoBytesWouldHaveWritten) {
    // Beside padding and foreign letters there are two subtler kinds. "Z" and "Zm9vY" leave a
    // single letter over, whose 6 bits cannot fill a byte. "Zh" and "Zm9" have the right length
    // but leave bits set that belong to no byte: h is 33, 100001, and its last four bits, 0001,
    // should be zero, as they are in the "Zg" that encodes "f".
    for (const char* text : {"Zg==", "Zm9v=", "Z", "Zm9vY", "Zh", "Zm9", "Zm9v+", "Zm9v/", "Zm 9v", "Zm9v\n", "Zm%39v", "Zm9v\xc3\xa9"}) {
        std::string back = "untouched";
        EXPECT_FALSE(run::fromBase64url(text, back)) << text;
        // A refused text must leave the output as it was, so a caller does not find half-decoded
        // bytes there.
        EXPECT_EQ(back, "untouched") << text;
    }
}

// --- Raw DEFLATE ---------------------------------------------------------------

// Bytes that do not compress: a fixed sequence from a small generator.
std::string noise(size_t n) {
    // The start value is fixed, so the same n gives the same bytes on each run, and a shorter
    // result is the beginning of a longer one.
    std::string s;
    uint32_t x = 12345;
    for (size_t i = 0; i < n; ++i) {
        // Unsigned arithmetic wraps at 32 bits by the rules of the language, which makes this the
        // same sequence on any platform.
        x = x * 1103515245u + 12345u;
        // The top byte is taken because the low bits of a generator of this kind repeat after
        // short periods, and such a pattern could be compressed.
        s += static_cast<char>(x >> 24);
    }
    return s;
}

// The inputs pull the encoder in different directions: nothing at all, a single byte, a long run
// that shrinks to almost nothing, bytes that hardly shrink, and a small replay. Each must come
// back unchanged under an output limit of 65536 bytes.
TEST(RawDeflate, RoundTripsTextNoiseAndNothing) {
    for (const std::string& bytes : {std::string(), std::string("a"), std::string(5000, 'x'), noise(3000),
                                     std::string("highway-replay 1\nseed 1\n40 -\n1 B\n")}) {
        const std::string stream = assets::deflateRaw(bytes);
        std::string back = "untouched";
        EXPECT_EQ(assets::inflateRaw(stream, 1 << 16, back), assets::InflateResult::Done) << bytes.size();
        EXPECT_EQ(back, bytes);
    }
}

// The three outcomes of inflateRaw are kept apart here, since a caller reports a stream that is
// too large differently from one that is broken.
TEST(RawDeflate, TellsTooLargeFromDamagedAndCutShort) {
    // 4000 equal bytes and 200 of noise make a text of 4200 bytes, so the stream holds a long
    // repeat as well as data that compresses badly.
    const std::string bytes = std::string(4000, 'a') + noise(200);
    const std::string stream = assets::deflateRaw(bytes);
    std::string out = "untouched";
    // The limit is inclusive: 4200 bytes of output pass with a limit of 4200, and the next line
    // shows that 4199 is already too small.
    EXPECT_EQ(assets::inflateRaw(stream, bytes.size(), out), assets::InflateResult::Done);
    EXPECT_EQ(assets::inflateRaw(stream, bytes.size() - 1, out), assets::InflateResult::TooLarge);
    // Cut short by any number of bytes, the stream is no whole stream.
    for (size_t cut = 1; cut < stream.size(); cut += 7) {
        // Declared inside the loop so that each cut starts with a fresh output and a fresh reason,
        // and nothing left by an earlier cut can make a check pass.
        std::string kept = "untouched", why;
        EXPECT_EQ(assets::inflateRaw(stream.substr(0, stream.size() - cut), 1 << 16, kept, why), assets::InflateResult::Damaged) << cut;
        EXPECT_EQ(why, "the stream is cut short") << cut;
        EXPECT_EQ(kept, "untouched") << cut;
    }
    // A stream of the reserved block type is broken from its first bits.
    std::string why;
    // The byte 07 has its three lowest bits set: the first is the last-block flag, the next two
    // give type 3. The length is passed along with the literal because the zero bytes would
    // otherwise end the string.
    EXPECT_EQ(assets::inflateRaw(std::string("\x07\x00\x00", 3), 1 << 16, out, why), assets::InflateResult::Damaged);
    EXPECT_EQ(why, "a block of the reserved type 3");
}

// A DEFLATE stream written a bit at a time: fields least significant bit
// first, Huffman codes most significant bit first (RFC 1951, 3.1.1).
class BitWriter {
public:
    // Writes the low n bits of value, bit 0 first. Returning the writer lets the fields of a
    // header be chained in the order they stand in the stream.
    BitWriter& bits(uint32_t value, int n) {
        for (int i = 0; i < n; ++i) put((value >> i) & 1);
        return *this;
    }
    // Same as bits() but from the highest of the n bits down. Mixing the two up gives a stream
    // that still has the right length but other symbols: the 2-bit code 10 would be read as 01.
    BitWriter& code(uint32_t value, int n) {
        for (int i = n - 1; i >= 0; --i) put((value >> i) & 1);
        return *this;
    }
    // Fills the current byte with zero bits before adding b, and adds nothing extra when the
    // writer already stands on a byte boundary. Stored blocks need this, since their lengths start
    // on a byte, and so do the cases that put bytes after the last block.
    BitWriter& byte(uint8_t b) {
        while (count_ != 0) put(0);
        out_ += static_cast<char>(b);
        return *this;
    }
    // An unfinished byte is handed out with zeros in its unused high bits. The writer itself does
    // not change, so more bits could still be written after the call.
    std::string bytes() const { return count_ == 0 ? out_ : out_ + static_cast<char>(last_); }

private:
    // The one place where the state changes; bit must be 0 or 1. Between calls count_ is 0 to 7
    // and last_ holds that many bits, with zeros above them. At the eighth bit the byte moves to
    // out_ and both start again.
    void put(uint32_t bit) {
        last_ = static_cast<uint8_t>(last_ | (bit << count_));
        if (++count_ == 8) {
            out_ += static_cast<char>(last_);
            last_ = 0;
            count_ = 0;
        }
    }
    std::string out_;
    uint8_t last_ = 0;
    int count_ = 0;
};

// The canonical codes of a set of code lengths (RFC 1951, 3.2.2).
std::vector<uint32_t> canonical(const std::vector<int>& lengths) {
    // DEFLATE codes are at most 15 bits long, so lengths 0 to 15 index this array. A length
    // outside that range would write past its end.
    int count[16] = {};
    for (int l : lengths) ++count[l];
    // Length 0 marks a symbol without a code. If these were counted, the first code of length 1
    // would already start too high.
    count[0] = 0;
    uint32_t next[16] = {};
    // The first code of each length follows the last code of the length before, with a zero bit
    // appended. With 'a' and 256 of 2 bits and 257 of 1 bit, next[1] is 0 and next[2] is (0 + 1)
    // << 1 = 2, so 257 gets 0, 'a' gets 10 and 256 gets 11.
    for (int len = 1, c = 0; len < 16; ++len) next[len] = static_cast<uint32_t>(c = (c + count[len - 1]) << 1);
    std::vector<uint32_t> codes(lengths.size());
    // Going by symbol number hands out the codes of one length in rising order of symbol, which is
    // what lets a decoder rebuild them from the lengths alone.
    for (size_t s = 0; s < lengths.size(); ++s)
        if (lengths[s] != 0) codes[s] = next[lengths[s]]++;
    // No check is made that the lengths form a proper code, and the refusal cases depend on that.
    // Three codes of 1 bit come out as 0, 1 and 2, and writing the 2 in one bit just writes its
    // low bit.
    return codes;
}

// A block header with the fixed codes, and their symbols.
void fixedBlock(BitWriter& w, bool last) { w.bits(last ? 1 : 0, 1).bits(1, 2); }
// The ranges also give codes to 286 and 287, which the fixed table has room for but no valid
// stream may use; two cases below need them written. For 'a', 97, the code is 0x30 + 0x61 = 0x91
// in 8 bits, and for 257 it is 1 in 7 bits.
void fixedSymbol(BitWriter& w, int sym) {
    if (sym < 144) w.code(0x30 + static_cast<uint32_t>(sym), 8);
    else if (sym < 256) w.code(0x190 + static_cast<uint32_t>(sym - 144), 9);
    else if (sym < 280) w.code(static_cast<uint32_t>(sym - 256), 7);
    else w.code(0xc0 + static_cast<uint32_t>(sym - 280), 8);
}

// A dynamic block's header up to its code-length code: HLIT, HDIST, all 19
// code-length code lengths (HCLEN 15), in the order RFC 1951 gives them.
void dynamicHeader(BitWriter& w, int nlen, int ndist, const std::vector<int>& codeLengthLengths) {
    // The lengths travel in this fixed order, not by symbol number, while codeLengthLengths is
    // indexed by symbol and must have 19 entries. Writing them in plain order would give the
    // lengths to the wrong symbols.
    static constexpr int kOrder[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
    // The counts are stored less their minimum, 257 and 1, in 5 bits each. Since 5 bits reach 31,
    // the counts 287 and 31 can be written too, although DEFLATE does not allow them, and the
    // cases on too many codes do just that. The first two fields are the last-block flag and block
    // type 2.
    w.bits(1, 1).bits(2, 2).bits(static_cast<uint32_t>(nlen - 257), 5).bits(static_cast<uint32_t>(ndist - 1), 5).bits(15, 4);
    for (int s : kOrder) w.bits(static_cast<uint32_t>(codeLengthLengths[static_cast<size_t>(s)]), 3);
}

// The code-length code the dynamic blocks below use: 2 bits for the
// lengths 0, 1 and 2 and for a run of 11 to 138 zeros (symbol 18), which
// keeps the streams short.
std::vector<int> shortCodeLengths() {
    // Four codes of 2 bits use up the whole code space, so the code is complete. By symbol order
    // 0, 1 and 2 get the codes 00, 01 and 10, equal to the lengths they stand for, and 18 gets 11,
    // which is the 3 that dynamicBlock and some cases write directly.
    std::vector<int> l(19, 0);
    for (int s : {0, 1, 2, 18}) l[static_cast<size_t>(s)] = 2;
    return l;
}

// A last dynamic block with these literal/length and distance code lengths
// (at most 2 bits), written with shortCodeLengths; the codes to write its
// data with.
struct Dynamic {
    // Codes and lengths are parallel and indexed by symbol; writing a symbol takes both, since the
    // code's value alone does not say how many leading zeros it has.
    std::vector<uint32_t> literal, distance;
    std::vector<int> literalLength, distanceLength;
};
// Writes everything up to the first data symbol; the caller then adds the data and, in a valid
// stream, the end-of-block symbol. It needs at least 257 literal lengths and one distance length,
// and takes sets that form no proper code as they are, so that the decoder can be shown to refuse
// them.
Dynamic dynamicBlock(BitWriter& w, const std::vector<int>& literals, const std::vector<int>& distances) {
    dynamicHeader(w, static_cast<int>(literals.size()), static_cast<int>(distances.size()), shortCodeLengths());
    // DEFLATE sends both sets as one sequence of lengths, so a run of zeros may begin among the
    // literals and end among the distances.
    std::vector<int> all = literals;
    all.insert(all.end(), distances.begin(), distances.end());
    for (size_t i = 0; i < all.size();) {
        // Counted again at each position, and at most 138 at a time, the longest run one symbol 18
        // can stand for. 256 zeros, for example, become a run of 138 and one of 118.
        size_t zeros = 0;
        while (i + zeros < all.size() && all[i + zeros] == 0 && zeros < 138) ++zeros;
        // Symbol 18 cannot express fewer than 11 zeros. A shorter run falls to the other branch,
        // which writes one zero and comes back to count the rest.
        if (zeros >= 11) {
            // Code 11 is symbol 18, and its 7 extra bits hold the run less 11: 138 zeros are
            // written as 127, 118 as 107.
            w.code(3, 2).bits(static_cast<uint32_t>(zeros - 11), 7);
            i += zeros;
        } else {
            w.code(static_cast<uint32_t>(all[i++]), 2);  // 0, 1, 2: the codes 00, 01, 10
        }
    }
    // The codes are computed from the same lengths that were just written, as a decoder does it,
    // so what literal() and distance() write afterwards matches the header.
    return {canonical(literals), canonical(distances), literals, distances};
}
// The symbol must have a code in d. With a length of 0 nothing at all would be written, and the
// stream would be missing a symbol without any sign of it.
void literal(BitWriter& w, const Dynamic& d, int sym) {
    w.code(d.literal[static_cast<size_t>(sym)], d.literalLength[static_cast<size_t>(sym)]);
}
// Writes only the distance symbol, without extra bits. That is enough for the symbols used here: 0
// means one byte back, and codes 0 to 3 have no extra bits in DEFLATE.
void distance(BitWriter& w, const Dynamic& d, int sym) {
    w.code(d.distance[static_cast<size_t>(sym)], d.distanceLength[static_cast<size_t>(sym)]);
}
// Literal/length code lengths, 257 of them, with these set.
std::vector<int> lengths(size_t n, std::initializer_list<std::pair<int, int>> set) {
    // The size counts as well as the values, for dynamicBlock sends it as the number of codes: 257
    // is enough for literals and the end of block, and 258 is needed once symbol 257, a copy of 3
    // bytes, gets a code.
    std::vector<int> l(n, 0);
    for (auto [sym, len] : set) l[static_cast<size_t>(sym)] = len;
    return l;
}

std::string hex(const std::string& bytes) {
    std::string h;
    char b[3];
    // Reading the bytes as unsigned keeps those above 7f from being widened to negative numbers. A
    // signed fd would print as fffffffd and be cut to "ff" by the three-byte buffer.
    for (unsigned char c : bytes) {
        std::snprintf(b, sizeof b, "%02x", c);
        h += b;
    }
    return h;
}
std::string unhex(const std::string& h) {
    std::string bytes;
    // Takes the digits in pairs; a single digit left at the end is dropped, and std::stoi throws
    // on a pair that starts with no hex digit. The strings given to it here are literals of this
    // test.
    for (size_t i = 0; i + 1 < h.size(); i += 2) bytes += static_cast<char>(std::stoi(h.substr(i, 2), nullptr, 16));
    return bytes;
}

// One hand-built stream with the verdict expected on it. Exactly one of text and why is set: text
// for a stream that must be taken, why for one that must be refused.
struct StreamCase {
    const char* name;
    // A function rather than finished bytes, so that a case shows which fields and symbols its
    // stream is made of.
    std::function<void(BitWriter&)> write;
    // The stream's bytes, as Python's zlib (1.2.13) was given them: it
    // inflates them to `text`, or refuses them when `text` is nullptr.
    const char* hex;
    // An empty text is not the same as nullptr: the block with nothing but its end is a valid
    // stream of zero bytes and has "" here.
    const char* text;
    // Compared as a prefix, so a case may stop where the details of a message begin.
    const char* why;  // the start of inflateRaw's reason for refusing it
};

// GoogleTest finds this by the parameter's type and prints the case's name; without it a failure
// would show the raw bytes of the struct.
void PrintTo(const StreamCase& c, std::ostream* os) { *os << c.name; }

class RawDeflateRule : public ::testing::TestWithParam<StreamCase> {};

// Builds the stream, makes sure it is byte for byte the one the verdict belongs to, and only then
// inflates it. The output must be the expected text, or untouched together with the right reason.
TEST_P(RawDeflateRule, TakesWhatZlibTakesAndSaysWhyItRefuses) {
    const StreamCase& c = GetParam();
    BitWriter w;
    c.write(w);
    const std::string stream = w.bytes();
    // Stops the case here, because a slip in the bit-writing helpers would give another stream,
    // and the verdict written down says nothing about that one.
    ASSERT_EQ(hex(stream), c.hex) << "the stream is not the one zlib's verdict was taken on";
    std::string out = "untouched", why;
    const assets::InflateResult r = assets::inflateRaw(stream, 1 << 16, out, why);
    if (c.text != nullptr) {
        EXPECT_EQ(r, assets::InflateResult::Done) << why;
        EXPECT_EQ(out, c.text);
    } else {
        EXPECT_EQ(r, assets::InflateResult::Damaged);
        // rfind with position 0 can only match at the start, so the result 0 means that why begins
        // with the expected words.
        EXPECT_EQ(why.rfind(c.why, 0), 0u) << why;
        EXPECT_EQ(out, "untouched");
    }
}

// The literal/length codes (257: length 3) and distance codes (1: 2 back).
INSTANTIATE_TEST_SUITE_P(
    Streams, RawDeflateRule,
    ::testing::Values(
        StreamCase{"FixedCodes", [](BitWriter& w) { fixedBlock(w, true); fixedSymbol(w, 'a'); fixedSymbol(w, 257); w.code(0, 5); fixedSymbol(w, 256); },
                   "4b040200", "aaaa", nullptr},
        StreamCase{"AByteAfterTheLastBlock", [](BitWriter& w) { fixedBlock(w, true); fixedSymbol(w, 'a'); fixedSymbol(w, 256); w.byte(0); },
                   "4b040000", nullptr, "a byte follows the stream's last block"},
        StreamCase{"BytesAfterTheLastBlock", [](BitWriter& w) { fixedBlock(w, true); fixedSymbol(w, 256); w.byte(3).byte(0); },
                   "03000300", nullptr, "2 bytes follow the stream's last block"},
        StreamCase{"LiteralLengthCode286", [](BitWriter& w) { fixedBlock(w, true); fixedSymbol(w, 'a'); fixedSymbol(w, 286); w.code(0, 5); fixedSymbol(w, 256); },
                   "4b1c0300", nullptr, "the literal/length code 286, which DEFLATE does not have"},
        StreamCase{"LiteralLengthCode287", [](BitWriter& w) { fixedBlock(w, true); fixedSymbol(w, 'a'); fixedSymbol(w, 287); w.code(0, 5); fixedSymbol(w, 256); },
                   "4b1c0700", nullptr, "the literal/length code 287"},
        StreamCase{"DistanceCode30", [](BitWriter& w) { fixedBlock(w, true); fixedSymbol(w, 'a'); fixedSymbol(w, 257); w.code(30, 5); fixedSymbol(w, 256); },
                   "4b043e00", nullptr, "the distance code 30, which DEFLATE does not have"},
        StreamCase{"DistanceCode31", [](BitWriter& w) { fixedBlock(w, true); fixedSymbol(w, 'a'); fixedSymbol(w, 257); w.code(31, 5); fixedSymbol(w, 256); },
                   "4b047e00", nullptr, "the distance code 31"},
        StreamCase{"ADistanceBeforeTheStart", [](BitWriter& w) { fixedBlock(w, true); fixedSymbol(w, 'a'); fixedSymbol(w, 257); w.code(1, 5); fixedSymbol(w, 256); },
                   "4b044200", nullptr, "a distance of 2 bytes back, with 1 before it"},
        StreamCase{"NoLastBlock", [](BitWriter& w) { fixedBlock(w, false); fixedSymbol(w, 'a'); fixedSymbol(w, 256); },
                   "4a0400", nullptr, "the stream is cut short"},
        StreamCase{"TheReservedBlockType", [](BitWriter& w) { w.bits(1, 1).bits(3, 2); },
                   "07", nullptr, "a block of the reserved type 3"},
        StreamCase{"AStoredBlock", [](BitWriter& w) { w.bits(1, 1).bits(0, 2).byte(2).byte(0).byte(0xfd).byte(0xff).byte('o').byte('k'); },
                   "010200fdff6f6b", "ok", nullptr},
        StreamCase{"AStoredBlocksLengthsDisagree", [](BitWriter& w) { w.bits(1, 1).bits(0, 2).byte(2).byte(0).byte(0xfd).byte(0xfe).byte('o').byte('k'); },
                   "010200fdfe6f6b", nullptr, "a stored block's length and its complement differ"},
        // zlib takes an incomplete literal/length code of a single 1-bit
        // code (only the end of block can be one), and a distance code of a
        // single 1-bit code or of none; a symbol read from the missing half
        // is then an invalid code.
        StreamCase{"OnlyTheEndOfBlock", [](BitWriter& w) { const Dynamic d = dynamicBlock(w, lengths(257, {{256, 1}}), {0}); literal(w, d, 256); },
                   "05e001090000008020fc7f2d00", "", nullptr},
        StreamCase{"OnlyTheEndOfBlockAndTheOtherHalf", [](BitWriter& w) { dynamicBlock(w, lengths(257, {{256, 1}}), {0}); w.code(1, 1); },
                   "05e001090000008020fc7f2d01", nullptr, "an invalid literal/length code"},
        StreamCase{"OneDistance", [](BitWriter& w) {
                       // 257 has the 1-bit code 0, 'a' has 10 and 256 has 11, which is a complete
                       // code. The distance set is the one being tested: a single code of 1 bit,
                       // which leaves half of its space unused.
                       const Dynamic d = dynamicBlock(w, lengths(258, {{'a', 2}, {256, 2}, {257, 1}}), {1});
                       // Writes 'a', then a copy of 3 bytes from 1 back. The copy reads bytes it
                       // has itself just written, which gives "aaaa".
                       literal(w, d, 'a'); literal(w, d, 257); distance(w, d, 0); literal(w, d, 256); },
                   "0de0010900000080206cedff893406", "aaaa", nullptr},
        StreamCase{"OneDistanceAndTheOtherHalf", [](BitWriter& w) {
                       const Dynamic d = dynamicBlock(w, lengths(258, {{'a', 2}, {256, 2}, {257, 1}}), {1});
                       // The same stream but for one bit: the distance is read as 1, the half that
                       // no code was given to. The header is still valid, so the refusal has to
                       // come while the data is decoded.
                       literal(w, d, 'a'); literal(w, d, 257); w.code(1, 1); literal(w, d, 256); },
                   "0de0010900000080206cedff893407", nullptr, "an invalid distance code"},
        StreamCase{"NoDistancesAndOnlyLiterals", [](BitWriter& w) {
                       // The only distance length is 0, so there is no distance code. That is
                       // allowed as long as the data has literals alone, as here.
                       const Dynamic d = dynamicBlock(w, lengths(257, {{'a', 1}, {256, 1}}), {0});
                       literal(w, d, 'a'); literal(w, d, 256); },
                   "05e0010900000080206cf5ff0911", "a", nullptr},
        StreamCase{"NoDistancesButACopy", [](BitWriter& w) {
                       const Dynamic d = dynamicBlock(w, lengths(258, {{'a', 2}, {256, 2}, {257, 1}}), {0});
                       // The copy's length is read without trouble, but no distance code exists
                       // that could follow it, so whatever bit comes next is invalid.
                       literal(w, d, 'a'); literal(w, d, 257); w.code(0, 1); },
                   "0de0010900000080206cedff892400", nullptr, "an invalid distance code"},
        StreamCase{"AnIncompleteLiteralCode", [](BitWriter& w) {
                       // One code of 1 bit and one of 2 fill 1/2 + 1/4 = 3/4 of the space. The
                       // exception for incomplete codes covers a single 1-bit code and not this,
                       // so the header is refused before any data is read.
                       const Dynamic d = dynamicBlock(w, lengths(257, {{'a', 1}, {256, 2}}), {0});
                       literal(w, d, 'a'); literal(w, d, 256); },
                   "05e0010900000080206cf5ff8910", nullptr, "its literal/length code is over-subscribed or incomplete"},
        StreamCase{"AnOverSubscribedLiteralCode", [](BitWriter& w) {
                       // Three codes of 1 bit would need 3/2 of the code space, so two symbols
                       // would have to share a code.
                       const Dynamic d = dynamicBlock(w, lengths(257, {{'a', 1}, {'b', 1}, {256, 1}}), {0});
                       literal(w, d, 'a'); literal(w, d, 256); },
                   "05e0010900000080206cd5ff2304", nullptr, "its literal/length code is over-subscribed or incomplete"},
        StreamCase{"AnIncompleteDistanceCodeOfTwo", [](BitWriter& w) {
                       // For the distances too the exception stops at a single code: lengths 1 and
                       // 2 fill 3/4 of the space and are refused. The literal set is complete,
                       // which leaves the distances as the only reason.
                       const Dynamic d = dynamicBlock(w, lengths(258, {{'a', 2}, {256, 2}, {257, 1}}), {1, 2});
                       literal(w, d, 'a'); literal(w, d, 257); distance(w, d, 0); literal(w, d, 256); },
                   "0de1010900000080206cedff89b418", nullptr, "its distance code is over-subscribed or incomplete"},
        StreamCase{"AnOverSubscribedDistanceCode", [](BitWriter& w) {
                       // Three distance codes of 1 bit, again 3/2 of the space, with a literal set
                       // that is in order.
                       const Dynamic d = dynamicBlock(w, lengths(258, {{'a', 2}, {256, 2}, {257, 1}}), {1, 1, 1});
                       literal(w, d, 'a'); literal(w, d, 257); distance(w, d, 0); literal(w, d, 256); },
                   "0de2010900000080206cedff895463", nullptr, "its distance code is over-subscribed or incomplete"},
        StreamCase{"AnIncompleteCodeLengthCode", [](BitWriter& w) {
                       std::vector<int> cl(19, 0);
                       // A single 1-bit code, which would be taken as a literal or distance code,
                       // is refused here: the code for the code lengths has no such exception.
                       cl[0] = 1;
                       dynamicHeader(w, 257, 1, cl);
                       // Bits to read on with: under the code above they would be eight lengths of
                       // 0, so the stream does not simply end after its header.
                       w.code(0, 8); },
                   "05e0010400000000000000", nullptr, "its code-length code is over-subscribed or incomplete"},
        StreamCase{"AnOverSubscribedCodeLengthCode", [](BitWriter& w) {
                       std::vector<int> cl = shortCodeLengths();
                       // A fifth code of 2 bits beside the four that already fill the space, 5/4
                       // in total.
                       cl[3] = 2;
                       dynamicHeader(w, 257, 1, cl);
                       w.code(0, 8); },
                   "05e0010900000082200000", nullptr, "its code-length code is over-subscribed or incomplete"},
        // No code-length code at all: zlib reads every length as 0, a bit each.
        StreamCase{"NoCodeLengthCode", [](BitWriter& w) { dynamicHeader(w, 257, 1, std::vector<int>(19, 0)); for (int i = 0; i < 9; ++i) w.bits(0, 30); },
                   "05e00100000000000000000000000000000000000000000000000000000000000000000000000000000000", nullptr, "its literal/length code has no end-of-block code"},
        StreamCase{"TooManyLiteralLengthCodes", [](BitWriter& w) { dynamicHeader(w, 287, 1, shortCodeLengths()); },
                   "f5e00109000000802000", nullptr, "more literal/length or distance codes than DEFLATE has (287 and 1, at most 286 and 30)"},
        StreamCase{"TooManyDistanceCodes", [](BitWriter& w) { dynamicHeader(w, 257, 31, shortCodeLengths()); },
                   "05fe0109000000802000", nullptr, "more literal/length or distance codes than DEFLATE has (257 and 31"},
        StreamCase{"ARepeatWithNothingBefore", [](BitWriter& w) {
                       std::vector<int> cl = shortCodeLengths();
                       // Symbol 18 gives up its code to 16, so there are still four codes of 2
                       // bits and the code stays complete. Otherwise the header would be refused
                       // before the repeat is reached.
                       cl[18] = 0;
                       cl[16] = 2;  // code 11: repeat the last length 3 to 6 times
                       dynamicHeader(w, 257, 1, cl);
                       // The very first code length is a repeat, with extra bits 0 for three
                       // times, and there is no length before it to copy.
                       w.code(3, 2).bits(0, 2); },
                   "05e0050800000080200c", nullptr, "a code length repeats with none before it"},
        StreamCase{"RepeatsPastTheLastCode", [](BitWriter& w) {
                       dynamicHeader(w, 257, 1, shortCodeLengths());
                       // Two runs of 138 zeros make 276 lengths, where the header announced 257 +
                       // 1 = 258. The first run alone fits, so the second must be stopped at the
                       // end of the table.
                       w.code(3, 2).bits(127, 7).code(3, 2).bits(127, 7); },
                   "05e001090000008020fcff0f", nullptr, "code lengths repeat past the last code"},
        StreamCase{"NoEndOfBlockCode", [](BitWriter& w) { dynamicBlock(w, lengths(257, {{'a', 1}, {'b', 1}}), {0}); },
                   "05e0010900000080206cd5ff2b00", nullptr, "its literal/length code has no end-of-block code"},
        StreamCase{"CutShortInItsCodeLengths", [](BitWriter& w) { dynamicHeader(w, 257, 1, shortCodeLengths()); w.code(3, 2).bits(127, 7); },
                   "05e001090000008020fc07", nullptr, "the stream is cut short"}),
    [](const ::testing::TestParamInfo<StreamCase>& info) { return std::string(info.param.name); });

// Three streams Python's zlib wrote, each with every one of its bits
// flipped in turn: inflateRaw takes exactly those zlib takes (the 'o' of
// `verdicts`, bit 0 first) and gives the same bytes (all of them, one flip
// after another, have the CRC-32 `accepted`). zlib's verdict is that of
// zlib.decompressobj(-15): no error, the stream's end reached and nothing
// after it.
TEST(RawDeflate, TakesExactlyTheStreamsZlibTakesWhenABitIsFlipped) {
    // One stream with its text, the verdict on each of its flipped bits, and a single checksum for
    // the outputs of the flips that are taken.
    struct FlipCase {
        const char* name;
        const char* hex;
        std::string text;
        const char* verdicts;
        uint32_t accepted;
    };
    const char* held[] = {"-", "U", "D", "L", "R", "UL", "B"};
    std::string dynamicText = "highway-replay 1\nseed 12345\n";
    // The counts run through 1, 38, 75, 112, 149, 186, 23 and so on, always between 1 and 200,
    // while the seven held states take turns. The text must stay exactly as it is, since the
    // stream above was made from it.
    for (int i = 0; i < 24; ++i) dynamicText += std::to_string((i * 37) % 200 + 1) + " " + held[i % 7] + "\n";
    const std::string shortText = "highway-replay 1\nseed 12345\n40 -\n1 B\n200 U\n3 UL\n200 U\nkey p\n5 -\n";
    const FlipCase cases[] = {
        {"dynamic codes, level 9", "1dcc3b0ac3400c05c05ea7d0050cfb24edaf0d295d057c004316db90222445f0ed23b91f663fb6fdb79ed367bc5febc9a0ef184f86a865024fa48d17aa99ef0408cf04ebfc20b4c2cb4ca27ca3929cf5ea0c6ae12adc355796033571047457c8255857679a5c951a59b2703004aced82eeb238fb03", dynamicText, "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx"
             "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx"
             "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx"
             "xxxxxxoxooooxxoxoxxooooxxxoooxoooooxxoooooxxxooooxxoxoxoxxoooxxxxxxxxxxooxxxxoooxoxooooooxxoxxxo"
             "xxxxoxoxxoxoxoxxxxxxxoooxooooooxxxoxxxooooooxoxooxoxoxoxoooxxxoxooxxxoooxoooxoxoxxooooxxooxoxooo"
             "oxooxxoooxoxooxoooooxoxoxooooxxxxxxooooxoooxooooooooxooxooxoxooooxxoxxxxoooxoxoxooxooooxxooooxoo"
             "oxoxoooxxoooxoooxoooxooooxxoxxxoxooooxoxoxooxxoxoxxxxxooooooooooxxoooooooooooxooooxooooxooooxooo"
             "oxooooxooooooxoooooooooooooooooooooxoooooooooooooooooooooooooooooooooooooooooooooooooooooooooooo"
             "oooooooooooooooooooooooooooooooooooooooooooooooooooooooooooooooooooooooooooooooooooooooooooooooo"
             "ooooooooooooooooooooooooooooooooooooooooooxoxoxxooxxxxxooooxxxxxxxoooooo", 0xcaaaf69cu},
        {"fixed codes", "cbc84ccf284facd42d4a2dc849ac5430e42a4e4d4d513034323631e5323150d0e5325470e23232305008e5325608f58132b3532b150ab84c81d200", shortText, "xxxxxooooooxxooooooxxooooooxxooooooxxooooooxxooooooxxooooooxxooooooxxooooooxxooooooxxoooooooxooo"
             "oooxxooooooxxooooooxoooooooxxooooooooxoooooxxooooooxxooooooxxooooooxxooooooxxooooooxxooooooxxooo"
             "oooxxooooooxxooooooxxooooooooxxooooxxooooooxxooooooxxooooooxxooooooooxooooooxooooooooooooooxoooo"
             "oooooxoooooxxooooooxxooooooxxooooooxxooooooxxooooooooxoooooxxooooooxxooooooxxooooooxoooooooxxoxo"
             "ooxxooooooxooooooxoooooooxoooooooooooooooxoooooooooxxooooxoooooooooxxooxxxxoooooxxxxxxxo", 0x540f72e8u},
        {"a stored block", "011800e7ff686967687761792d7265706c617920310a73656564203132", shortText.substr(0, 24), "xxxoooooxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxoooooooooooooooooooooooooooooooooooooooooooooooooooooooo"
             "oooooooooooooooooooooooooooooooooooooooooooooooooooooooooooooooooooooooooooooooooooooooooooooooo"
             "oooooooooooooooooooooooooooooooooooooooo", 0xcc95ef7fu},
    };
    for (const FlipCase& c : cases) {
        const std::string stream = unhex(c.hex);
        std::string out;
        // The unflipped stream has to inflate to the known text first; without that the verdicts
        // on its flips would mean nothing.
        ASSERT_EQ(assets::inflateRaw(stream, 1 << 16, out), assets::InflateResult::Done) << c.name;
        ASSERT_EQ(out, c.text) << c.name;
        // One letter of verdicts for each bit. A string that is too short would otherwise be
        // indexed past its end in the loop below.
        ASSERT_EQ(std::string(c.verdicts).size(), stream.size() * 8) << c.name;
        std::string all;
        for (size_t bit = 0; bit < stream.size() * 8; ++bit) {
            std::string flipped = stream;
            // Bit 0 is the lowest bit of the first byte, the order in which DEFLATE reads and in
            // which the verdicts are written: bit 10 is bit 2 of the second byte.
            flipped[bit / 8] = static_cast<char>(flipped[bit / 8] ^ (1 << (bit % 8)));
            std::string back, why;
            // The limit is 1 MiB because a flipped length can make the output much larger than the
            // text, and a TooLarge would be counted as a refusal. DEFLATE grows data about 1032
            // times at most, so streams this short, well under 1000 bytes, stay below it.
            const bool took = assets::inflateRaw(flipped, 1 << 20, back, why) == assets::InflateResult::Done;
            EXPECT_EQ(took, c.verdicts[bit] == 'o') << c.name << ", bit " << bit << ": " << why;
            // A flip that is taken often gives other text, since DEFLATE itself has no checksum.
            // The outputs are joined in bit order so that one value can stand for the whole
            // series.
            if (took) all += back;
        }
        // Compares the bytes of the accepted flips and not just their number. A wrong verdict
        // above changes this value too, so look at the bits reported first.
        EXPECT_EQ(run::crc32(all), c.accepted) << c.name;
    }
}

// --- Links -----------------------------------------------------------------------

std::string sourceReplay() { return readAll(fs::path(HB_SOURCE_DIR) / "web" / "phase2.replay"); }

// Follows a replay out through shareLink and back through readShareLink, and compares the text as
// well as the replay parsed from it. The seed 4294967295 is the largest that 32 bits hold.
TEST(ShareLink, ARunGoesOutAsALinkAndComesBackByteForByte) {
    const std::string texts[] = {sourceReplay(), "highway-replay 1\nseed 0\n1 -\n",
                                 "highway-replay 1\nseed 4294967295\ncheat on\n1 B\n10 -\nkey f1\nfocus off\nfocus on\n300 UL\n"};
    for (const std::string& text : texts) {
        ASSERT_FALSE(text.empty());
        const std::string link = run::shareLink("https://borvale.example/jogo/", text);
        EXPECT_EQ(link.rfind("https://borvale.example/jogo/#watch=", 0), 0u) << link;
        // The search starts after the 7 characters of "#watch=", because the page's address in
        // front has slashes of its own.
        EXPECT_EQ(link.find_first_of("+/=% \n", link.find("#watch=") + 7), std::string::npos) << "base64url without padding: " << link;
        EXPECT_EQ(link.find("#watch=1."), link.find('#')) << "the form that carries a check value: " << link;
        // A link reaches the reader in several shapes: whole, from the "#" on, without the "#", or
        // with blanks and a line end around it from copying. They must give the same run.
        for (const std::string& given : {link, link.substr(link.find('#')), link.substr(link.find('#') + 1), "  " + link + "\n"}) {
            run::SharedRun got;
            // Set to a failure beforehand, so that the None expected below has to be written by
            // readShareLink itself.
            ShareFailure failure = ShareFailure::NotALink;
            std::string error;
            ASSERT_TRUE(run::readShareLink(given, got, failure, error)) << error << "\n" << given;
            EXPECT_EQ(failure, ShareFailure::None);
            EXPECT_EQ(got.text, text);
            EXPECT_TRUE(got.checked) << "a link made now carries its check value";
            // The same text parsed without a link serves as the measure for the replay that
            // readShareLink delivers along with the text.
            replay::Replay direct;
            ASSERT_TRUE(replay::parse(text, "replay", direct, error)) << error;
            EXPECT_EQ(got.replay.seed, direct.seed);
            EXPECT_EQ(got.replay.cheat, direct.cheat);
            EXPECT_EQ(got.replay.steps.size(), direct.steps.size());
        }
    }
    // The phase-two replay (301 bytes with its comments) is a short link.
    EXPECT_LT(run::shareCode(sourceReplay()).size(), 400u);
}

TEST(ShareLink, ItsCheckValueIsTheCrc32OfTheStream) {
    // cbf43926 is the published check value of CRC-32 for these nine digits. It settles the
    // variant in use, which comparing crc32 only with itself could not do.
    EXPECT_EQ(run::crc32("123456789"), 0xcbf43926u);
    EXPECT_EQ(run::crc32(""), 0u);
    const std::string text = "highway-replay 1\nseed 12345\n40 -\n";
    const std::string code = run::shareCode(text);
    ASSERT_EQ(code.rfind("1.", 0), 0u) << code;
    std::string bytes;
    // The first two characters, "1.", name the form and are not base64url, so they are skipped
    // before decoding.
    ASSERT_TRUE(run::fromBase64url(code.substr(2), bytes)) << code;
    const std::string stream = assets::deflateRaw(text);
    // The last 4 bytes are the check value. It is taken over the compressed stream and not over
    // the text, so damage can be found without inflating anything.
    ASSERT_EQ(bytes.size(), stream.size() + 4);
    EXPECT_EQ(bytes.substr(0, stream.size()), stream);
    const uint32_t crc = run::crc32(stream);
    EXPECT_EQ(bytes.substr(stream.size()), std::string({static_cast<char>(crc & 0xff), static_cast<char>((crc >> 8) & 0xff),
                                                        static_cast<char>((crc >> 16) & 0xff), static_cast<char>(crc >> 24)}))
        << "least significant byte first";
}

// One letter changed anywhere after "#watch=" (to any other letter of
// base64url, or to a "." or a "~"), and the link is refused: the check
// value finds every such change. A change in the page's address does not
// touch the run.
TEST(ShareLink, ALinkWithAnyOneLetterChangedIsRefused) {
    const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_.~";
    for (const std::string& text : {sourceReplay(), std::string("highway-replay 1\nseed 12345\n1 -\n"),
                                    std::string("highway-replay 1\nseed 7\ncheat on\n1 B\n10 -\nkey f1\n130 U\n130 D\n")}) {
        const std::string link = run::shareLink("https://x.example/j/", text);
        // The position that divides the two expectations: in front of it a change is harmless, and
        // from the "#" itself onward it must be refused.
        const size_t fragment = link.find('#');
        for (size_t at = 0; at < link.size(); ++at) {
            // The alphabet has no "#", so a change in the address cannot start a second fragment.
            // Putting a letter in place of the "." after the 1 gives text in the shape of the
            // older form, which has no check value; there the refusal has to come from decoding or
            // decompressing.
            for (char letter : alphabet) {
                if (letter == link[at]) continue;
                std::string changed = link;
                changed[at] = letter;
                run::SharedRun got;
                ShareFailure failure = ShareFailure::None;
                std::string error;
                const bool read = run::readShareLink(changed, got, failure, error);
                if (at < fragment) {
                    EXPECT_TRUE(read && got.text == text) << changed << ": " << error;
                    continue;
                }
                // Ends the test at the first link that is wrongly taken, since tens of thousands
                // of changed links pass through here.
                ASSERT_FALSE(read) << "a changed link was taken: " << changed;
                // Two reasons are right, depending on the place: a change within "#watch=" leaves
                // something that is no link to a run, and one after it leaves a damaged link.
                EXPECT_TRUE(failure == ShareFailure::Damaged || failure == ShareFailure::NotALink) << changed << ": " << error;
            }
        }
    }
}

// A link of the older form, without "1." and its check value, still plays,
// as unchecked: a changed letter in it would go unnoticed.
TEST(ShareLink, ALinkOfTheOlderFormPlaysUnchecked) {
    const std::string text = sourceReplay();
    // The older form is put together by hand from the bare stream, because shareLink writes only
    // the form with "1." in front.
    const std::string old = "https://borvale.example/#watch=" + run::toBase64url(assets::deflateRaw(text));
    run::SharedRun got;
    // Starts as true so that the false expected below must have been set by the reader.
    got.checked = true;
    ShareFailure failure;
    std::string error;
    ASSERT_TRUE(run::readShareLink(old, got, failure, error)) << error;
    EXPECT_EQ(got.text, text);
    EXPECT_FALSE(got.checked);
}

TEST(ShareLink, AnAddressKeepsItsQueryAndLosesItsFragment) {
    const std::string text = "highway-replay 1\nseed 5\n1 -\n";
    const std::string code = run::shareCode(text);
    // The new code takes the place of the fragment the address came with, while "?lang=pt" stays
    // in front of the "#". A page address copied from an earlier shared link can therefore be used
    // as it is.
    EXPECT_EQ(run::shareLink("https://x.example/index.html?lang=pt#watch=old", text), "https://x.example/index.html?lang=pt#watch=" + code);
    EXPECT_EQ(run::shareLink(" http://127.0.0.1:8000/ \n", text), "http://127.0.0.1:8000/#watch=" + code);
}

// A link as the page makes one, written by another DEFLATE encoder
// (Python's zlib, level 6 with dynamic codes, and level 9): the page's
// address, its query and the fragment.
TEST(ShareLink, ReadsALinkAnotherEncoderWrote) {
    const std::string phase2 =
        "http://127.0.0.1:8000/index.html?v=1#watch="
        "PY49T8MwFEV3_4orMbCQUNv5KiMzLBXMlUteYwtqR7GjKP-e51qwHd973pWtm-xm9mqh-cfskCISjZBKN614wIclXN0SE2ZrIiE7XCe7hHWyLwzch3WBS3SLSOab"
        "PDaXbFgTDKxLT7zClr-rkb6CH8vWY0SYyTs_1Xg3I-GyY6PL8403zndDncun6nmvRXNAJSRehR4yaY03ofEplMwvqRg5O4m2yWHPYTP8kTrk8HjMJx2THDjs_km2uc3Q"
        "98U7CSn7sliVE9U1jL8";
    const std::string cheat = "https://borvale.example/#watch=y8hMzyhPrNQtSi3ISaxUMOQqTk1NUTDnSs5ITSxRyM_jMlRw4jI0UNDlyk6tVEgz5DI0NlAIBZMuXAA";
    struct Case {
        std::string link, text;
    };
    // The text is compared and not the code: encoders may compress the same text to different
    // bytes, so a link from elsewhere need not look like the one shareCode would give.
    for (const Case& c : {Case{phase2, sourceReplay()}, Case{cheat, "highway-replay 1\nseed 7\ncheat on\n1 B\n10 -\nkey f1\n130 U\n130 D\n"}}) {
        run::SharedRun got;
        ShareFailure failure;
        std::string error;
        ASSERT_TRUE(run::readShareLink(c.link, got, failure, error)) << error;
        EXPECT_EQ(got.text, c.text);
        EXPECT_FALSE(got.checked) << "a link without a check value";
    }
}

// A link that must not be read, with the kind of failure and the start of the message that has to
// come with it.
struct RefusedCase {
    const char* name;
    std::string link;
    ShareFailure failure;
    const char* says;  // the start of the message
};

void PrintTo(const RefusedCase& c, std::ostream* os) { *os << c.name; }

std::string code() { return run::shareCode(sourceReplay()); }
// The code of a link of the older form: the stream alone, without a check.
std::string oldCode(std::string_view text) { return run::toBase64url(assets::deflateRaw(text)); }
std::string oldCode() { return oldCode(sourceReplay()); }
// Puts 'A' at the place, or 'B' where an 'A' already stands, so the letter does change and remains
// base64url. The damage then shows only once the stream is read. The place must lie within the
// code.
std::string oldChangedAt(size_t at) {
    std::string c = oldCode();
    c[at] = c[at] == 'A' ? 'B' : 'A';
    return c;
}
// A checked code of these stream bytes.
std::string checkedCode(const std::string& stream) {
    // The check value is computed over whatever bytes are given, a broken stream included. That
    // gets the bytes past the check, so that a case can test what the decompressor says to them.
    const uint32_t crc = run::crc32(stream);
    std::string bytes = stream;
    for (int i = 0; i < 4; ++i) bytes += static_cast<char>((crc >> (8 * i)) & 0xff);
    return "1." + run::toBase64url(bytes);
}
// A replay of `bytes` bytes, all of it statements.
std::string replayOf(size_t bytes) {
    // These two lines take 24 bytes, and bytes must be at least that: with less, the subtraction
    // at the end would wrap around to a huge count.
    std::string text = "highway-replay 1\nseed 1\n";
    while (text.size() + 8 <= bytes) text += "1 U\n1 D\n";
    while (text.size() + 4 <= bytes) text += "1 U\n";
    // At most 3 bytes are still open here and are filled with empty lines, so the size is met
    // exactly. For 65536 bytes none are needed: 65512 / 8 gives 8189 pairs of lines with nothing
    // over.
    text.append(bytes - text.size(), '\n');
    return text;
}

class ShareLinkRefused : public ::testing::TestWithParam<RefusedCase> {};

// A refusal has three parts to check: the kind of failure, the message, and that the caller's run
// is left untouched.
TEST_P(ShareLinkRefused, SaysWhyAndRunsNothing) {
    const RefusedCase& c = GetParam();
    run::SharedRun got;
    got.text = "untouched";
    // Starts at None, so a reader that returns false without giving a kind of failure is caught.
    ShareFailure failure = ShareFailure::None;
    std::string error;
    EXPECT_FALSE(run::readShareLink(c.link, got, failure, error));
    EXPECT_EQ(failure, c.failure);
    EXPECT_EQ(error.rfind(c.says, 0), 0u) << error;
    EXPECT_EQ(got.text, "untouched");
}

// The cuts are chosen to reach different checks. "CutInHalf" keeps whole groups of four letters
// after the "1.", so the text is still good base64url and only the check value can tell.
// "CutToItsForm" keeps four letters, which are 3 bytes, fewer than the 4 of the check value
// itself. The two cases on length must be reported as TooLong and not as damage.
INSTANTIATE_TEST_SUITE_P(
    Cases, ShareLinkRefused,
    ::testing::Values(
        RefusedCase{"NoFragment", "https://borvale.example/jogo/", ShareFailure::NotALink, "this is not a link to a shared run"},
        RefusedCase{"NothingAfterIt", "https://borvale.example/#watch=", ShareFailure::Damaged, "the link is damaged: nothing follows"},
        RefusedCase{"NotBase64url", "https://x/#watch=" + code().substr(0, 20) + "+" + code().substr(21), ShareFailure::Damaged,
                    "the link is damaged: what follows \"#watch=\" is not base64url"},
        RefusedCase{"SpaceInside", "#watch=" + code().substr(0, 30) + " " + code().substr(30), ShareFailure::Damaged,
                    "the link is damaged: what follows"},
        RefusedCase{"CutShort", "#watch=" + code().substr(0, code().size() - 3), ShareFailure::Damaged,
                    "the link is damaged: its check value does not match"},
        RefusedCase{"CutInHalf", "#watch=" + code().substr(0, 2 + (code().size() - 2) / 8 * 4), ShareFailure::Damaged,
                    "the link is damaged: its check value does not match"},
        RefusedCase{"CutToItsForm", "#watch=1." + code().substr(2, 4), ShareFailure::Damaged,
                    "the link is damaged: it is too short to hold its check value"},
        RefusedCase{"ALaterForm", "#watch=2." + code().substr(2), ShareFailure::Damaged,
                    "the link is damaged: it is not of the form \"#watch=1.\" that this game reads, nor of the older form without a \".\""},
        RefusedCase{"ADotInTheOlderForm", "#watch=" + oldCode().substr(0, 10) + "." + oldCode().substr(10), ShareFailure::Damaged,
                    "the link is damaged: it is not of the form"},
        // A checked stream with a byte after its last block is refused for
        // that, like a stream of the older form.
        RefusedCase{"AByteAfterTheStream", "#watch=" + checkedCode(assets::deflateRaw("highway-replay 1\nseed 1\n1 -\n") + '\0'),
                    ShareFailure::Damaged, "the link is damaged: its replay does not decompress: a byte follows the stream's last block"},
        RefusedCase{"OlderFormCutShort", "#watch=" + oldCode().substr(0, oldCode().size() - 3), ShareFailure::Damaged,
                    "the link is damaged: its replay does not decompress: the stream is cut short"},
        // A stored block of 0x6f6b bytes: the link is cut short long before.
        RefusedCase{"OlderFormChangedToAStoredBlock", "#watch=AGtvlJ" + oldCode().substr(6), ShareFailure::Damaged,
                    "the link is damaged: its replay does not decompress: "},
        RefusedCase{"OlderFormWithABadDistanceCode", "#watch=" + oldCode("highway-replay 1\nseed 1\n1 -\n").substr(0, 4) + "-_-_-_-_", ShareFailure::Damaged,
                    "the link is damaged: its replay does not decompress: "},
        // Without the check, a changed first letter makes an empty stored
        // block of the first one, and the rest of the stream bytes after
        // its last block.
        RefusedCase{"OlderFormsFirstLetterChanged", "#watch=" + oldChangedAt(0), ShareFailure::Damaged,
                    "the link is damaged: its replay does not decompress: "},
        RefusedCase{"TooLongAReplay", "#watch=" + run::shareCode(replayOf(run::kMaxSharedReplayBytes + 1)), ShareFailure::TooLong,
                    "the link is too long: its replay is larger than 64 KiB"},
        RefusedCase{"TooLongALink", "#watch=" + std::string(120000, 'A'), ShareFailure::TooLong, "the link is too long"},
        RefusedCase{"NotAReplay", "#watch=" + run::shareCode("hello, this is no replay\n"), ShareFailure::NotAReplay,
                    "the link holds no replay: replay:1: the first line must be \"highway-replay 1\""},
        RefusedCase{"AReplayWithABadLine", "#watch=" + run::shareCode("highway-replay 1\nseed 1\n5 X\n"), ShareFailure::NotAReplay,
                    "the link holds no replay: replay:3: "},
        RefusedCase{"BinaryJunk", "#watch=" + run::shareCode(noise(500)), ShareFailure::NotAReplay,
                    "the link holds no replay"}),
    [](const ::testing::TestParamInfo<RefusedCase>& info) { return std::string(info.param.name); });

// The partner of the case one byte over the limit: a replay of exactly the greatest size still
// goes out and comes back.
TEST(ShareLink, TakesAReplayOfExactlyTheLimit) {
    const std::string text = replayOf(run::kMaxSharedReplayBytes);
    // Confirms that replayOf met the size; were it a byte short, the test would pass without
    // touching the limit.
    ASSERT_EQ(text.size(), run::kMaxSharedReplayBytes);
    run::SharedRun got;
    ShareFailure failure;
    std::string error;
    EXPECT_TRUE(run::readShareLink(run::shareLink("https://x/", text), got, failure, error)) << error;
    EXPECT_EQ(got.text, text);
}

TEST(ShareLink, TellsALinkFromAFileName) {
    // What matters is "watch=" at the start or after a "#", not whether a run follows: the last
    // link is empty and still counts as one, so that readShareLink can say what is wrong with it.
    for (const char* link : {"https://x.example/#watch=abc", "#watch=abc", "watch=abc", " http://h/p?q#watch=\n"})
        EXPECT_TRUE(run::looksLikeShareLink(link)) << link;
    // The last name contains "#watch" but no "=" after it, and so remains a file name.
    for (const char* file : {"game.replay", "records/20261218-101010-500.replay", "./watch", "my#watch.replay"})
        EXPECT_FALSE(run::looksLikeShareLink(file)) << file;
}

// --- Through the program -------------------------------------------------------------

TEST(ShareLinkProgram, ShareGivesTheRecordsReplayAsALinkForThePage) {
    const fs::path dir = workDir("share_", "record");
    std::ofstream(dir / "over.replay") << gameOverReplay();
    // Playing the finished game with --records fills the table in rec with its one record, which
    // the --share runs below refer to.
    ASSERT_EQ(runProgram(dir, "", "--headless --replay over.replay --records rec").status, 0);
    // The address ends in a fragment of its own, "#old", which must be gone from the link.
    const ProgramRun shared = runProgram(dir, "", "--share 1 --records rec --page https://borvale.example/jogo/index.html#old");
    ASSERT_EQ(shared.status, 0) << shared.err;
    ASSERT_EQ(shared.out.rfind("https://borvale.example/jogo/index.html#watch=", 0), 0u) << shared.out;
    ASSERT_EQ(shared.out.back(), '\n');
    run::SharedRun got;
    ShareFailure failure;
    std::string error;
    // The output is passed on as printed, line end included, as it would be when pasted; the
    // reader strips it.
    ASSERT_TRUE(run::readShareLink(shared.out, got, failure, error)) << error;
    bool found = false;
    for (const auto& e : fs::directory_iterator(dir / "rec")) {
        if (e.path().extension() != ".replay") continue;
        EXPECT_EQ(got.text, readAll(e.path())) << "the link carries the record's replay file, byte for byte";
        found = true;
    }
    // Without this the test would pass even if the directory held no replay and the comparison in
    // the loop had not run.
    EXPECT_TRUE(found);

    // Status 1 stands for a record that is not there, and 2 for options that are missing or do not
    // go together.
    struct Case {
        const char* args;
        int status;
        const char* says;
    };
    for (const Case& c : {Case{"--share 2 --records rec --page https://x/", 1, "--share 2: there are 1 records (see --scores)"},
                          Case{"--share 1 --records rec", 2, "--share needs --page URL"},
                          Case{"--page https://x/ --records rec", 2, "--page gives the address for --share's link"},
                          Case{"--share 1 --page https://x/ --scores --records rec", 2, "--share prints a link and exits"},
                          Case{"--share 1 --page https://x/ --headless --records rec", 2, "--share prints a link and exits: it runs no game"}}) {
        const ProgramRun r = runProgram(dir, "", c.args);
        EXPECT_EQ(r.status, c.status) << c.args << ": " << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << c.args << ": " << r.err;
        // Messages go to standard error only, so a script that reads the link from standard output
        // gets nothing when sharing fails.
        EXPECT_TRUE(r.out.empty()) << c.args;
    }
}

// A damaged, oversized or empty link given to --watch is refused before
// any window opens, with the link's own reason.
TEST(ShareLinkProgram, WatchRefusesABadLinkWithItsReason) {
    const fs::path dir = workDir("share_", "watch");
    struct Case {
        std::string link;
        const char* says;
    };
    // The links stand in single quotes because a shell takes an unquoted "#" at the start of a
    // word as the beginning of a comment, and the option would lose its value. The four cases are
    // a cut link, an empty one, one whose replay is too large, and one that holds no replay.
    for (const Case& c : {Case{"'https://x/#watch=" + code().substr(0, code().size() - 4) + "'", "--watch: the link is damaged"},
                          Case{"'#watch='", "--watch: the link is damaged: nothing follows"},
                          Case{"'https://x/#watch=" + run::shareCode(replayOf(run::kMaxSharedReplayBytes + 100)) + "'",
                               "--watch: the link is too long"},
                          Case{"'#watch=" + run::shareCode("no replay\n") + "'", "--watch: the link holds no replay"}}) {
        // SDL's offscreen driver keeps the run independent of a display should the program get as
        // far as its video.
        const ProgramRun r = runProgram(dir, "SDL_VIDEODRIVER=offscreen", "--watch " + c.link);
        EXPECT_EQ(r.status, 1) << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    }
}

// --watch says on standard error when a link carries no check value. The
// trace is aimed at the records table, so that the program stops right
// after reading the link, before any window opens.
TEST(ShareLinkProgram, WatchSaysALinkOfTheOlderFormCarriesNoCheck) {
    const fs::path dir = workDir("share_", "unchecked");
    const char* note = "--watch: this link carries no check (an older link): a changed letter in it would go unnoticed";
    struct Case {
        std::string link;
        bool noted;
    };
    // The same replay in both forms, so the check value is the only difference that can bring out
    // the note.
    for (const Case& c : {Case{"https://x/#watch=" + oldCode(), true}, Case{run::shareLink("https://x/", sourceReplay()), false}}) {
        const ProgramRun r = runProgram(dir, "SDL_VIDEODRIVER=offscreen", "--watch '" + c.link + "' --records rec --trace rec/records.txt");
        EXPECT_EQ(r.status, 1) << r.err;
        // The complaint about --trace shows that the link had been accepted by then. Without it a
        // run that failed earlier could pass as the case where no note is expected.
        EXPECT_NE(r.err.find("--trace would overwrite the records table"), std::string::npos) << r.err;
        // Compares presence with expectation in one line: the note must appear for the older form
        // and must be missing for a link that carries its check value.
        EXPECT_EQ(r.err.find(note) != std::string::npos, c.noted) << r.err;
    }
}

}  // namespace
}  // namespace hb::test
