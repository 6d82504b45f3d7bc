// Loading the catalogue from a folder of replacements on a disk, laid out
// as --export-assets writes them.
#include <filesystem>
#include <set>
#include <string>

#include "assets/AssetSource.h"
#include "assets/FileAccess.h"

namespace hb::assets {

bool loadAssetsFromDir(const std::string& dir, AssetSet& out, std::string& error) {
    namespace fs = std::filesystem;
    std::error_code ec;
    if (!fs::is_directory(files::pathOf(dir), ec)) {
        error = dir + ": not a folder";
        return false;
    }
    // A folder with more files than the catalogue has slots is refused too:
    // a picture with a misspelt name would otherwise be silently ignored.
    std::set<std::string> expected;
    for (const ListEntry& list : kLists)
        for (int i = 0; i < static_cast<int>(list.images.size()); ++i) expected.insert(imagePath(list.id, i));
    for (int i = 0; i < static_cast<int>(kWaves.size()); ++i) expected.insert(wavePath(i));
    for (const char* sub : {"Cenario", "Borvale", "Icones", "Inimigos", "Waves"}) {
        const fs::path p = files::pathOf(dir) / sub;
        if (!fs::is_directory(p, ec)) continue;
        for (const auto& de : fs::directory_iterator(p, ec)) {
            const std::string rel = std::string(sub) + "/" + files::textOf(de.path().filename());
            if (!expected.count(rel)) {
                error = files::textOf(files::pathOf(dir) / files::pathOf(rel)) + ": no slot of the catalogue has this name";
                return false;
            }
        }
    }
    const AssetSource source = [&dir](const std::string& rel, FoundAsset& found, std::string& why) {
        found.width = found.height = 0;
        return readFile(files::textOf(files::pathOf(dir) / files::pathOf(rel)), found.bytes, why);
    };
    std::string base = dir;
    if (!base.empty() && base.back() != '/') base += '/';
    return loadFromSource(source, base, out, error);
}

}  // namespace hb::assets
