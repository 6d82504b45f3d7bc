// Reading and writing the game's pictures and sounds as ordinary files:
// 24-bit PNG images and mono PCM WAV files. Used by the asset generator, by
// --export-assets and by --assets.
#pragma once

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
std::optional<RgbImage> decodePng(const std::vector<uint8_t>& bytes, std::string& error);
std::optional<PcmWave> decodeWav(const std::vector<uint8_t>& bytes, std::string& error);

bool readFile(const std::string& path, std::vector<uint8_t>& out, std::string& error);
bool writeFile(const std::string& path, const std::vector<uint8_t>& bytes);
// Creates a directory and its parents; true when it exists afterwards.
bool makeDirs(const std::string& path);

}  // namespace hb::assets
