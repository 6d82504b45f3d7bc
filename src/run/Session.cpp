#include "run/Session.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "assets/AssetStore.h"
#include "components/Surface.h"

namespace hb {

namespace {

// An output file must be writable before the run starts: it is created (or
// emptied) now and written at the end.
bool touchOutput(const std::string& path, std::string& error) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) {
        error = path + ": cannot be written: " + std::strerror(errno);
        return false;
    }
    std::fclose(f);
    return true;
}

}  // namespace

bool Session::prepare(const Options& options, std::string& error) {
    options_ = options;
    if (!options.assetsDir.empty()) {
        if (!assets::loadAssetsFromDir(options.assetsDir, assets_, error)) return false;
    } else if (!assets::loadEmbeddedAssets(assets_, error)) {
        return false;
    }
    size_t fontSize = 0;
    const uint8_t* fontData = assets::embeddedFont(fontSize);
    if (fontData != nullptr) font_ = components::FontFace::load(fontData, fontSize);
    if (font_) {
        // The four sizes the game writes in, ready before the first tick.
        for (int points : {15, 42, 75, 80}) font_->warm(components::FontFace::emPixels(points));
    }
    if (!options.replayPath.empty()) {
        if (!replay::load(options.replayPath, replay_, error)) return false;
        hasReplay_ = true;
    }
    seed_ = options.seed ? *options.seed : hasReplay_ ? replay_.seed : clockSeed();
    if (!options.tracePath.empty() && !trace_.open(options.tracePath, seed_, error)) return false;
    if (!options.screenshotPath.empty() && !touchOutput(options.screenshotPath, error)) return false;
    if (!options.recordPath.empty() && !recorder_.open(options.recordPath, seed_, error)) return false;
    return true;
}

bool writeScreenshot(const std::string& path, const std::vector<uint32_t>& pixels, int width, int height, std::string& error) {
    std::vector<uint8_t> rgb(static_cast<size_t>(width) * static_cast<size_t>(height) * 3);
    for (size_t i = 0; i < rgb.size() / 3 && i < pixels.size(); ++i) {
        rgb[3 * i] = static_cast<uint8_t>(pixels[i] >> 16);
        rgb[3 * i + 1] = static_cast<uint8_t>(pixels[i] >> 8);
        rgb[3 * i + 2] = static_cast<uint8_t>(pixels[i]);
    }
    if (!assets::writeFile(path, assets::encodePng(width, height, rgb))) {
        error = path + ": the screenshot could not be written";
        return false;
    }
    return true;
}

bool Session::finish(const std::vector<uint32_t>& lastFrame, std::string& error) {
    bool ok = true;
    std::string why;
    if (!options_.screenshotPath.empty() &&
        !writeScreenshot(options_.screenshotPath, lastFrame, components::kSurfaceWidth, components::kSurfaceHeight, why)) {
        ok = false;
        error = why;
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
