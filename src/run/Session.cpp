#include "run/Session.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string_view>

#include "assets/AssetStore.h"
#include "components/Surface.h"
#include "run/OutputFile.h"

namespace hb {

namespace {

// The seed Randomize takes without --seed or a replay: from the clock.
uint32_t clockSeed() {
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now).count();
    return static_cast<uint32_t>(static_cast<uint64_t>(ms));
}

struct NamedPath {
    const char* option;
    const std::string* path;
};

// No output may be the same file as an input or as another output: the run
// would destroy what it reads, or one output would overwrite the other.
bool outputsAreApart(const Options& o, std::string& error) {
    const NamedPath outputs[] = {{"--trace", &o.tracePath}, {"--screenshot", &o.screenshotPath}, {"--record", &o.recordPath}};
    for (size_t i = 0; i < std::size(outputs); ++i) {
        const std::string& out = *outputs[i].path;
        if (out.empty()) continue;
        if (!o.replayPath.empty() && run::sameFile(out, o.replayPath)) {
            error = out + ": " + outputs[i].option + " would overwrite the replay it plays (--replay " + o.replayPath + ")";
            return false;
        }
        if (!o.assetsDir.empty() && run::insideFolder(out, o.assetsDir)) {
            error = out + ": " + outputs[i].option + " would write into the folder of pictures and sounds it reads (--assets " +
                    o.assetsDir + ")";
            return false;
        }
        // Several outputs may go to one device (/dev/null), which keeps nothing.
        if (run::isDevice(out)) continue;
        for (size_t j = 0; j < i; ++j) {
            const std::string& other = *outputs[j].path;
            if (!other.empty() && run::sameFile(out, other)) {
                error = out + ": " + outputs[i].option + " and " + outputs[j].option + " would write the same file";
                return false;
            }
        }
    }
    return true;
}

}  // namespace

bool Session::prepare(const Options& options, SessionData data, std::string& error) {
    options_ = options;
    if (!outputsAreApart(options, error)) return false;
    sharedAssets_ = data.sharedAssets;
    if (sharedAssets_ != nullptr) {
        // Loaded already, once for the process.
    } else if (!options.assetsDir.empty()) {
        if (!assets::loadAssetsFromDir(options.assetsDir, assets_, error)) return false;
    } else if (!assets::loadEmbeddedAssets(assets_, error)) {
        return false;
    }
    size_t fontSize = 0;
    const uint8_t* fontData = assets::embeddedFont(fontSize);
    if (fontData != nullptr) font_ = components::FontFace::load(fontData, fontSize);
    if (font_) {
        // The glyphs of the game's own texts, ready before the first tick.
        font_->warmGameTexts();
    }
    if (data.replay) {
        replay_ = std::move(*data.replay);
        hasReplay_ = true;
    } else if (!options.replayPath.empty()) {
        if (!replay::load(options.replayPath, replay_, error)) return false;
        hasReplay_ = true;
    }
    recordedGame_ = data.recordedGame;
    seed_ = options.seed ? *options.seed : hasReplay_ ? replay_.seed : clockSeed();
    // Every output is made ready now, so that one that cannot be written
    // ends the program before anything runs; each is put in place only when
    // it is complete, at the end.
    if (data.traceInMemory) trace_.openInMemory(seed_);
    else if (!options.tracePath.empty() && !trace_.open(options.tracePath, seed_, error)) return false;
    if (!options.screenshotPath.empty() && !screenshot_.open(options.screenshotPath, error)) return false;
    if (!options.recordPath.empty() && !recorder_.open(options.recordPath, error)) return false;
    return true;
}

void Session::playNext(SessionData data) {
    hasReplay_ = data.replay.has_value();
    if (data.replay) replay_ = std::move(*data.replay);
    recordedGame_ = data.recordedGame;
    seed_ = options_.seed ? *options_.seed : hasReplay_ ? replay_.seed : clockSeed();
}

void Session::freshSeed() {
    if (!options_.seed) seed_ = clockSeed();
}

std::vector<uint8_t> screenshotPng(const std::vector<uint32_t>& pixels, int width, int height) {
    std::vector<uint8_t> rgb(static_cast<size_t>(width) * static_cast<size_t>(height) * 3);
    for (size_t i = 0; i < rgb.size() / 3 && i < pixels.size(); ++i) {
        rgb[3 * i] = static_cast<uint8_t>(pixels[i] >> 16);
        rgb[3 * i + 1] = static_cast<uint8_t>(pixels[i] >> 8);
        rgb[3 * i + 2] = static_cast<uint8_t>(pixels[i]);
    }
    return assets::encodePng(width, height, rgb);
}

bool Session::finish(const std::vector<uint32_t>& lastFrame, std::string& error) {
    bool ok = true;
    std::string why;
    if (screenshot_.isOpen()) {
        const std::vector<uint8_t> png = screenshotPng(lastFrame, components::kSurfaceWidth, components::kSurfaceHeight);
        screenshot_.write(std::string_view(reinterpret_cast<const char*>(png.data()), png.size()));
        if (!screenshot_.commit("the screenshot", why)) {
            ok = false;
            error = why;
        }
    }
    if (!trace_.close(why) && ok) {
        ok = false;
        error = why;
    }
    if (!recorder_.close(why) && ok) {
        ok = false;
        error = why;
    }
    return ok;
}

}  // namespace hb
