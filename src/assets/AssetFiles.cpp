#include "assets/AssetFiles.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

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

// Inflates `stream` followed by `pad` copies of `fill` into a buffer of
// `maxBytes`; the number of bytes, -1 when it fails, -2 when it needs more
// room. stb's inflater reads ahead of the bits it uses, and a stream that
// ends with no bytes after it (a zlib stream has its checksum there) would
// fail for want of them: the padding gives it those.
int inflatePadded(std::string_view stream, char fill, size_t maxBytes, std::vector<char>& into) {
    constexpr size_t kPad = 8;
    std::string padded(stream);
    padded.append(kPad, fill);
    into.assign(maxBytes, 0);
    const int n = stbi_zlib_decode_noheader_buffer(into.data(), static_cast<int>(maxBytes), padded.data(), static_cast<int>(padded.size()));
    if (n >= 0) return n;
    const char* why = stbi_failure_reason();
    return why != nullptr && std::strcmp(why, "output buffer limit") == 0 ? -2 : -1;
}

}  // namespace

InflateResult inflateRaw(std::string_view stream, size_t maxBytes, std::string& out) {
    if (stream.size() > static_cast<size_t>(INT32_MAX) - 64 || maxBytes > static_cast<size_t>(INT32_MAX)) return InflateResult::TooLarge;
    // A stream cut short would read the padding as its own bits: with zero
    // bits and with one bits after it, it would not inflate to the same
    // bytes. A whole stream never reads past its end.
    std::vector<char> zeros, ones;
    const int a = inflatePadded(stream, '\0', maxBytes, zeros);
    const int b = inflatePadded(stream, '\xff', maxBytes, ones);
    if (a == -2 && b == -2) return InflateResult::TooLarge;
    if (a < 0 || b != a || !std::equal(zeros.begin(), zeros.begin() + a, ones.begin())) return InflateResult::Damaged;
    out.assign(zeros.data(), static_cast<size_t>(a));
    return InflateResult::Done;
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
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) return false;
    const bool wrote = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    const bool closed = std::fclose(f) == 0;
    return wrote && closed;
}

bool makeDirs(const std::string& path) {
    std::error_code ec;
    std::filesystem::create_directories(path, ec);
    return std::filesystem::is_directory(path, ec);
}

}  // namespace hb::assets
