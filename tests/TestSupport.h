// Helpers for tests: a form built on a headless platform with pictures of
// the catalogue's sizes, a scripted input device and a recording sound
// device, so that a test can drive the game tick by tick.
#pragma once

#include <algorithm>
#include <cstddef>
#include <fstream>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "form/HighwayBorvale.h"
#include "front/Assembly.h"
#include "run/Runner.h"
#include "assets/AssetStore.h"
#include "assets/Catalogue.h"
#include "components/Changes.h"
#include "components/Font.h"

namespace hb::test {

// Courier Prime as installed, the face the build embeds; the face reads the
// bytes in place, so they live as long as the tests.
inline const components::FontFace& courier() {
    static std::vector<uint8_t> bytes;
    static std::unique_ptr<components::FontFace> face;
    if (!face) {
        std::ifstream in("/usr/share/fonts/opentype/courier-prime/Courier Prime.otf", std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        face = components::FontFace::load(bytes.data(), bytes.size());
        if (!face) throw std::runtime_error("Courier Prime did not load");
    }
    return *face;
}

// Plain pictures at the catalogue's sizes (a mid grey sprite on white for
// the transparent lists) and silent waves of the right formats.
inline AssetSet plainAssets() {
    AssetSet set;
    for (const auto& list : assets::kLists) {
        for (const auto& want : list.images) {
            assets::RgbImage img;
            img.width = want.width;
            img.height = want.height;
            img.rgb.assign(static_cast<size_t>(want.width) * static_cast<size_t>(want.height) * 3, 128);
            set.images[static_cast<int>(list.id)].push_back(std::move(img));
        }
    }
    for (const auto& w : assets::kWaves) {
        assets::PcmWave wave;
        wave.bitsPerSample = w.bitsPerSample;
        wave.sampleRate = w.sampleRate;
        wave.pcm.assign(static_cast<size_t>(w.samples) * static_cast<size_t>(w.bitsPerSample / 8), w.bitsPerSample == 8 ? 128 : 0);
        set.waves.push_back(std::move(wave));
    }
    return set;
}

class ScriptedInput : public components::IInputDevice {
public:
    components::TDXInputStates held;
    bool isActive = true;
    components::TDXInputStates poll() override { return held; }
    bool active() const override { return isActive; }
};

class RecordingAudio : public components::IAudioDevice {
public:
    bool fail = false;
    std::vector<int> played;
    bool open(const std::vector<assets::PcmWave>&, std::string& error) override {
        if (fail) error = "no sound card";
        return !fail;
    }
    void play(int index) override { played.push_back(index); }
};

// A whole game on a headless platform. `seed` is what Randomize takes.
struct Harness {
    explicit Harness(uint32_t seed = 12345, bool cheatFile = false, AssetSet set = plainAssets())
        : assets(std::move(set)) {
        platform.application = &application;
        platform.input = &input;
        platform.audio = &audio;
        platform.assets = &assets;
        platform.log = &log;
        platform.randomizeSeed = [seed] { return seed; };
        platform.fileSearch = [cheatFile](const char*) { return cheatFile; };
        platform.showError = [this](const char* text) { errors.push_back(text); };
        form = std::make_unique<TForm1>(platform);
        form->FormCreate();
    }
    // One tick of the frame timer, with `held` as the input devices' states.
    void tick(components::TDXInputStates held = {}) {
        input.held = held;
        log.clear();
        form->DXTimer1Timer();
    }
    TJogo& g() { return form->g; }

    components::TApplication application;
    ScriptedInput input;
    RecordingAudio audio;
    AssetSet assets;
    components::TickLog log;
    TPlatform platform;
    std::vector<std::string> errors;
    std::unique_ptr<TForm1> form;
};

// The picture a presenter that reads the surface's changes keeps: black at
// first, and after each present the pixels of the regions it sends, copied
// from the surface presented. A change a surface does not stamp, or a
// region the presenter leaves out, shows as a picture that is not the
// surface's.
struct SentPicture {
    components::SurfaceChanges changes;
    std::vector<uint32_t> pixels;
    // Presents `s`: works out what it sends and copies that; the regions sent.
    const std::vector<components::FrameRegion>& present(const components::TDirectDrawSurface& s) {
        changes.update(s);
        pixels.resize(static_cast<size_t>(s.Width()) * static_cast<size_t>(s.Height()), 0);
        const std::vector<uint32_t>& from = s.pixels();
        for (const components::FrameRegion& r : changes.regions())
            for (int y = r.y0; y < r.y1; ++y) {
                const size_t at = static_cast<size_t>(y) * static_cast<size_t>(s.Width());
                std::copy(from.begin() + static_cast<ptrdiff_t>(at) + r.x0, from.begin() + static_cast<ptrdiff_t>(at) + r.x1,
                          pixels.begin() + static_cast<ptrdiff_t>(at) + r.x0);
            }
        return changes.regions();
    }
    // True when the picture is the surface's.
    bool shows(const components::TDirectDrawSurface& s) const { return pixels == s.pixels(); }
};

inline components::TDXInputStates states(std::initializer_list<components::TDXInputState> list) {
    components::TDXInputStates s;
    for (auto x : list) s.add(x);
    return s;
}

}  // namespace hb::test

namespace hb::front {

// A look inside the one run assembly, for the tests: the runner it built,
// which a host never sees.
struct AssemblyProbe {
    static run::Runner& runner(Assembly& game) { return run::runnerOf(game.run_); }
};

}  // namespace hb::front
