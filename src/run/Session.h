// What every run of the program shares, windowed or headless: the pictures,
// sounds and font, the seed, and the output files (trace, screenshot,
// recording), all opened before anything runs so that a bad path ends the
// program at once with a clear message.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "HighwayBorvale.h"
#include "run/CommandLine.h"
#include "run/Replay.h"
#include "run/Trace.h"

namespace hb {

// Keeps a copy of the last frame shown, for --screenshot.
class FrameKeeper : public components::IPresenter {
public:
    void present(const components::TDirectDrawSurface& surface) override {
        frame_.assign(surface.pixels().begin(), surface.pixels().end());
    }
    const std::vector<uint32_t>& frame() const { return frame_; }

private:
    std::vector<uint32_t> frame_ = std::vector<uint32_t>(static_cast<size_t>(components::kSurfaceWidth) * components::kSurfaceHeight, 0);
};

// A sound device that opens and plays nothing: for headless runs (the trace
// lists every sound started) and for --no-sound.
class SilentAudio : public components::IAudioDevice {
public:
    bool open(const std::vector<assets::PcmWave>&, std::string&) override { return true; }
    void play(int) override {}
};

class Session {
public:
    // Loads everything and opens the output files; false with a message.
    bool prepare(const Options& options, std::string& error);

    const Options& options() const { return options_; }
    uint32_t seed() const { return seed_; }
    const replay::Replay* replay() const { return hasReplay_ ? &replay_ : nullptr; }
    bool tracing() const { return trace_.isOpen(); }
    replay::Recorder& recorder() { return recorder_; }

    TPlatform platform(components::TApplication* app, components::IPresenter* presenter, components::IInputDevice* input,
                       components::IAudioDevice* audio, std::function<void(const char*)> showError);
    // Call before every tick and after it.
    void beforeTick() { log_.clear(); }
    void afterTick(uint64_t tick, uint64_t interval, const TJogo& g) {
        if (trace_.isOpen()) trace_.tick(tick, interval, g, log_);
    }
    // Writes the screenshot and closes the files; false with a message.
    bool finish(const std::vector<uint32_t>& lastFrame, std::string& error);

private:
    Options options_;
    AssetSet assets_;
    std::unique_ptr<components::FontFace> font_;
    components::TickLog log_;
    trace::Writer trace_;
    replay::Recorder recorder_;
    replay::Replay replay_;
    bool hasReplay_ = false;
    uint32_t seed_ = 0;
    SilentAudio silent_;
};

// Writes 0x00RRGGBB pixels as a 24-bit PNG.
bool writeScreenshot(const std::string& path, const std::vector<uint32_t>& pixels, int width, int height, std::string& error);

}  // namespace hb
