// assetgen OUTDIR
//   writes every picture as OUTDIR/<list>/<NN>-<name>.png and every sound as
//   OUTDIR/Waves/<N>-<name>.wav.
// assetgen --review OUTDIR REVIEWDIR
//   also writes the files, then runs review.sh (next to this source, or on
//   PATH) to build a contact sheet and waveform/spectrogram pictures.
// assetgen --icons OUTDIR
//   writes the desktop icon as OUTDIR/<size>.png at every installed size.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "assetgen.h"
#include "icon.h"
#include "assets/AssetFiles.h"
#include "assets/Catalogue.h"

namespace {

// The width is a minimum, so 7 gives "07" and sorts before "10", while 100 would still come out
// whole as "100".
std::string twoDigits(int i) {
    char b[8];
    std::snprintf(b, sizeof b, "%02d", i);
    return b;
}

// A directory that cannot be made ends the run at once, because nothing could be stored in it. A
// single failed file is only reported and remembered in `ok`, so one run names every file that
// failed.
bool writeAll(const std::string& out) {
    using namespace hb::assets;
    bool ok = true;
    for (const ListEntry& l : kLists) {
        const std::string dir = out + "/" + std::string(l.name);
        if (!makeDirs(dir)) {
            std::fprintf(stderr, "assetgen: cannot create %s\n", dir.c_str());
            return false;
        }
        for (size_t i = 0; i < l.images.size(); ++i) {
            // The same index selects the painting, the slot's name and the number in the file
            // name, so the order of `l.images` must match what paintImage draws.
            const auto im = hb::assetgen::paintImage(l.id, static_cast<int>(i));
            const std::string path = dir + "/" + twoDigits(static_cast<int>(i)) + "-" + std::string(l.images[i].name) + ".png";
            if (!writeFile(path, encodePng(im.width, im.height, im.rgb))) {
                std::fprintf(stderr, "assetgen: cannot write %s\n", path.c_str());
                ok = false;
            }
        }
    }
    const std::string wdir = out + "/Waves";
    if (!makeDirs(wdir)) {
        std::fprintf(stderr, "assetgen: cannot create %s\n", wdir.c_str());
        return false;
    }
    // Each index needs its own case in synthWave. An entry added to kWaves without one makes
    // synthWave throw std::out_of_range, which is not caught here or in main.
    for (size_t i = 0; i < kWaves.size(); ++i) {
        const auto w = hb::assetgen::synthWave(static_cast<int>(i));
        const std::string path = wdir + "/" + std::to_string(i) + "-" + std::string(kWaves[i].name) + ".wav";
        if (!writeFile(path, encodeWav(w.bitsPerSample, w.sampleRate, w.pcm))) {
            std::fprintf(stderr, "assetgen: cannot write %s\n", path.c_str());
            ok = false;
        }
    }
    return ok;
}

}  // namespace

// The exit status is 0 on success, 1 when writing or the review script fails, and 2 when the
// arguments fit no form.
int main(int argc, char** argv) {
    if (argc == 3 && std::string(argv[1]) == "--icons") {
        std::string error;
        if (hb::assetgen::writeAppIcons(argv[2], error)) return 0;
        std::fprintf(stderr, "assetgen: %s\n", error.c_str());
        return 1;
    }
    // A lone "--review" is kept out of this branch so that it reaches the usage text instead of
    // becoming an output directory.
    if (argc == 2 && std::string(argv[1]) != "--review") return writeAll(argv[1]) ? 0 : 1;
    if (argc == 4 && std::string(argv[1]) == "--review") {
        // The script works on the files written here, so it is not started after an incomplete
        // run.
        if (!writeAll(argv[2])) return 1;
#ifdef HB_ASSETGEN_REVIEW_SCRIPT
        const std::string script = HB_ASSETGEN_REVIEW_SCRIPT;
#else
        const std::string script = "review.sh";
#endif
        const std::string cmd = "bash '" + script + "' '" + argv[2] + "' '" + argv[3] + "'";
        return std::system(cmd.c_str()) == 0 ? 0 : 1;
    }
    std::fprintf(stderr, "usage: assetgen OUTDIR\n       assetgen --review OUTDIR REVIEWDIR\n       assetgen --icons OUTDIR\n");
    return 2;
}
