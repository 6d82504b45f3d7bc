// The files built into the executable: the pictures, the sounds and the
// font. Made at build time by tools/embed.
#pragma once

#include <cstddef>

namespace hb::embedded {

struct File {
    const char* path;  // e.g. "Borvale/05-Borvale-06.png", "Waves/7-Introducao.wav", "font/CourierPrime.otf"
    const unsigned char* data;
    size_t size;
    // A picture is built in as its pixels, ready to use, not as the PNG
    // file it was made as: rows of R, G, B, top first, width x height of
    // them. 0 for every other file, built in as it is.
    int width;
    int height;
};

extern const File kFiles[];
extern const size_t kFileCount;

}  // namespace hb::embedded
