#include "hosts/web/WebDevices.h"

#include <emscripten.h>

#include <cstring>

#include "components/Changes.h"

// The JavaScript halves. `Module.canvas` is the page's canvas; without one
// (a run under node) frames are not shown. The audio state lives in
// `Module.hbAudio`; the page's glue resumes its context on the first key
// press or click.
// clang-format off
// The pixels go straight from the module's memory: an ImageData over them,
// of which the regions in `rects` (x, y, width, height each, `count` of
// them) are put on the canvas. The ImageData is kept from frame to frame
// while it still views the same bytes (a grown memory is a new buffer).
// The canvas is desynchronized: what is put goes to the screen by itself,
// without a frame of the whole page (style, paint, a commit to the
// compositor) for it; the page changes nothing else at the frames' pace.
// A browser that does not know the hint keeps the usual canvas.
EM_JS(void, hb_js_put_frame, (const uint8_t* rgba, int width, int height, const int32_t* rects, int count), {
    const canvas = Module['canvas'];
    if (!canvas) return;
    if (!Module.hbContext2d) Module.hbContext2d = canvas.getContext('2d', { alpha: false, desynchronized: true });
    let image = Module.hbImage;
    if (!image || image.data.buffer !== HEAPU8.buffer || image.data.byteOffset !== rgba || image.width !== width ||
        image.height !== height) {
        image = new ImageData(new Uint8ClampedArray(HEAPU8.buffer, rgba, width * height * 4), width, height);
        Module.hbImage = image;
    }
    const context = Module.hbContext2d;
    for (let i = 0, at = rects >> 2; i < count; ++i, at += 4)
        context.putImageData(image, 0, 0, HEAP32[at], HEAP32[at + 1], HEAP32[at + 2], HEAP32[at + 3]);
});

// The pads, as a bit set: 1 up, 2 down, 4 left, 8 right, 16 A, 32 Start.
// A pad without the standard mapping still gives its first two axes and its
// first button. While no pad is there the browser is asked only about once
// a second (and at once when it says one connected): asking copies every
// pad's state for the page, and even reaching navigator.getGamepads every
// frame shows in the page's profile.
EM_JS(int, hb_js_read_pads, (), {
    let watch = Module.hbPads;
    if (watch && !watch.seen && watch.wait > 0) {
        --watch.wait;
        return 0;
    }
    if (typeof navigator === 'undefined' || !navigator.getGamepads) return 0;
    if (!watch) {
        watch = Module.hbPads = { seen: false, wait: 0 };
        if (typeof window !== 'undefined')
            window.addEventListener('gamepadconnected', () => { watch.seen = true; });
    }
    let pads;
    try {
        pads = navigator.getGamepads();
    } catch (e) {
        return 0;
    }
    // A bit for each pad control (front::PadButton's order): 1 up, 2 down,
    // 4 left, 8 right, 16 the south button (A), 32 Start.
    const deadZone = 0.05;
    let bits = 0;
    let any = false;
    for (const pad of pads || []) {
        if (!pad || pad.connected === false) continue;
        any = true;
        const held = (i) => {
            const b = pad.buttons[i];
            return !!b && (b.pressed || b.value > 0.5);
        };
        const x = pad.axes.length > 0 ? pad.axes[0] : 0;
        const y = pad.axes.length > 1 ? pad.axes[1] : 0;
        if (y < -deadZone) bits |= 1;
        if (y > deadZone) bits |= 2;
        if (x < -deadZone) bits |= 4;
        if (x > deadZone) bits |= 8;
        if (held(0)) bits |= 16;
        if (pad.mapping === 'standard') {
            if (held(12)) bits |= 1;
            if (held(13)) bits |= 2;
            if (held(14)) bits |= 4;
            if (held(15)) bits |= 8;
            if (held(9)) bits |= 32;
        }
    }
    watch.seen = any;
    if (!any) watch.wait = 59;
    return bits;
});

// Every voice goes to the bus, which gives the speakers the same curve as
// the desktop's mixer (hosts/sdl/SdlAudio.h, Mixer::outputSample): a gain
// of 0.8 for headroom, straight up to -6 dBFS, then a tanh bend toward
// 0.97 of full scale, which no pile of sounds reaches. The curve is a wave
// shaper's, whose input runs from -1 to 1: the bus's gain is 0.8 / 4, so
// that this range spans four times the headroomed full scale and the bend
// is flat long before the shaper's ends.
EM_JS(int, hb_js_audio_open, (), {
    const AudioContextClass = (typeof AudioContext !== 'undefined') ? AudioContext
        : (typeof webkitAudioContext !== 'undefined') ? webkitAudioContext : null;
    if (!AudioContextClass) return 0;
    try {
        if (Module.hbAudio && Module.hbAudio.context) Module.hbAudio.context.close();
        const context = new AudioContextClass();
        const gain = 0.8, knee = 0.5, ceiling = 0.97, span = 4;
        const bus = context.createGain();
        bus.gain.value = gain / span;
        const points = 8193;
        const curve = new Float32Array(points);
        for (let i = 0; i < points; ++i) {
            const x = span * (2 * i / (points - 1) - 1);
            const a = Math.abs(x);
            const y = a <= knee ? a : knee + (ceiling - knee) * Math.tanh((a - knee) / (ceiling - knee));
            curve[i] = x < 0 ? -y : y;
        }
        const limiter = context.createWaveShaper();
        limiter.curve = curve;
        limiter.oversample = 'none';
        bus.connect(limiter);
        limiter.connect(context.destination);
        Module.hbAudio = { context: context, bus: bus, buffers: [] };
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
    voice.connect(audio.bus);
    voice.start();
    audio.voices = (audio.voices || 0) + 1;
});
// clang-format on

namespace hb::web {

namespace {

// What the canvas shows, as its R, G, B, A bytes, and what changed in the
// surface it was last put from.
struct CanvasState {
    std::vector<uint32_t> rgba;
    std::vector<int32_t> rects;
    components::SurfaceChanges changes;
    int width = 0;
    int height = 0;
    uint64_t shown = 0;
    uint64_t skipped = 0;
};

CanvasState& canvasState() {
    static CanvasState state;
    return state;
}

// `n` pixels 0x00RRGGBB to the bytes R, G, B, 255 (a little-endian word
// 0xFFBBGGRR), two at a time in a 64-bit word.
void canvasRow(uint32_t* to, const uint32_t* from, size_t n) {
    size_t i = 0;
    for (; i + 2 <= n; i += 2) {
        uint64_t p;
        std::memcpy(&p, from + i, sizeof p);
        const uint64_t q = 0xff000000ff000000u | ((p & 0x000000ff000000ffu) << 16) | (p & 0x0000ff000000ff00u) |
                           ((p >> 16) & 0x000000ff000000ffu);
        std::memcpy(to + i, &q, sizeof q);
    }
    if (i < n) {
        const uint32_t p = from[i];
        to[i] = 0xff000000u | ((p & 0xffu) << 16) | (p & 0xff00u) | ((p >> 16) & 0xffu);
    }
}

}  // namespace

void CanvasPresenter::present(const components::TDirectDrawSurface& surface) {
    CanvasState& c = canvasState();
    const int width = surface.Width();
    const int height = surface.Height();
    if (width <= 0 || height <= 0) return;
    if (c.width != width || c.height != height) {
        c.rgba.assign(static_cast<size_t>(width) * static_cast<size_t>(height), 0);
        c.width = width;
        c.height = height;
        c.changes.forget();
    }
    // Only the regions the surface changed since the frame put last go
    // out; a frame without a change does not.
    c.changes.update(surface);
    if (!c.changes.any()) {
        ++c.skipped;
        return;
    }
    const uint32_t* px = surface.pixels().data();
    uint32_t* rgba = c.rgba.data();
    const size_t w = static_cast<size_t>(width);
    c.rects.clear();
    for (const components::FrameRegion& r : c.changes.regions()) {
        const size_t x0 = static_cast<size_t>(r.x0), n = static_cast<size_t>(r.x1 - r.x0);
        for (int y = r.y0; y < r.y1; ++y) {
            const size_t at = static_cast<size_t>(y) * w + x0;
            canvasRow(rgba + at, px + at, n);
        }
        c.rects.insert(c.rects.end(), {r.x0, r.y0, r.x1 - r.x0, r.y1 - r.y0});
    }
    ++c.shown;
    hb_js_put_frame(reinterpret_cast<const uint8_t*>(c.rgba.data()), width, height, c.rects.data(),
                    static_cast<int>(c.rects.size() / 4));
}

uint64_t CanvasPresenter::framesShown() { return canvasState().shown; }
uint64_t CanvasPresenter::framesSkipped() { return canvasState().skipped; }

PadReading readPads() {
    PadReading r;
    // hb_js_read_pads's bits are front::PadButton's, in its order.
    r.buttons = static_cast<uint32_t>(hb_js_read_pads());
    r.states = front::padStates(r.buttons);
    return r;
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

void WebAudioDevice::play(int index) {
    if (!muted_) hb_js_audio_play(index);
}

}  // namespace hb::web
