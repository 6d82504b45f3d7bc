// Fuzzes the picture and sound loaders with arbitrary bytes: the PNG
// decoder (for the slot of the size the input declares) and the WAV decoder
// on every input, and one input in 1024 through the whole folder loader
// with the input put into one slot of an otherwise good folder. Every input
// either loads or is refused with a reason; the folder loader accepts it
// exactly when it fits its slot, and a refusal names the file at fault.
//
// The good folder comes from `highway-borvale --export-assets DIR`, given in
// the environment variable HB_FUZZ_ASSET_DIR; without it only the decoders
// are fuzzed.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "assets/AssetStore.h"
#include "assets/Embedded.h"

// The fuzzer is built without the embedded files: nothing here uses them.
namespace hb::embedded {
const File kFiles[1] = {{"", nullptr, 0, 0, 0, Packing::AsIs, false}};
const size_t kFileCount = 0;
}  // namespace hb::embedded

namespace {

namespace fs = std::filesystem;
using hb::assets::kLists;
using hb::assets::kWaves;

[[noreturn]] void broken(const char* what, const std::string& detail) {
    std::fprintf(stderr, "fuzz_assets: %s: %s\n", what, detail.c_str());
    std::abort();
}

// The slots in the loader's order: every picture of every list, then the waves.
struct Slot {
    bool wave;
    int list;
    int index;
    std::string rel;
};

std::vector<Slot> allSlots() {
    std::vector<Slot> slots;
    for (const auto& list : kLists)
        for (int i = 0; i < static_cast<int>(list.images.size()); ++i)
            slots.push_back({false, static_cast<int>(list.id), i, hb::assets::imagePath(list.id, i)});
    for (int i = 0; i < static_cast<int>(kWaves.size()); ++i) slots.push_back({true, 0, i, hb::assets::wavePath(i)});
    return slots;
}

std::string gGoodDir;   // a folder that loads
std::string gWorkDir;   // rebuilt for every folder-mode input
std::vector<Slot> gSlots;

void removeWorkDir() {
    std::error_code ec;
    if (!gWorkDir.empty()) fs::remove_all(gWorkDir, ec);
}

bool fitsImage(const std::optional<hb::assets::RgbImage>& img, const Slot& s) {
    const auto& want = kLists[static_cast<size_t>(s.list)].images[static_cast<size_t>(s.index)];
    return img && img->width == want.width && img->height == want.height;
}

bool fitsWave(const std::optional<hb::assets::PcmWave>& w, const Slot& s) {
    const auto& want = kWaves[static_cast<size_t>(s.index)];
    return w && w->channels == 1 && w->bitsPerSample == want.bitsPerSample && w->sampleRate == want.sampleRate &&
           w->samples() == want.samples && w->pcm.size() % static_cast<size_t>(want.bitsPerSample / 8) == 0;
}

uint32_t hashOf(const uint8_t* data, size_t size) {
    uint32_t h = 2166136261u;
    for (size_t i = 0; i < size; ++i) h = (h ^ data[i]) * 16777619u;
    return h;
}

// The input in slot k, the slots before it good, none after it: the load
// must stop at slot k when the input does not fit, else at slot k + 1 (or
// succeed when k is the last slot).
void loadFolder(const std::vector<uint8_t>& bytes, size_t k, bool fits) {
    removeWorkDir();
    std::error_code ec;
    for (const char* sub : {"Cenario", "Borvale", "Icones", "Inimigos", "Waves"}) fs::create_directories(fs::path(gWorkDir) / sub, ec);
    for (size_t i = 0; i < k; ++i) {
        fs::create_hard_link(fs::path(gGoodDir) / gSlots[i].rel, fs::path(gWorkDir) / gSlots[i].rel, ec);
        if (ec) fs::copy_file(fs::path(gGoodDir) / gSlots[i].rel, fs::path(gWorkDir) / gSlots[i].rel, ec);
        if (ec) broken("cannot lay out the folder", ec.message());
    }
    if (!hb::assets::writeFile((fs::path(gWorkDir) / gSlots[k].rel).string(), bytes)) broken("cannot write", gSlots[k].rel);
    hb::AssetSet set;
    std::string error;
    const bool loaded = hb::assets::loadAssetsFromDir(gWorkDir, set, error);
    const bool last = k + 1 == gSlots.size();
    if (loaded != (fits && last)) broken(loaded ? "a folder loaded that should not" : "a good folder refused", error);
    if (loaded) return;
    if (error.empty()) broken("a refusal without a reason", gSlots[k].rel);
    const std::string& blamed = fits ? gSlots[k + 1].rel : gSlots[k].rel;
    if (error.find(blamed) == std::string::npos) broken("a refusal that does not name the file at fault", error);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    gSlots = allSlots();
    const char* dir = std::getenv("HB_FUZZ_ASSET_DIR");
    if (dir == nullptr || *dir == '\0') {
        std::fprintf(stderr, "fuzz_assets: HB_FUZZ_ASSET_DIR is not set: fuzzing the decoders only\n");
        return 0;
    }
    hb::AssetSet set;
    std::string error;
    if (!hb::assets::loadAssetsFromDir(dir, set, error)) broken("HB_FUZZ_ASSET_DIR does not load", error);
    gGoodDir = dir;
    gWorkDir = (fs::temp_directory_path() / ("hb_fuzz_assets." + std::to_string(getpid()))).string();
    std::atexit(removeWorkDir);
    return 0;
}

// The picture slot an input is decoded for: the first whose size its header
// declares, else one chosen by its hash. Decoding for a slot keeps the
// memory within the slot's, which the fuzzer's memory limits hold it to.
const Slot& pictureSlotFor(const std::vector<uint8_t>& bytes, uint32_t hash) {
    std::vector<const Slot*> pictures;
    for (const Slot& s : gSlots)
        if (!s.wave) pictures.push_back(&s);
    if (bytes.size() >= 24) {
        const auto be32 = [&bytes](size_t at) {
            return (uint32_t{bytes[at]} << 24) | (uint32_t{bytes[at + 1]} << 16) | (uint32_t{bytes[at + 2]} << 8) | bytes[at + 3];
        };
        for (const Slot* s : pictures) {
            const auto& want = kLists[static_cast<size_t>(s->list)].images[static_cast<size_t>(s->index)];
            if (be32(16) == static_cast<uint32_t>(want.width) && be32(20) == static_cast<uint32_t>(want.height)) return *s;
        }
    }
    return *pictures[hash % pictures.size()];
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::vector<uint8_t> bytes(data, data + size);
    const uint32_t h = hashOf(data, size);
    std::string pngError, wavError;
    const Slot& pictureSlot = pictureSlotFor(bytes, h);
    const auto& want = kLists[static_cast<size_t>(pictureSlot.list)].images[static_cast<size_t>(pictureSlot.index)];
    const auto img = hb::assets::decodePng(bytes, want.width, want.height, pngError);
    if (img) {
        if (img->width != want.width || img->height != want.height ||
            img->rgb.size() != static_cast<size_t>(img->width) * static_cast<size_t>(img->height) * 3)
            broken("a decoded picture of a wrong size", std::to_string(img->width) + " x " + std::to_string(img->height));
    } else if (pngError.empty()) {
        broken("a PNG refused without a reason", "");
    }
    const auto wav = hb::assets::decodeWav(bytes, wavError);
    if (wav) {
        if ((wav->bitsPerSample != 8 && wav->bitsPerSample != 16) || wav->channels < 1 || wav->sampleRate < 0 ||
            wav->pcm.size() > size)
            broken("a decoded wave out of range", std::to_string(wav->bitsPerSample));
        (void)wav->samples();
    } else if (wavError.empty()) {
        broken("a WAV refused without a reason", "");
    }

    // One input in 1024 (by its hash) goes through the folder loader, which
    // is slow: it decodes every picture before the input's slot.
    if (gGoodDir.empty()) return 0;
    if (h % 1024 != 0) return 0;
    size_t k = (h >> 10) % gSlots.size();
    // A picture or a wave goes to a slot it fits, when there is one.
    for (size_t i = 0; i < gSlots.size(); ++i) {
        if ((img && !gSlots[i].wave && fitsImage(img, gSlots[i])) || (wav && gSlots[i].wave && fitsWave(wav, gSlots[i]))) {
            k = i;
            break;
        }
    }
    const bool fits = gSlots[k].wave ? fitsWave(wav, gSlots[k]) : fitsImage(img, gSlots[k]);
    loadFolder(bytes, k, fits);
    return 0;
}
