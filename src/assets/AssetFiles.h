// Reading and writing the game's pictures and sounds as ordinary files:
// 24-bit PNG images and mono PCM WAV files. Used by the asset generator, by
// --export-assets and by --assets.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace hb::assets {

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

// The largest file readFile takes: far more than any picture or sound of
// the game needs, and a bound on what a wrong file can make it read.
inline constexpr size_t kMaxAssetFileBytes = size_t{16} << 20;  // 16 MiB

// Reads a whole plain file of at most `maxBytes`. A folder, a named pipe, a
// device, a link to nothing or a file too large is refused with a reason
// that says which ("is a folder, not a file") before anything is read.
bool readFile(const std::string& path, std::vector<uint8_t>& out, std::string& error, size_t maxBytes = kMaxAssetFileBytes);
bool writeFile(const std::string& path, const std::vector<uint8_t>& bytes);
// Creates a directory and its parents; true when it exists afterwards.
bool makeDirs(const std::string& path);

}  // namespace hb::assets
