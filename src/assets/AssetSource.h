// A source of the catalogue's files by their names, and the loading of
// the whole catalogue from one, every file checked against its slot: the
// files built into the executable (AssetStore.cpp) and a folder of
// replacements (AssetFolder.cpp) are two such sources.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "assets/AssetStore.h"

namespace hb::assets {

// What a source holds under a name: a file's bytes, or, for a picture built
// into the executable, its pixels as they are (rows of R, G, B, top first)
// with its size.
struct FoundAsset {
    std::vector<uint8_t> bytes;
    int width = 0;  // more than 0: `bytes` are the picture's pixels
    int height = 0;
};
using AssetSource = std::function<bool(const std::string& rel, FoundAsset& found, std::string& error)>;

// Loads every picture and sound of the catalogue from `source` into `out`;
// false with a message that names the file, `where` before its name.
bool loadFromSource(const AssetSource& source, const std::string& where, AssetSet& out, std::string& error);

}  // namespace hb::assets
