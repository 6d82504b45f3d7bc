// The files built into the executable: the pictures, the sounds and the
// font. Made at build time by tools/embed.
#pragma once

#include <cstddef>

namespace hb::embedded {

// How a file's bytes are built in.
enum class Packing : unsigned char {
    AsIs,     // the file's own bytes (the font)
    Pixels,   // a picture's pixels: rows of R, G, B, top first
    Palette,  // a picture's pixels as assets::packPalette writes them
    Delta,    // a WAV file as assets::deltaWave writes it
};

struct File {
    const char* path;  // e.g. "Borvale/05-Borvale-06.png", "Waves/7-Introducao.wav", "font/CourierPrime.otf"
    const unsigned char* data;
    size_t size;
    // A picture is built in as its pixels, not as the PNG file it was made
    // as: width x height of them. 0 for every other file.
    int width;
    int height;
    Packing packing;
    // The picture is the one `data` holds turned left to right (a walker
    // going the other way shares the bytes of the one it mirrors).
    bool mirrored;
};

extern const File kFiles[];
extern const size_t kFileCount;

}  // namespace hb::embedded
