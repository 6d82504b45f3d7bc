#include "hosts/web/WebDevices.h"

#include <emscripten.h>

// The JavaScript halves. `Module.canvas` is the page's canvas; without one
// (a run under node) frames are not shown. The audio state lives in
// `Module.hbAudio`; the page's glue resumes its context on the first key
// press or click.
// clang-format off
EM_JS(void, hb_js_put_frame, (const uint8_t* rgba, int width, int height), {
    const canvas = Module['canvas'];
    if (!canvas) return;
    if (!Module.hbFrame || Module.hbFrame.width !== width || Module.hbFrame.height !== height) {
        Module.hbContext2d = canvas.getContext('2d', { alpha: false });
        Module.hbFrame = Module.hbContext2d.createImageData(width, height);
    }
    Module.hbFrame.data.set(HEAPU8.subarray(rgba, rgba + width * height * 4));
    Module.hbContext2d.putImageData(Module.hbFrame, 0, 0);
});

EM_JS(int, hb_js_audio_open, (), {
    const AudioContextClass = (typeof AudioContext !== 'undefined') ? AudioContext
        : (typeof webkitAudioContext !== 'undefined') ? webkitAudioContext : null;
    if (!AudioContextClass) return 0;
    try {
        if (Module.hbAudio && Module.hbAudio.context) Module.hbAudio.context.close();
        Module.hbAudio = { context: new AudioContextClass(), buffers: [] };
    } catch (e) {
        Module.hbAudio = null;
        return 0;
    }
    if (Module['onAudioContext']) Module['onAudioContext'](Module.hbAudio.context);
    return 1;
});

EM_JS(int, hb_js_audio_add, (const float* samples, int count, int rate), {
    const audio = Module.hbAudio;
    try {
        const buffer = audio.context.createBuffer(1, Math.max(count, 1), rate);
        buffer.getChannelData(0).set(HEAPF32.subarray(samples >> 2, (samples >> 2) + count));
        audio.buffers.push(buffer);
        return 1;
    } catch (e) {
        return 0;
    }
});

// A start counts while the context runs, and also while the page is waking
// it (the key press that starts a game also wakes the sound, and the game's
// first sound comes before the browser has finished); a start on a context
// left suspended would wait and sound late, so it is dropped.
EM_JS(void, hb_js_audio_play, (int index), {
    const audio = Module.hbAudio;
    if (!audio) return;
    const context = audio.context;
    if (context.state !== 'running' && !(context.state === 'suspended' && context.hbWaking)) return;
    const buffer = audio.buffers[index];
    if (!buffer) return;
    const voice = context.createBufferSource();
    voice.buffer = buffer;
    voice.connect(context.destination);
    voice.start();
    audio.voices = (audio.voices || 0) + 1;
});
// clang-format on

namespace hb::web {

void CanvasPresenter::present(const components::TDirectDrawSurface& surface) {
    const std::vector<uint32_t>& px = surface.pixels();
    rgba_.resize(px.size());
    // 0x00RRGGBB to the bytes R, G, B, 255 (a little-endian word 0xFFBBGGRR).
    for (size_t i = 0; i < px.size(); ++i) {
        const uint32_t p = px[i];
        rgba_[i] = 0xff000000u | ((p & 0xffu) << 16) | (p & 0xff00u) | ((p >> 16) & 0xffu);
    }
    hb_js_put_frame(reinterpret_cast<const uint8_t*>(rgba_.data()), surface.Width(), surface.Height());
}

std::vector<float> floatSamples(const assets::PcmWave& wave) {
    std::vector<float> out;
    if (wave.bitsPerSample == 8) {
        out.reserve(wave.pcm.size());
        for (uint8_t b : wave.pcm) out.push_back(static_cast<float>(static_cast<int>(b) - 128) / 128.0f);
    } else if (wave.bitsPerSample == 16) {
        out.reserve(wave.pcm.size() / 2);
        for (size_t i = 0; i + 1 < wave.pcm.size(); i += 2) {
            const auto s = static_cast<int16_t>(static_cast<uint16_t>(wave.pcm[i] | (wave.pcm[i + 1] << 8)));
            out.push_back(static_cast<float>(s) / 32768.0f);
        }
    }
    return out;
}

bool WebAudioDevice::open(const std::vector<assets::PcmWave>& waves, std::string& error) {
    if (hb_js_audio_open() == 0) {
        error = "este navegador não oferece som (WebAudio)";
        return false;
    }
    for (const assets::PcmWave& w : waves) {
        const std::vector<float> samples = floatSamples(w);
        if (hb_js_audio_add(samples.data(), static_cast<int>(samples.size()), w.sampleRate) == 0) {
            error = "o navegador não aceitou um som de " + std::to_string(w.sampleRate) + " Hz";
            return false;
        }
    }
    return true;
}

void WebAudioDevice::play(int index) { hb_js_audio_play(index); }

}  // namespace hb::web
