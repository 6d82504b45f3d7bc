// Procedural art and sound for Highway Crossing Borvale.
//
// Every picture and every sound of the game is produced by code in this
// library, deterministically: the same bytes on every run. The sizes and
// sample formats come from assets/Catalogue.h.
#pragma once

#include <cstdint>
#include <vector>

#include "assets/Catalogue.h"

namespace hb::assetgen {

// Top row first, three bytes per pixel: R, G, B.
struct Image {
    int width = 0, height = 0;
    std::vector<uint8_t> rgb;
};

// Raw PCM exactly as in a WAV data chunk: 8-bit unsigned or 16-bit signed
// little-endian, mono.
struct Wave {
    int bitsPerSample = 8, sampleRate = 22050;
    std::vector<uint8_t> pcm;
};

// Paints image `index` of `list` at its exact catalogue size. Transparent
// lists use pure white as background and never inside a sprite.
Image paintImage(hb::assets::ListId list, int index);

// Synthesises wave `index` in its exact catalogue format and length.
Wave synthWave(int index);

// The wheel arch column ranges [first, last] of car image `index` (0..5 of
// Inimigos), in that image's own columns; the arches cover both where the
// game draws the tyres on this image and where it draws them on its mirror.
struct ArchSpan {
    int first, last;
};
std::vector<ArchSpan> carArchColumns(int index);

// Where the game draws the two 21x14 tyres on a car image of width w and
// height h: top-left corners relative to the image.
struct TyreRect {
    int x, y, w, h;
};
std::vector<TyreRect> tyreRects(int w, int h);

}  // namespace hb::assetgen
