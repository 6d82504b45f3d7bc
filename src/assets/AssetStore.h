// Loading the catalogue's pictures and sounds: from the files built into
// the executable, or from a folder of replacements laid out as
// --export-assets writes them. Every file is checked against its slot.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "assets/AssetFiles.h"
#include "assets/Catalogue.h"

namespace hb {

// The pictures of the four lists and the eight waves, as loaded.
struct AssetSet {
    std::vector<assets::RgbImage> images[assets::kNumLists];  // by ListId
    std::vector<assets::PcmWave> waves;
};

namespace assets {

// "Borvale/05-Borvale-06.png", "Waves/7-Introducao.wav".
std::string imagePath(ListId list, int index);
std::string wavePath(int index);

bool loadEmbeddedAssets(AssetSet& out, std::string& error);
bool loadAssetsFromDir(const std::string& dir, AssetSet& out, std::string& error);
// Writes every picture and sound of the executable into `dir`.
bool exportAssets(const std::string& dir, std::string& error);

// The embedded font file (Courier Prime), or null.
const uint8_t* embeddedFont(size_t& size);

}  // namespace assets
}  // namespace hb
