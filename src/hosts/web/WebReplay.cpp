#include "hosts/web/WebReplay.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <memory>

#include "assets/AssetFiles.h"
#include "run/Session.h"
#include "hosts/headless/HeadlessRun.h"

namespace hb::web {

namespace {

constexpr const char* kDir = "/hb-replay";
constexpr const char* kReplay = "/hb-replay/replay.txt";
constexpr const char* kTrace = "/hb-replay/trace.jsonl";
constexpr const char* kCheat = "/hb-replay/Cheat.dat";
constexpr const char* kShot = "/hb-replay/last.png";

bool writeAll(const char* path, std::string_view bytes) {
    std::FILE* f = std::fopen(path, "wb");
    if (f == nullptr) return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && ok;
}

bool readAll(const char* path, std::string& out) {
    std::FILE* f = std::fopen(path, "rb");
    if (f == nullptr) return false;
    out.clear();
    char buf[1 << 16];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
    const bool ok = std::ferror(f) == 0;
    std::fclose(f);
    return ok;
}

// Shows the screenshot the run wrote.
bool showShot(components::IPresenter& presenter, std::string& error) {
    std::vector<uint8_t> bytes;
    if (!assets::readFile(kShot, bytes, error)) return false;
    const auto image = assets::decodePng(bytes, error);
    if (!image) return false;
    components::TDirectDrawSurface surface(image->width, image->height);
    std::vector<uint32_t>& px = surface.pixels();
    for (size_t i = 0; i < px.size(); ++i)
        px[i] = (uint32_t{image->rgb[3 * i]} << 16) | (uint32_t{image->rgb[3 * i + 1]} << 8) | image->rgb[3 * i + 2];
    presenter.present(surface);
    return true;
}

}  // namespace

bool runReplayTrace(std::string_view text, bool cheatFile, components::IPresenter* lastFrame, std::string& trace,
                    std::string& error) {
    ::mkdir(kDir, 0755);
    std::remove(kCheat);
    if (cheatFile && !writeAll(kCheat, "")) {
        error = "cannot set up the replay's folder";
        return false;
    }
    if (!writeAll(kReplay, text)) {
        error = "cannot hold the replay in memory";
        return false;
    }
    // The headless run looks for Cheat.dat in the current folder.
    char previous[512] = "/";
    if (::getcwd(previous, sizeof previous) == nullptr) previous[0] = '/', previous[1] = 0;
    ::chdir(kDir);

    bool ok = false;
    {
        Options options;
        options.headless = true;
        options.replayPath = kReplay;
        options.tracePath = kTrace;
        if (lastFrame != nullptr) options.screenshotPath = kShot;
        auto session = std::make_unique<Session>();
        if (!session->prepare(options, error)) {
            // Name the replay as the page's caller knows it.
            if (error.rfind(kReplay, 0) == 0) error = "replay" + error.substr(std::string_view(kReplay).size());
        } else if (runHeadless(*session) != 0) {
            error = "the replay run failed (see the console)";
        } else if (!readAll(kTrace, trace)) {
            error = "cannot read the replay's trace back";
        } else {
            ok = lastFrame == nullptr || showShot(*lastFrame, error);
        }
    }
    ::chdir(previous);
    std::remove(kReplay);
    std::remove(kTrace);
    std::remove(kCheat);
    std::remove(kShot);
    return ok;
}

}  // namespace hb::web
