// Reading and writing the game's pictures and sounds as ordinary files:
// 24-bit PNG images and mono PCM WAV files. Used by the asset generator, by
// --export-assets and by --assets. And the one careful reader of every file
// the program reads (pictures and sounds, replays, the records table, the
// settings and the controls file): it never waits on a named pipe, takes
// only what it should and never more than its caller's limit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace hb::assets {

// --- Reading any of the program's files -------------------------------------

// What kept a file from being read.
enum class ReadFailure {
    None,
    Missing,     // nothing of that name (or no folder for it)
    Folder,      // a folder, not a file
    NotAFile,    // a named pipe, a device, a socket, a link to nothing
    TooLarge,    // more than the reader's limit
    Unreadable,  // it could not be opened or read: no permission, an I/O error
    Stopped,     // readBoundedStream: the reader's `take` stopped it
};

struct ReadProblem {
    ReadFailure failure = ReadFailure::None;
    // What is wrong, without the path: "is a folder, not a file", "is
    // larger than 64 KiB", "cannot be opened: Permission denied".
    std::string why;
};

// Reads the whole regular file at `path`, in binary, when it holds at most
// `maxBytes`. It is opened without waiting (so a named pipe put in its
// place never blocks the program), checked to be a regular file and only
// then read: a folder, a named pipe, a device, a socket or a link to
// nothing is refused before a byte is read, and so is a file larger than
// `maxBytes` or one that grows past it while it is read. `out` changes only
// when the read succeeds.
bool readBoundedFile(const std::string& path, size_t maxBytes, std::string& out, ReadProblem& problem);
// The same, with the reason as "PATH: why".
bool readBoundedFile(const std::string& path, size_t maxBytes, std::string& out, std::string& error);

// Reads the file at `path` as a stream, a piece at a time, handing each
// piece to `take`, which returns false to stop the read (the failure is
// then Stopped, and `take` says why). Unlike readBoundedFile this reads a
// named pipe or a device too, waiting for a pipe's writer like any program
// reading one: a replay may come from a pipe. A folder, a socket or a link
// to nothing is refused. At most `maxBytes` + 1 bytes are handed over, the
// one past the limit so that `take` can tell where the file went over it;
// when `take` accepts that byte too, the read fails as TooLarge.
bool readBoundedStream(const std::string& path, uint64_t maxBytes, const std::function<bool(std::string_view piece)>& take,
                       ReadProblem& problem);

// --- Pictures and sounds ----------------------------------------------------

struct RgbImage {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgb;  // top row first, R, G, B per pixel
};

struct PcmWave {
    int bitsPerSample = 8;  // 8: unsigned samples; 16: signed little-endian
    int sampleRate = 22050;
    int channels = 1;
    std::vector<uint8_t> pcm;  // the bytes of the data chunk
    int samples() const { return channels > 0 && bitsPerSample > 0 ? static_cast<int>(pcm.size() / static_cast<size_t>(channels * bitsPerSample / 8)) : 0; }
};

std::vector<uint8_t> encodePng(int width, int height, const std::vector<uint8_t>& rgb);
std::vector<uint8_t> encodeWav(int bitsPerSample, int sampleRate, const std::vector<uint8_t>& pcm);

// Decoders: on failure they return nothing and put a reason in `error`.
// A PNG must be 8 bits per channel, truecolour without alpha (a 24-bit
// picture), so that every pixel value is kept exactly.
// The picture is decoded at the size its header declares (at most 4096 x
// 4096) and no larger: image data that inflates beyond that size is
// refused ("more image data than 40 × 14") without taking the memory.
std::optional<RgbImage> decodePng(const std::vector<uint8_t>& bytes, std::string& error);
// The same for a slot of the catalogue: a picture of any other size is
// refused before it is decoded, so that memory is bounded by the slot.
std::optional<RgbImage> decodePng(const std::vector<uint8_t>& bytes, int slotWidth, int slotHeight, std::string& error);
std::optional<PcmWave> decodeWav(const std::vector<uint8_t>& bytes, std::string& error);

// --- Raw DEFLATE (RFC 1951) --------------------------------------------------

// The bytes compressed as a raw DEFLATE stream (with stb's compressor): no
// zlib header, no checksum.
std::string deflateRaw(std::string_view bytes);

enum class InflateResult { Done, TooLarge, Damaged };
// Inflates a raw DEFLATE stream into at most `maxBytes`: TooLarge when it
// holds more (without taking more memory than that), Damaged when it is no
// whole stream. The reading is zlib's, and stricter: a stream cut short, a
// block of the reserved type, a stored block whose length and complement
// differ, a Huffman code that is over-subscribed or incomplete (zlib takes
// an incomplete literal/length or distance code only of a single 1-bit
// code), the literal/length codes 286 and 287, the distance codes 30 and
// 31, a distance back past the start, and any byte after the last block
// are each refused, and `why` says which ("the stream is cut short").
// `out` is set only when it is Done.
InflateResult inflateRaw(std::string_view stream, size_t maxBytes, std::string& out, std::string& why);
InflateResult inflateRaw(std::string_view stream, size_t maxBytes, std::string& out);

// --- The built-in pictures and sounds, packed for a smaller download ---------
// The pixels and samples are the same; only their bytes are written so that
// a general compressor (the web server's gzip) makes them smaller.

// A picture's R, G, B pixels as its palette and an index a pixel:
// [colours - 1] [R G B of each colour, in the order they first come]
// [index + 1 of each pixel, mod 256]; nothing when it has more than 256
// colours.
std::optional<std::vector<uint8_t>> packPalette(const std::vector<uint8_t>& rgb);
// The pixels back; false when the bytes are no such packing of `pixels`
// pixels (an index past the palette, a size that does not add up).
bool unpackPalette(const uint8_t* data, size_t size, size_t pixels, std::vector<uint8_t>& rgb);

// A WAV file of 8-bit mono samples with each sample of its data chunk
// written as its difference from the one before, plus 128 (mod 256: the
// first is its difference from 0), the rest of the
// file as it was: a sound's next sample is near its last, so the
// differences are small and repeat. False, and the file unchanged, for any
// other file.
bool deltaWave(std::vector<uint8_t>& wav);
// The samples back from their differences; false, and the file
// unchanged, for a file deltaWave would not have changed.
bool undeltaWave(std::vector<uint8_t>& wav);

// The largest file readFile takes: far more than any picture or sound of
// the game needs, and a bound on what a wrong file can make it read.
inline constexpr size_t kMaxAssetFileBytes = size_t{16} << 20;  // 16 MiB

// Reads a whole picture or sound file of at most `maxBytes`, with
// readBoundedFile: a folder, a named pipe, a device, a link to nothing or a
// file too large is refused with a reason that says which ("is a folder,
// not a file") before anything is read; `error` holds no path.
bool readFile(const std::string& path, std::vector<uint8_t>& out, std::string& error, size_t maxBytes = kMaxAssetFileBytes);
bool writeFile(const std::string& path, const std::vector<uint8_t>& bytes);
// Creates a directory and its parents; true when it exists afterwards.
bool makeDirs(const std::string& path);

}  // namespace hb::assets
