// The web page reads no folder of replacements: it keeps no files on a
// disk, so a folder is never there. The disk's folder listing
// (AssetFolder.cpp) stays out of the page's download.
#include "assets/AssetStore.h"

namespace hb::assets {

bool loadAssetsFromDir(const std::string& dir, AssetSet&, std::string& error) {
    error = dir + ": not a folder";
    return false;
}

}  // namespace hb::assets
