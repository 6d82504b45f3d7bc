#include "assets/AssetFiles.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <string>
#include <utility>

#include "assets/FileAccess.h"

namespace {

// On some corrupt files the decoder reads bytes of its buffers that it never
// wrote; with zeroed buffers a file decodes the same way on every run
// instead of loading or not depending on what the memory held before.
void* stbZeroedMalloc(size_t n) { return std::calloc(1, n == 0 ? 1 : n); }
void* stbZeroedRealloc(void* p, size_t oldSize, size_t newSize) {
    void* q = std::realloc(p, newSize == 0 ? 1 : newSize);
    if (q != nullptr && newSize > oldSize) std::memset(static_cast<char*>(q) + oldSize, 0, newSize - oldSize);
    return q;
}

}  // namespace

#define STBI_MALLOC(sz) stbZeroedMalloc(sz)
#define STBI_REALLOC_SIZED(p, oldsz, newsz) stbZeroedRealloc(p, oldsz, newsz)
#define STBI_FREE(p) std::free(p)

#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wunused-parameter"
#pragma GCC diagnostic ignored "-Wimplicit-fallthrough"
#pragma GCC diagnostic ignored "-Wdouble-promotion"
#endif
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#define STBI_NO_STDIO
#define STBI_MAX_DIMENSIONS 4096
#include <stb/stb_image.h>
#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STBI_WRITE_NO_STDIO
#include <stb/stb_image_write.h>
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

namespace hb::assets {

namespace {

void appendBytes(void* context, void* data, int size) {
    auto* out = static_cast<std::vector<uint8_t>*>(context);
    const auto* p = static_cast<const uint8_t*>(data);
    out->insert(out->end(), p, p + size);
}

uint32_t be32(const uint8_t* p) {
    return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | uint32_t{p[3]};
}
uint32_t le32(const uint8_t* p) {
    return uint32_t{p[0]} | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24);
}
uint16_t le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

void put32(std::vector<uint8_t>& v, uint32_t x) {
    for (int i = 0; i < 4; ++i) v.push_back(static_cast<uint8_t>(x >> (8 * i)));
}
void put16(std::vector<uint8_t>& v, uint16_t x) {
    v.push_back(static_cast<uint8_t>(x));
    v.push_back(static_cast<uint8_t>(x >> 8));
}
void putTag(std::vector<uint8_t>& v, const char* tag) {
    for (int i = 0; i < 4; ++i) v.push_back(static_cast<uint8_t>(tag[i]));
}

}  // namespace

std::vector<uint8_t> encodePng(int width, int height, const std::vector<uint8_t>& rgb) {
    std::vector<uint8_t> out;
    stbi_write_png_to_func(appendBytes, &out, width, height, 3, rgb.data(), width * 3);
    return out;
}

std::optional<std::vector<uint8_t>> packPalette(const std::vector<uint8_t>& rgb) {
    if (rgb.size() % 3 != 0) return std::nullopt;
    std::vector<uint32_t> colours;
    std::vector<uint8_t> indices;
    indices.reserve(rgb.size() / 3);
    for (size_t i = 0; i < rgb.size(); i += 3) {
        const uint32_t c = (uint32_t{rgb[i]} << 16) | (uint32_t{rgb[i + 1]} << 8) | rgb[i + 2];
        const auto at = std::find(colours.begin(), colours.end(), c);
        // Each index is written plus one: a picture's commonest colour is
        // often its first, and runs of zero bytes would cut the page's
        // WebAssembly data into many pieces, which compress worse.
        if (at == colours.end()) {
            if (colours.size() == 256) return std::nullopt;
            colours.push_back(c);
            indices.push_back(static_cast<uint8_t>(colours.size()));
        } else {
            indices.push_back(static_cast<uint8_t>(at - colours.begin() + 1));
        }
    }
    if (colours.empty()) colours.push_back(0);  // a picture of no pixels still has a palette
    std::vector<uint8_t> out;
    out.reserve(1 + 3 * colours.size() + indices.size());
    out.push_back(static_cast<uint8_t>(colours.size() - 1));
    for (uint32_t c : colours) {
        out.push_back(static_cast<uint8_t>(c >> 16));
        out.push_back(static_cast<uint8_t>(c >> 8));
        out.push_back(static_cast<uint8_t>(c));
    }
    out.insert(out.end(), indices.begin(), indices.end());
    return out;
}

bool unpackPalette(const uint8_t* data, size_t size, size_t pixels, std::vector<uint8_t>& rgb) {
    if (size < 1) return false;
    const size_t colours = size_t{data[0]} + 1;
    if (size != 1 + 3 * colours + pixels) return false;
    const uint8_t* palette = data + 1;
    const uint8_t* index = palette + 3 * colours;
    std::vector<uint8_t> out(3 * pixels);
    for (size_t i = 0; i < pixels; ++i) {
        const size_t k = static_cast<uint8_t>(index[i] - 1);
        if (k >= colours) return false;
        std::memcpy(&out[3 * i], palette + 3 * k, 3);
    }
    rgb = std::move(out);
    return true;
}

namespace {

// The data chunk of a WAV file of 8-bit mono PCM: its place and size, or
// false for any other file.
bool monoBytesChunk(const std::vector<uint8_t>& wav, size_t& at, size_t& size) {
    if (wav.size() < 12 || std::memcmp(wav.data(), "RIFF", 4) != 0 || std::memcmp(wav.data() + 8, "WAVE", 4) != 0) return false;
    bool mono8 = false;
    for (size_t pos = 12; pos + 8 <= wav.size();) {
        const uint32_t n = le32(wav.data() + pos + 4);
        const size_t body = pos + 8;
        if (n > wav.size() - body) return false;
        if (std::memcmp(wav.data() + pos, "fmt ", 4) == 0) {
            if (n < 16) return false;
            mono8 = le16(wav.data() + body) == 1 && le16(wav.data() + body + 2) == 1 && le16(wav.data() + body + 14) == 8;
        } else if (std::memcmp(wav.data() + pos, "data", 4) == 0) {
            at = body;
            size = n;
            return mono8;
        }
        pos = body + n + (n & 1);
    }
    return false;
}

}  // namespace

bool deltaWave(std::vector<uint8_t>& wav) {
    size_t at = 0, size = 0;
    if (!monoBytesChunk(wav, at, size)) return false;
    // Each difference is written plus 128, so that silence (no change) is
    // no run of zero bytes (see packPalette).
    uint8_t before = 0;
    for (size_t i = at; i < at + size; ++i) {
        const uint8_t sample = wav[i];
        wav[i] = static_cast<uint8_t>(sample - before + 128);
        before = sample;
    }
    return true;
}

bool undeltaWave(std::vector<uint8_t>& wav) {
    size_t at = 0, size = 0;
    if (!monoBytesChunk(wav, at, size)) return false;
    uint8_t sample = 0;
    for (size_t i = at; i < at + size; ++i) {
        sample = static_cast<uint8_t>(sample + wav[i] - 128);
        wav[i] = sample;
    }
    return true;
}

std::string deflateRaw(std::string_view bytes) {
    // Nothing is one fixed-code block with only its end (stb would store
    // nothing at all in its place).
    if (bytes.empty()) return std::string("\x03\x00", 2);
    // stb writes a zlib stream: a 2-byte header, the raw DEFLATE stream,
    // and a 4-byte Adler-32 of the data.
    int size = 0;
    unsigned char* zlib = stbi_zlib_compress(reinterpret_cast<unsigned char*>(const_cast<char*>(bytes.data())),
                                             static_cast<int>(bytes.size()), &size, 9);
    std::string out;
    if (zlib != nullptr && size >= 6) out.assign(reinterpret_cast<const char*>(zlib) + 2, static_cast<size_t>(size) - 6);
    std::free(zlib);
    return out;
}

namespace {

// A strict raw DEFLATE reader, written out rather than borrowed: it takes
// exactly the streams zlib takes (the same rules for codes, lengths and
// distances), and nothing after the last block, and it says what is wrong
// with one it refuses. The padding bits of the last byte are not read, as
// zlib does not read them.
class Inflater {
public:
    Inflater(std::string_view in, size_t maxBytes) : in_(in), maxBytes_(maxBytes) {}

    InflateResult run(std::string& out, std::string& why) {
        const Status s = blocks();
        if (s == Status::TooLarge) {
            why = "it holds more than " + std::to_string(maxBytes_) + " bytes";
            return InflateResult::TooLarge;
        }
        if (s != Status::Ok) {
            why = s == Status::CutShort ? "the stream is cut short" : problem_;
            return InflateResult::Damaged;
        }
        if (pos_ != in_.size()) {
            const size_t extra = in_.size() - pos_;
            why = extra == 1 ? "a byte follows the stream's last block" : std::to_string(extra) + " bytes follow the stream's last block";
            return InflateResult::Damaged;
        }
        out = std::move(out_);
        return InflateResult::Done;
    }

private:
    enum class Status { Ok, CutShort, Broken, TooLarge };
    static constexpr int kMaxBits = 15;
    // Codes for which zlib takes an incomplete set of lengths: a literal/
    // length or distance code of a single 1-bit code (or no code at all),
    // never the code-length code.
    enum class CodeKind { CodeLengths, LiteralLengths, Distances };

    // A canonical Huffman code: how many codes of each length, and the
    // symbols in code order.
    struct Code {
        int count[kMaxBits + 1] = {};
        int symbol[288] = {};
        int longest = 0;
    };

    std::string_view in_;
    size_t maxBytes_;
    size_t pos_ = 0;
    uint32_t bitBuffer_ = 0;
    int bitCount_ = 0;  // always below 8 between reads
    std::string out_;
    std::string problem_;

    Status broken(std::string what) {
        problem_ = std::move(what);
        return Status::Broken;
    }

    bool need(int n) {
        while (bitCount_ < n) {
            if (pos_ == in_.size()) return false;
            bitBuffer_ |= uint32_t{static_cast<unsigned char>(in_[pos_++])} << bitCount_;
            bitCount_ += 8;
        }
        return true;
    }
    // `n` bits, the first one lowest; false when the stream ends first.
    bool bits(int n, uint32_t& value) {
        if (!need(n)) return false;
        value = bitBuffer_ & ((uint32_t{1} << n) - 1);
        bitBuffer_ >>= n;
        bitCount_ -= n;
        return true;
    }

    // The code of `n` symbols with these lengths (0: no code), with zlib's
    // rules: no set of lengths may be over-subscribed, and only a literal/
    // length or distance code of one 1-bit code may be incomplete (none at
    // all is taken too: a symbol read from it is then invalid).
    static bool build(Code& code, const uint8_t* lengths, int n, CodeKind kind) {
        code = Code{};
        for (int s = 0; s < n; ++s) ++code.count[lengths[s]];
        code.count[0] = 0;
        for (int len = kMaxBits; len >= 1; --len)
            if (code.count[len] != 0) {
                code.longest = len;
                break;
            }
        // No code at all: zlib accepts the set, and a symbol read from it
        // is invalid (the code-length code's reads as the length 0).
        if (code.longest == 0) return true;
        int left = 1;
        for (int len = 1; len <= kMaxBits; ++len) {
            left = (left << 1) - code.count[len];
            if (left < 0) return false;  // over-subscribed
        }
        if (left > 0 && (kind == CodeKind::CodeLengths || code.longest != 1)) return false;  // incomplete
        int offsets[kMaxBits + 2] = {};
        for (int len = 1; len <= kMaxBits; ++len) offsets[len + 1] = offsets[len] + code.count[len];
        for (int s = 0; s < n; ++s)
            if (lengths[s] != 0) code.symbol[offsets[lengths[s]]++] = s;
        return true;
    }

    // A symbol of `code`, read a bit at a time; -1 for a bit pattern with no
    // symbol (the unused half of an incomplete code), -2 when the stream
    // ends first.
    int decode(const Code& code) {
        if (code.longest == 0) {
            uint32_t b = 0;
            return bits(1, b) ? -1 : -2;
        }
        int value = 0, first = 0, index = 0;
        for (int len = 1; len <= code.longest; ++len) {
            uint32_t b = 0;
            if (!bits(1, b)) return -2;
            value |= static_cast<int>(b);
            const int count = code.count[len];
            if (value - count < first) return code.symbol[index + (value - first)];
            index += count;
            first = (first + count) << 1;
            value <<= 1;
        }
        return -1;
    }

    Status blocks() {
        for (;;) {
            uint32_t last = 0, type = 0;
            if (!bits(1, last) || !bits(2, type)) return Status::CutShort;
            Status s = Status::Ok;
            switch (type) {
                case 0: s = stored(); break;
                case 1: s = fixed(); break;
                case 2: s = dynamic(); break;
                default: return broken("a block of the reserved type 3");
            }
            if (s != Status::Ok) return s;
            if (last != 0) return Status::Ok;
        }
    }

    Status stored() {
        bitBuffer_ = 0;  // the rest of the byte pads the header out
        bitCount_ = 0;
        if (in_.size() - pos_ < 4) return Status::CutShort;
        const auto byte = [this](size_t i) { return uint32_t{static_cast<unsigned char>(in_[pos_ + i])}; };
        const uint32_t len = byte(0) | (byte(1) << 8);
        const uint32_t nlen = byte(2) | (byte(3) << 8);
        if (len != (nlen ^ 0xffff)) return broken("a stored block's length and its complement differ");
        pos_ += 4;
        if (in_.size() - pos_ < len) return Status::CutShort;
        if (maxBytes_ - out_.size() < len) return Status::TooLarge;
        out_.append(in_.substr(pos_, len));
        pos_ += len;
        return Status::Ok;
    }

    Status fixed() {
        static const std::pair<Code, Code> codes = [] {
            uint8_t lengths[320];
            for (int s = 0; s < 288; ++s) lengths[s] = s < 144 ? 8 : s < 256 ? 9 : s < 280 ? 7 : 8;
            for (int s = 288; s < 320; ++s) lengths[s] = 5;
            std::pair<Code, Code> c;
            build(c.first, lengths, 288, CodeKind::LiteralLengths);
            build(c.second, lengths + 288, 32, CodeKind::Distances);
            return c;
        }();
        return data(codes.first, codes.second);
    }

    Status dynamic() {
        uint32_t hlit = 0, hdist = 0, hclen = 0;
        if (!bits(5, hlit) || !bits(5, hdist) || !bits(4, hclen)) return Status::CutShort;
        const int nlen = static_cast<int>(hlit) + 257, ndist = static_cast<int>(hdist) + 1, ncode = static_cast<int>(hclen) + 4;
        if (nlen > 286 || ndist > 30)
            return broken("more literal/length or distance codes than DEFLATE has (" + std::to_string(nlen) + " and " + std::to_string(ndist) +
                          ", at most 286 and 30)");
        static constexpr uint8_t kOrder[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
        uint8_t lengths[286 + 30] = {};
        for (int i = 0; i < ncode; ++i) {
            uint32_t len = 0;
            if (!bits(3, len)) return Status::CutShort;
            lengths[kOrder[i]] = static_cast<uint8_t>(len);
        }
        Code lengthCode;
        if (!build(lengthCode, lengths, 19, CodeKind::CodeLengths)) return broken("its code-length code is over-subscribed or incomplete");
        std::fill(std::begin(lengths), std::end(lengths), uint8_t{0});
        for (int have = 0; have < nlen + ndist;) {
            int sym = decode(lengthCode);
            if (sym == -2) return Status::CutShort;
            // Only an empty code-length code has bit patterns without a
            // symbol: zlib reads each bit of them as the length 0, and then
            // finds no end-of-block code.
            if (sym == -1) sym = 0;
            if (sym < 16) {
                lengths[have++] = static_cast<uint8_t>(sym);
                continue;
            }
            uint8_t repeated = 0;
            uint32_t extra = 0;
            int times = 0;
            if (sym == 16) {
                if (have == 0) return broken("a code length repeats with none before it");
                repeated = lengths[have - 1];
                if (!bits(2, extra)) return Status::CutShort;
                times = 3 + static_cast<int>(extra);
            } else if (sym == 17) {
                if (!bits(3, extra)) return Status::CutShort;
                times = 3 + static_cast<int>(extra);
            } else {
                if (!bits(7, extra)) return Status::CutShort;
                times = 11 + static_cast<int>(extra);
            }
            if (have + times > nlen + ndist) return broken("code lengths repeat past the last code");
            while (times-- > 0) lengths[have++] = repeated;
        }
        if (lengths[256] == 0) return broken("its literal/length code has no end-of-block code");
        Code literals, distances;
        if (!build(literals, lengths, nlen, CodeKind::LiteralLengths))
            return broken("its literal/length code is over-subscribed or incomplete");
        if (!build(distances, lengths + nlen, ndist, CodeKind::Distances))
            return broken("its distance code is over-subscribed or incomplete");
        return data(literals, distances);
    }

    Status data(const Code& literals, const Code& distances) {
        static constexpr uint16_t kLengthBase[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                                     31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
        static constexpr uint8_t kLengthExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
        static constexpr uint16_t kDistanceBase[30] = {1,   2,   3,   4,   5,   7,    9,    13,   17,   25,   33,   49,   65,    97,    129,
                                                       193, 257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
        static constexpr uint8_t kDistanceExtra[30] = {0, 0, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
        for (;;) {
            const int sym = decode(literals);
            if (sym == -2) return Status::CutShort;
            if (sym < 0 || sym > 285) return broken(sym < 0 ? "an invalid literal/length code" : "the literal/length code " + std::to_string(sym) + ", which DEFLATE does not have");
            if (sym < 256) {
                if (out_.size() == maxBytes_) return Status::TooLarge;
                out_ += static_cast<char>(sym);
                continue;
            }
            if (sym == 256) return Status::Ok;
            uint32_t extra = 0;
            if (!bits(kLengthExtra[sym - 257], extra)) return Status::CutShort;
            const size_t length = kLengthBase[sym - 257] + extra;
            const int dsym = decode(distances);
            if (dsym == -2) return Status::CutShort;
            if (dsym < 0 || dsym > 29) return broken(dsym < 0 ? "an invalid distance code" : "the distance code " + std::to_string(dsym) + ", which DEFLATE does not have");
            if (!bits(kDistanceExtra[dsym], extra)) return Status::CutShort;
            const size_t distance = kDistanceBase[dsym] + extra;
            if (distance > out_.size())
                return broken("a distance of " + std::to_string(distance) + " bytes back, with " + std::to_string(out_.size()) + " before it");
            if (maxBytes_ - out_.size() < length) return Status::TooLarge;
            for (size_t i = 0; i < length; ++i) out_ += out_[out_.size() - distance];
        }
    }
};

}  // namespace

InflateResult inflateRaw(std::string_view stream, size_t maxBytes, std::string& out, std::string& why) {
    return Inflater(stream, maxBytes).run(out, why);
}

InflateResult inflateRaw(std::string_view stream, size_t maxBytes, std::string& out) {
    std::string why;
    return inflateRaw(stream, maxBytes, out, why);
}

namespace {

// The bytes the image data inflates to for a w x h 24-bit picture: a
// filter byte and 3 w bytes a row, for the whole picture or for each of
// the seven passes of an interlaced one.
uint64_t rawImageBytes(uint32_t w, uint32_t h, bool interlaced) {
    if (!interlaced) return uint64_t{h} * (1 + 3 * uint64_t{w});
    static constexpr uint32_t kX0[7] = {0, 4, 0, 2, 0, 1, 0}, kY0[7] = {0, 0, 4, 0, 2, 0, 1};
    static constexpr uint32_t kDx[7] = {8, 8, 4, 4, 2, 2, 1}, kDy[7] = {8, 8, 8, 4, 4, 2, 2};
    uint64_t total = 0;
    for (int p = 0; p < 7; ++p) {
        const uint64_t pw = w > kX0[p] ? (w - kX0[p] + kDx[p] - 1) / kDx[p] : 0;
        const uint64_t ph = h > kY0[p] ? (h - kY0[p] + kDy[p] - 1) / kDy[p] : 0;
        if (pw > 0 && ph > 0) total += ph * (1 + 3 * pw);
    }
    return total;
}

std::string sizeText(uint32_t w, uint32_t h) { return std::to_string(w) + " \u00d7 " + std::to_string(h); }

}  // namespace

std::optional<RgbImage> decodePng(const std::vector<uint8_t>& bytes, std::string& error) { return decodePng(bytes, 0, 0, error); }

std::optional<RgbImage> decodePng(const std::vector<uint8_t>& bytes, int slotWidth, int slotHeight, std::string& error) {
    static constexpr uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    if (bytes.size() < 33 || std::memcmp(bytes.data(), kSignature, 8) != 0 ||
        std::memcmp(bytes.data() + 12, "IHDR", 4) != 0) {
        error = "not a PNG file";
        return std::nullopt;
    }
    const uint32_t w = be32(bytes.data() + 16);
    const uint32_t h = be32(bytes.data() + 20);
    const uint8_t depth = bytes[24];
    const uint8_t colourType = bytes[25];
    const bool interlaced = bytes[28] != 0;
    if (depth != 8 || colourType != 2) {
        error = "the PNG is not a 24-bit truecolour picture (8 bits per channel, no alpha, no palette)";
        return std::nullopt;
    }
    if (w == 0 || h == 0 || w > 4096 || h > 4096) {
        error = "the PNG has an unusable size";
        return std::nullopt;
    }
    // A picture for a slot is decoded at the slot's size or not at all, so
    // that its memory is bounded by the slot.
    if (slotWidth > 0 && (w != static_cast<uint32_t>(slotWidth) || h != static_cast<uint32_t>(slotHeight))) {
        error = "is " + std::to_string(w) + " x " + std::to_string(h) + " pixels, its slot takes " + std::to_string(slotWidth) +
                " x " + std::to_string(slotHeight);
        return std::nullopt;
    }
    if (bytes.size() > static_cast<size_t>(INT32_MAX)) {
        error = "the PNG file is too large";
        return std::nullopt;
    }
    // Every chunk must lie inside the file: the decoder reserves room for
    // the length a chunk header gives before it reads the chunk, so a few
    // bytes could otherwise ask for gigabytes. An empty first image data
    // chunk is refused too: the decoder would copy nothing into a null
    // buffer.
    bool imageData = false;
    std::vector<uint8_t> compressed;
    for (size_t pos = 8; pos + 8 <= bytes.size();) {
        const uint32_t length = be32(bytes.data() + pos);
        const uint8_t* type = bytes.data() + pos + 4;
        const size_t rest = bytes.size() - pos - 8;  // the chunk's data and its CRC
        if (length > rest || rest - length < 4) {
            error = "a chunk of the PNG file runs past its end";
            return std::nullopt;
        }
        if (std::memcmp(type, "IDAT", 4) == 0) {
            if (length == 0 && !imageData) {
                error = "the PNG's first image data chunk is empty";
                return std::nullopt;
            }
            imageData = true;
            compressed.insert(compressed.end(), type + 4, type + 4 + length);
        }
        if (std::memcmp(type, "IEND", 4) == 0) break;
        pos += 12 + length;
    }
    // The image data is inflated once into a buffer of exactly the size the
    // header declares: data that inflates beyond it (a few kilobytes can
    // stand for gigabytes) is refused without taking more memory, and the
    // decoder below then never needs more than that either.
    {
        const uint64_t raw = rawImageBytes(w, h, interlaced);
        std::vector<char> inflated(static_cast<size_t>(raw));
        const int n = stbi_zlib_decode_buffer(inflated.data(), static_cast<int>(raw), reinterpret_cast<const char*>(compressed.data()),
                                              static_cast<int>(compressed.size()));
        const char* why = n < 0 ? stbi_failure_reason() : nullptr;
        if (why != nullptr && std::strcmp(why, "output buffer limit") == 0) {
            error = "the PNG has more image data than " + sizeText(w, h);
            return std::nullopt;
        }
    }
    compressed = {};
    int x = 0, y = 0, comp = 0;
    stbi_uc* pixels = stbi_load_from_memory(bytes.data(), static_cast<int>(bytes.size()), &x, &y, &comp, 3);
    if (pixels == nullptr) {
        // The decoder does not name a reason on every failure.
        const char* why = stbi_failure_reason();
        error = std::string("the PNG cannot be decoded: ") + (why != nullptr && *why != '\0' ? why : "its image data is corrupt");
        return std::nullopt;
    }
    RgbImage img;
    img.width = x;
    img.height = y;
    img.rgb.assign(pixels, pixels + static_cast<size_t>(x) * static_cast<size_t>(y) * 3);
    stbi_image_free(pixels);
    return img;
}

std::vector<uint8_t> encodeWav(int bitsPerSample, int sampleRate, const std::vector<uint8_t>& pcm) {
    std::vector<uint8_t> v;
    v.reserve(44 + pcm.size() + 1);
    const uint16_t blockAlign = static_cast<uint16_t>(bitsPerSample / 8);
    putTag(v, "RIFF");
    put32(v, static_cast<uint32_t>(36 + pcm.size() + (pcm.size() & 1)));
    putTag(v, "WAVE");
    putTag(v, "fmt ");
    put32(v, 16);
    put16(v, 1);  // PCM
    put16(v, 1);  // mono
    put32(v, static_cast<uint32_t>(sampleRate));
    put32(v, static_cast<uint32_t>(sampleRate) * blockAlign);
    put16(v, blockAlign);
    put16(v, static_cast<uint16_t>(bitsPerSample));
    putTag(v, "data");
    put32(v, static_cast<uint32_t>(pcm.size()));
    v.insert(v.end(), pcm.begin(), pcm.end());
    if (pcm.size() & 1) v.push_back(0);  // chunks are padded to an even length
    return v;
}

std::optional<PcmWave> decodeWav(const std::vector<uint8_t>& bytes, std::string& error) {
    if (bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) != 0 || std::memcmp(bytes.data() + 8, "WAVE", 4) != 0) {
        error = "not a RIFF WAVE file";
        return std::nullopt;
    }
    std::optional<PcmWave> wave;
    bool haveFormat = false;
    PcmWave w;
    size_t pos = 12;
    while (pos + 8 <= bytes.size()) {
        const uint8_t* chunk = bytes.data() + pos;
        const uint32_t size = le32(chunk + 4);
        const size_t bodyStart = pos + 8;
        if (size > bytes.size() - bodyStart) {
            error = "a chunk of the WAV file runs past its end";
            return std::nullopt;
        }
        const uint8_t* body = bytes.data() + bodyStart;
        if (std::memcmp(chunk, "fmt ", 4) == 0) {
            if (size < 16) {
                error = "the WAV format chunk is too short";
                return std::nullopt;
            }
            if (le16(body) != 1) {
                error = "the WAV file is not uncompressed PCM";
                return std::nullopt;
            }
            w.channels = le16(body + 2);
            w.sampleRate = static_cast<int>(le32(body + 4) & 0x7fffffff);
            w.bitsPerSample = le16(body + 14);
            haveFormat = true;
        } else if (std::memcmp(chunk, "data", 4) == 0) {
            if (!haveFormat) {
                error = "the WAV data chunk comes before its format chunk";
                return std::nullopt;
            }
            w.pcm.assign(body, body + size);
            wave = w;
            break;
        }
        pos = bodyStart + size + (size & 1);
    }
    if (!wave) {
        error = haveFormat ? "the WAV file has no data chunk" : "the WAV file has no format chunk";
        return std::nullopt;
    }
    if (wave->bitsPerSample != 8 && wave->bitsPerSample != 16) {
        error = "the WAV file has " + std::to_string(wave->bitsPerSample) + "-bit samples (8 or 16 expected)";
        return std::nullopt;
    }
    if (wave->channels < 1) {
        error = "the WAV file has no channels";
        return std::nullopt;
    }
    return wave;
}

namespace {

// What keeps a file of that kind from being read as one, or nullptr for a
// regular file.
const char* notAFile(files::Kind kind) {
    switch (kind) {
        case files::Kind::Regular: return nullptr;
        case files::Kind::Folder: return "is a folder, not a file";
        case files::Kind::Pipe: return "is a named pipe, not a file";
        case files::Kind::Socket: return "is a socket, not a file";
        case files::Kind::Device: return "is a device, not a file";
        default: return "is not a plain file";
    }
}

bool fail(ReadProblem& problem, ReadFailure failure, std::string why) {
    problem.failure = failure;
    problem.why = std::move(why);
    return false;
}

std::string withErrno(const char* what, int error) { return std::string(what) + ": " + std::strerror(error); }

// A limit as the messages state it: "64 KiB", "32 MiB", "100 bytes".
std::string sizeText(uint64_t bytes) {
    if (bytes >= (uint64_t{1} << 20) && bytes % (uint64_t{1} << 20) == 0) return std::to_string(bytes >> 20) + " MiB";
    if (bytes >= 1024 && bytes % 1024 == 0) return std::to_string(bytes >> 10) + " KiB";
    return std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes");
}

bool missingError(int e) { return e == ENOENT || e == ENOTDIR; }

// What `path` names, through a link; false when there is nothing, or only
// a link to nothing.
bool lookAt(const std::string& path, files::Look& look, ReadProblem& problem) {
    int e = 0;
    switch (files::lookAt(path, look, e)) {
        case files::LookResult::Found: return true;
        case files::LookResult::Failed:
            return fail(problem, missingError(e) ? ReadFailure::Missing : ReadFailure::Unreadable, withErrno("cannot be opened", e));
        case files::LookResult::LinkToNothing: return fail(problem, ReadFailure::NotAFile, "is a link to a file that does not exist");
        default: return fail(problem, ReadFailure::NotAFile, withErrno("is a link that cannot be followed", e));
    }
}

ReadFailure typeFailure(files::Kind kind) { return kind == files::Kind::Folder ? ReadFailure::Folder : ReadFailure::NotAFile; }

bool openFailed(ReadProblem& problem, int e) {
    return fail(problem, missingError(e) ? ReadFailure::Missing : ReadFailure::Unreadable, withErrno("cannot be opened", e));
}

}  // namespace

bool readBoundedFile(const std::string& path, size_t maxBytes, std::string& out, ReadProblem& problem) {
    problem = {};
    files::Look look;
    if (!lookAt(path, look, problem)) return false;
    // A device or a pipe is never even opened.
    if (const char* what = notAFile(look.kind)) return fail(problem, typeFailure(look.kind), what);
    // Opened without waiting, in case a named pipe took the file's place
    // since; what was opened is looked at again.
    files::Reader file;
    int e = 0;
    if (!file.open(path, false, e)) return openFailed(problem, e);
    if (!file.look(look, e)) return fail(problem, ReadFailure::Unreadable, withErrno("cannot be read", e));
    if (const char* what = notAFile(look.kind)) return fail(problem, typeFailure(look.kind), what);
    // A regular file: read it as any other.
    if (!file.block(e)) return fail(problem, ReadFailure::Unreadable, withErrno("cannot be read", e));
    const std::string tooLarge = "is larger than " + sizeText(maxBytes);
    if (look.size < 0 || static_cast<uint64_t>(look.size) > maxBytes) return fail(problem, ReadFailure::TooLarge, tooLarge);
    std::string bytes(static_cast<size_t>(look.size), '\0');
    size_t have = 0;
    for (;;) {
        if (have == bytes.size()) {
            // The file may have grown since: read on, to one byte past the
            // limit at most.
            if (have > maxBytes) break;
            bytes.resize(have + std::min<size_t>(maxBytes - have, 65535) + 1);
        }
        const int64_t n = file.readSome(bytes.data() + have, bytes.size() - have, e);
        if (n < 0) return fail(problem, ReadFailure::Unreadable, withErrno("cannot be read", e));
        if (n == 0) break;
        have += static_cast<size_t>(n);
    }
    if (have > maxBytes) return fail(problem, ReadFailure::TooLarge, tooLarge);
    bytes.resize(have);
    out = std::move(bytes);
    return true;
}

bool readBoundedFile(const std::string& path, size_t maxBytes, std::string& out, std::string& error) {
    ReadProblem problem;
    if (readBoundedFile(path, maxBytes, out, problem)) return true;
    error = path + ": " + problem.why;
    return false;
}

bool readBoundedStream(const std::string& path, uint64_t maxBytes, const std::function<bool(std::string_view piece)>& take,
                       ReadProblem& problem) {
    problem = {};
    files::Look look;
    if (!lookAt(path, look, problem)) return false;
    const auto refused = [](files::Kind kind) { return kind == files::Kind::Folder || kind == files::Kind::Socket; };
    if (refused(look.kind)) return fail(problem, typeFailure(look.kind), notAFile(look.kind));
    // A named pipe waits here for its writer: the player named it.
    files::Reader file;
    int e = 0;
    if (!file.open(path, true, e)) return openFailed(problem, e);
    if (!file.look(look, e)) return fail(problem, ReadFailure::Unreadable, withErrno("cannot be read", e));
    if (refused(look.kind)) return fail(problem, typeFailure(look.kind), notAFile(look.kind));
    std::vector<char> buffer(size_t{64} << 10);
    uint64_t total = 0;
    for (;;) {
        const uint64_t room = maxBytes - total;  // total is at most maxBytes here
        const size_t most = room < buffer.size() ? static_cast<size_t>(room) + 1 : buffer.size();
        const int64_t n = file.readSome(buffer.data(), most, e);
        if (n < 0) return fail(problem, ReadFailure::Unreadable, withErrno("cannot be read", e));
        if (n == 0) return true;
        total += static_cast<uint64_t>(n);
        if (!take(std::string_view(buffer.data(), static_cast<size_t>(n)))) return fail(problem, ReadFailure::Stopped, "");
        if (total > maxBytes) return fail(problem, ReadFailure::TooLarge, "is larger than " + sizeText(maxBytes));
    }
}

bool readFile(const std::string& path, std::vector<uint8_t>& out, std::string& error, size_t maxBytes) {
    std::string bytes;
    ReadProblem problem;
    if (!readBoundedFile(path, maxBytes, bytes, problem)) {
        error = problem.why;
        if (problem.failure == ReadFailure::TooLarge) error += ", more than any slot takes";
        return false;
    }
    out.assign(bytes.begin(), bytes.end());
    return true;
}

bool writeFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::FILE* f = files::openToWrite(path);
    if (f == nullptr) return false;
    const bool wrote = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    const bool closed = std::fclose(f) == 0;
    return wrote && closed;
}

bool makeDirs(const std::string& path) {
    std::error_code ec;
    std::filesystem::create_directories(files::pathOf(path), ec);
    return std::filesystem::is_directory(files::pathOf(path), ec);
}

}  // namespace hb::assets
