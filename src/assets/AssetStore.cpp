/*
 * Loads the catalogue's pictures and sounds, writes the built-in ones out to a folder, and hands
 * out the built-in font. Loading goes through loadFrom, which asks a source for each slot's file
 * by its path, decodes it unless it already holds pixels, and checks it against the slot. The
 * built-in source looks the path up in the embedded table and unpacks the entry; the export walks
 * that same table with the same unpacking and encodes pictures as PNG. The paths made by imagePath
 * and wavePath must match those in the table, or a slot's file is not found.
 */
#include "assets/AssetStore.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>

#include "assets/AssetSource.h"
#include "assets/Embedded.h"
#include "assets/FileAccess.h"

namespace hb::assets {

namespace {

constexpr const char* kFontPath = "font/CourierPrime.otf";

using Found = FoundAsset;
using Source = AssetSource;

// `error` gets the second half of a sentence, which loadFrom puts after the file's name: "...: is
// 64 x 64 pixels, its slot takes 21 x 21".
bool checkImage(const RgbImage& img, const ImageSlot& want, std::string& error) {
    if (img.width != want.width || img.height != want.height) {
        error = "is " + std::to_string(img.width) + " x " + std::to_string(img.height) + " pixels, its slot takes " +
                std::to_string(want.width) + " x " + std::to_string(want.height);
        return false;
    }
    return true;
}

bool checkWave(const PcmWave& w, const WaveSlot& want, std::string& error) {
    if (w.channels != 1) {
        error = "has " + std::to_string(w.channels) + " channels, its slot takes mono";
        return false;
    }
    if (w.bitsPerSample != want.bitsPerSample || w.sampleRate != want.sampleRate) {
        error = "is " + std::to_string(w.bitsPerSample) + "-bit " + std::to_string(w.sampleRate) + " Hz, its slot takes " +
                std::to_string(want.bitsPerSample) + "-bit " + std::to_string(want.sampleRate) + " Hz";
        return false;
    }
    // The sample size already equals the slot's here, so the slot's can divide the bytes: a 16-bit
    // wave with an odd byte count is refused, while for 8 bits the divisor is 1 and leaves no
    // remainder.
    if (w.samples() != want.samples || w.pcm.size() % static_cast<size_t>(want.bitsPerSample / 8) != 0) {
        error = "has " + std::to_string(w.samples()) + " samples, its slot takes " + std::to_string(want.samples);
        return false;
    }
    return true;
}

// Fills a local set and moves it into `out` at the very end, so a failure at any slot leaves `out`
// as it was. Items are appended in catalogue order, which makes their place in the vector the
// index the game uses.
bool loadFrom(const Source& source, const std::string& where, AssetSet& out, std::string& error) {
    AssetSet set;
    // One `found` serves every call, so a source must set the width each time: a width left over
    // from a picture would make the next PNG's bytes pass for pixels.
    Found found;
    for (const ListEntry& list : kLists) {
        auto& images = set.images[static_cast<int>(list.id)];
        for (int i = 0; i < static_cast<int>(list.images.size()); ++i) {
            const std::string rel = imagePath(list.id, i);
            std::string why;
            if (!source(rel, found, why)) {
                error = where + rel + ": " + why;
                return false;
            }
            const ImageSlot& want = list.images[static_cast<size_t>(i)];
            std::optional<RgbImage> img;
            if (found.width > 0) {
                img.emplace();
                img->width = found.width;
                img->height = found.height;
                img->rgb = std::move(found.bytes);
            } else {
                img = decodePng(found.bytes, want.width, want.height, why);
            }
            // When decoding failed, checkImage is not reached and `why` keeps the decoder's
            // message.
            if (!img || !checkImage(*img, want, why)) {
                error = where + rel + ": " + why;
                return false;
            }
            images.push_back(std::move(*img));
        }
    }
    for (int i = 0; i < static_cast<int>(kWaves.size()); ++i) {
        const std::string rel = wavePath(i);
        std::string why;
        if (!source(rel, found, why)) {
            error = where + rel + ": " + why;
            return false;
        }
        auto wave = decodeWav(found.bytes, why);
        if (!wave || !checkWave(*wave, kWaves[static_cast<size_t>(i)], why)) {
            error = where + rel + ": " + why;
            return false;
        }
        set.waves.push_back(std::move(*wave));
    }
    out = std::move(set);
    return true;
}

// The result points into the table itself, so the caller does not free it; null when no path
// matches exactly.
const embedded::File* findEmbedded(const std::string& rel) {
    for (size_t i = 0; i < embedded::kFileCount; ++i)
        if (rel == embedded::kFiles[i].path) return &embedded::kFiles[i];
    return nullptr;
}

// A built-in file's bytes as they were before they were built in (a
// picture's R, G, B pixels, a WAV file); false when they do not unpack.
bool unpackedAsHeld(const embedded::File& f, std::vector<uint8_t>& bytes) {
    // For a picture of 21 x 21 this is 441 pixels, so Packing::Pixels must hold 1323 bytes.
    const size_t pixels = static_cast<size_t>(f.width) * static_cast<size_t>(f.height);
    switch (f.packing) {
        case embedded::Packing::Palette: return f.width > 0 && unpackPalette(f.data, f.size, pixels, bytes);
        case embedded::Packing::Pixels:
            if (f.width <= 0 || f.size != pixels * 3) return false;
            bytes.assign(f.data, f.data + f.size);
            return true;
        case embedded::Packing::Delta: bytes.assign(f.data, f.data + f.size); return undeltaWave(bytes);
        case embedded::Packing::AsIs: bytes.assign(f.data, f.data + f.size); return f.width == 0;
    }
    return false;
}

// Undoes the packing first and the mirroring second, since the turn works on plain R, G, B rows.
// On false, `bytes` may already have been changed.
bool unpacked(const embedded::File& f, std::vector<uint8_t>& bytes) {
    if (!unpackedAsHeld(f, bytes)) return false;
    if (!f.mirrored) return true;
    // A width of 0 would also make the row step below 0, and the loop would not end.
    if (f.width <= 0) return false;  // only a picture has a left and a right
    const size_t w = static_cast<size_t>(f.width);
    // Swaps whole pixels of three bytes from both ends inwards, which keeps R, G, B in order. In a
    // row of 21, pixels 0 to 9 trade places with 20 to 11, and pixel 10 stays.
    for (size_t row = 0; row < bytes.size(); row += w * 3)
        for (size_t a = 0, b = w - 1; a < b; ++a, --b) std::swap_ranges(&bytes[row + a * 3], &bytes[row + a * 3 + 3], &bytes[row + b * 3]);
    return true;
}

}  // namespace

// The two digits are the index from 0, while the names mostly count from 1: Borvale's index 5 is
// named "Borvale-06". `index` is not checked and must lie within the list.
std::string imagePath(ListId list, int index) {
    const ListEntry& want = listEntry(list);
    char nn[8];
    std::snprintf(nn, sizeof nn, "%02d", index);
    return std::string(want.name) + "/" + nn + "-" + std::string(want.images[static_cast<size_t>(index)].name) + ".png";
}

std::string wavePath(int index) {
    return "Waves/" + std::to_string(index) + "-" + std::string(kWaves[static_cast<size_t>(index)].name) + ".wav";
}

bool loadEmbeddedAssets(AssetSet& out, std::string& error) {
    const Source source = [](const std::string& rel, Found& found, std::string& why) {
        const embedded::File* f = findEmbedded(rel);
        if (f == nullptr) {
            why = "not built into this executable";
            return false;
        }
        if (!unpacked(*f, found.bytes)) {
            why = f->width > 0 ? "the pixels built in do not fill the picture" : "the file built in does not unpack";
            return false;
        }
        // 0 for a sound; for a picture, the width above 0 tells loadFrom to skip the PNG decoder.
        found.width = f->width;
        found.height = f->height;
        return true;
    };
    return loadFrom(source, "built-in asset ", out, error);
}

bool loadFromSource(const AssetSource& source, const std::string& where, AssetSet& out, std::string& error) {
    return loadFrom(source, where, out, error);
}

bool exportAssets(const std::string& dir, std::string& error) {
    namespace fs = std::filesystem;
    // What this export made, file by file and folder by folder, so that an
    // export that fails partway removes it again and leaves the place as
    // it found it. Each file is written beside its place and renamed into
    // it once whole; a file that was there before is only ever replaced by
    // a whole one.
    std::vector<fs::path> made;
    // Goes backwards so that files leave before the folders that hold them. Errors are dropped, so
    // one failed removal does not stop the rest or replace the message already in `error`.
    const auto undo = [&made] {
        std::error_code ec;
        for (auto it = made.rbegin(); it != made.rend(); ++it) fs::remove(*it, ec);  // folders empty by then
    };
    for (size_t i = 0; i < embedded::kFileCount; ++i) {
        const embedded::File& f = embedded::kFiles[i];
        const std::string rel = f.path;
        if (rel.rfind("font/", 0) == 0 || rel.empty()) continue;
        const fs::path p = files::pathOf(dir) / files::pathOf(rel);
        // The folders missing above the file, outermost first.
        std::vector<fs::path> missing;
        std::error_code ec;
        // Climbs until something exists. With "out/new" wholly absent it collects
        // "out/new/Borvale", "out/new", "out", and the loop below creates them in reverse.
        // symlink_status does not follow links, so a dangling link counts as existing and is
        // refused by the folder check further down.
        for (fs::path q = p.parent_path(); !q.empty() && !fs::exists(fs::symlink_status(q, ec)); q = q.parent_path()) {
            missing.push_back(q);
            if (q == q.parent_path()) break;
        }
        for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
            // create_directory gives false without an error when the folder is already there; that
            // counts as a failure too, so `made` lists just the folders this run created.
            if (!fs::create_directory(*it, ec) || ec) {
                error = files::textOf(*it) + ": cannot create the folder" + (ec ? ": " + ec.message() : "");
                undo();
                return false;
            }
            made.push_back(*it);
        }
        if (!fs::is_directory(p.parent_path().empty() ? fs::path(".") : p.parent_path(), ec)) {
            error = files::textOf(p.parent_path()) + ": cannot create the folder: a file of that name is in the way";
            undo();
            return false;
        }
        // Asked before the rename, after which the file exists either way. A file that was already
        // there stays out of `made`, and undo does not delete it.
        const bool existed = fs::exists(fs::symlink_status(p, ec));
        // In the same folder as its target, so the rename need not cross file systems.
        const fs::path partial = files::pathOf(files::textOf(p) + ".partial");
        // A picture is built in as its pixels; it is exported as a PNG file.
        std::vector<uint8_t> bytes;
        if (!unpacked(f, bytes)) {
            error = files::textOf(p) + ": the file built in does not unpack";
            undo();
            return false;
        }
        if (f.width > 0) bytes = encodePng(f.width, f.height, bytes);
        if (!writeFile(files::textOf(partial), bytes)) {
            fs::remove(partial, ec);
            error = files::textOf(p) + ": cannot be written";
            undo();
            return false;
        }
        fs::rename(partial, p, ec);
        if (ec) {
            // The message is built before the removal, which overwrites `ec`.
            error = files::textOf(p) + ": cannot be written: " + ec.message();
            fs::remove(partial, ec);
            undo();
            return false;
        }
        if (!existed) made.push_back(p);
    }
    return true;
}

// Hands out the table's bytes without a copy, which works only for an entry stored as is and not
// mirrored. Otherwise the result is null and `size` 0.
const uint8_t* embeddedFont(size_t& size) {
    const embedded::File* f = findEmbedded(kFontPath);
    if (f != nullptr && (f->packing != embedded::Packing::AsIs || f->mirrored)) f = nullptr;
    size = f != nullptr ? f->size : 0;
    return f != nullptr ? f->data : nullptr;
}

}  // namespace hb::assets
