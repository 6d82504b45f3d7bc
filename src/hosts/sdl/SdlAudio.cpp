#include "hosts/sdl/SdlAudio.h"
#include "hosts/sdl/SdlSystem.h"

#include <SDL.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <numbers>

namespace hb::sdl {

namespace {

// Our waves are 22050 and 44100 Hz; the device runs at the higher rate and
// the others are resampled once, as they are converted.
constexpr int kDeviceRate = 44100;
constexpr int kDeviceChannels = 2;
constexpr int kBufferFrames = 1024;
// Voices to begin with; they double whenever every one is busy.
constexpr int kFirstVoices = 8;

int16_t clampSample(int32_t v) { return static_cast<int16_t>(std::clamp<int32_t>(v, INT16_MIN, INT16_MAX)); }

}  // namespace

// ---------------------------------------------------------------- the mixer

void Mixer::reset(std::vector<Samples> waves, int voices) {
    waves_ = std::move(waves);
    voices_.assign(static_cast<size_t>(std::max(voices, 1)), Voice{});
}

void Mixer::start(int index) {
    if (index < 0 || static_cast<size_t>(index) >= waves_.size()) return;
    auto free = std::find_if(voices_.begin(), voices_.end(), [](const Voice& v) { return v.wave < 0; });
    if (free == voices_.end()) {
        // Every voice is busy: add as many again (the playing ones go on
        // untouched) and start the sound on the first new one.
        const size_t n = voices_.size();
        voices_.resize(n * 2);
        free = voices_.begin() + static_cast<std::ptrdiff_t>(n);
    }
    free->wave = index;
    free->at = 0;
}

void Mixer::stopAll() {
    for (Voice& v : voices_) v.wave = -1;
}

int Mixer::playing() const {
    return static_cast<int>(std::count_if(voices_.begin(), voices_.end(), [](const Voice& v) { return v.wave >= 0; }));
}

void Mixer::mix(int16_t* out, size_t frames) {
    const size_t samples = frames * kDeviceChannels;
    int32_t sum[1024];  // a whole number of frames
    for (size_t done = 0; done < samples;) {
        const size_t n = std::min(samples - done, std::size(sum));
        std::fill_n(sum, n, 0);
        for (Voice& v : voices_) {
            if (v.wave < 0) continue;
            const Samples& w = waves_[static_cast<size_t>(v.wave)];
            const size_t take = std::min(n, w.size() - v.at);
            const int16_t* from = w.data() + v.at;
            for (size_t i = 0; i < take; ++i) sum[i] += from[i];
            v.at += take;
            if (v.at >= w.size()) v.wave = -1;
        }
        for (size_t i = 0; i < n; ++i) out[done + i] = clampSample(sum[i]);
        done += n;
    }
}

namespace {

// Sample i of a wave as a 16-bit value.
int16_t sampleAt(const assets::PcmWave& w, size_t i) {
    if (w.bitsPerSample == 8) return static_cast<int16_t>((int{w.pcm[i]} - 128) * 256);
    return static_cast<int16_t>(static_cast<uint16_t>(w.pcm[2 * i] | (w.pcm[2 * i + 1] << 8)));
}

int16_t roundedSample(float v) {
    // Held within the 16-bit range, then rounded half away from zero.
    v = std::clamp(v, -32768.0f, 32767.0f);
    return static_cast<int16_t>(v < 0 ? v - 0.5f : v + 0.5f);
}

// Wave `w`, at its own rate or at twice it, as stereo frames. Doubled,
// every sample is followed by one between it and the next from a
// windowed-sinc filter of 16 taps, which keeps everything below 9 kHz and
// holds the mirror image above 11 kHz down.
void toStereo(const assets::PcmWave& w, bool doubled, Mixer::Samples& out) {
    const size_t n = w.pcm.size() / static_cast<size_t>(w.bitsPerSample / 8);
    if (!doubled) {
        out.resize(n * 2);
        for (size_t i = 0; i < n; ++i) out[2 * i] = out[2 * i + 1] = sampleAt(w, i);
        return;
    }
    constexpr int kTaps = 8;  // on each side
    static const std::array<float, kTaps> kHalf = [] {
        std::array<float, kTaps> h{};
        double sum = 0;
        for (int k = 0; k < kTaps; ++k) {
            const double x = k + 0.5;
            const double sinc = std::sin(std::numbers::pi * x) / (std::numbers::pi * x);
            const double window = 0.42 + 0.5 * std::cos(std::numbers::pi * x / kTaps) + 0.08 * std::cos(2 * std::numbers::pi * x / kTaps);  // Blackman
            h[static_cast<size_t>(k)] = static_cast<float>(sinc * window);
            sum += 2 * sinc * window;
        }
        for (float& v : h) v = static_cast<float>(v / sum);
        return h;
    }();
    // The samples with silence before and after, so that every tap reads one.
    std::vector<float> padded(n + 2 * kTaps, 0.0f);
    for (size_t i = 0; i < n; ++i) padded[kTaps + i] = sampleAt(w, i);
    out.resize(n * 4);
    for (size_t i = 0; i < n; ++i) {
        const float* p = padded.data() + kTaps + i;  // p[0] is sample i
        float v = 0;
        for (int k = 0; k < kTaps; ++k) v += kHalf[static_cast<size_t>(k)] * (p[-k] + p[1 + k]);
        out[4 * i] = out[4 * i + 1] = static_cast<int16_t>(p[0]);
        out[4 * i + 2] = out[4 * i + 3] = roundedSample(v);
    }
}

}  // namespace

bool toDeviceFormat(const assets::PcmWave& w, Mixer::Samples& out, std::string& why) {
    if (w.sampleRate == kDeviceRate || w.sampleRate * 2 == kDeviceRate) {
        toStereo(w, w.sampleRate != kDeviceRate, out);
        return true;
    }
    SDL_AudioCVT cvt;
    const SDL_AudioFormat from = w.bitsPerSample == 8 ? AUDIO_U8 : AUDIO_S16LSB;
    if (SDL_BuildAudioCVT(&cvt, from, 1, w.sampleRate, AUDIO_S16SYS, kDeviceChannels, kDeviceRate) < 0) {
        why = SDL_GetError();
        return false;
    }
    // Whole samples only.
    const size_t bytes = w.pcm.size() - w.pcm.size() % static_cast<size_t>(w.bitsPerSample / 8);
    if (cvt.len_mult <= 0 || bytes > static_cast<size_t>(INT_MAX / cvt.len_mult)) {
        why = "it is too long";
        return false;
    }
    std::vector<uint8_t> buffer(bytes * static_cast<size_t>(cvt.len_mult));
    if (bytes > 0) std::memcpy(buffer.data(), w.pcm.data(), bytes);
    cvt.buf = buffer.data();
    cvt.len = static_cast<int>(bytes);
    if (bytes > 0 && SDL_ConvertAudio(&cvt) != 0) {
        why = SDL_GetError();
        return false;
    }
    const size_t converted = bytes > 0 ? static_cast<size_t>(cvt.len_cvt) : 0;
    // Whole stereo frames.
    out.assign(converted / sizeof(int16_t) / kDeviceChannels * kDeviceChannels, 0);
    if (!out.empty()) std::memcpy(out.data(), buffer.data(), out.size() * sizeof(int16_t));
    return true;
}

std::string soundFailureText(const std::string& reason, bool brokenIntoLines) {
    const char* gap = brokenIntoLines ? "\n" : " ";
    return std::string("Não foi possível iniciar o som:") + gap + reason + "." + gap + "O jogo continua sem som.";
}

SdlAudio::~SdlAudio() { close(); }

void SdlAudio::close() {
    if (device_ != 0) SDL_CloseAudioDevice(device_);  // its thread has ended when this returns
    device_ = 0;
    mixer_.reset({}, 1);
    if (audioStarted_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
    audioStarted_ = false;
}

void SdlAudio::fill(void* self, uint8_t* stream, int bytes) {
    if (bytes <= 0) return;
    static_cast<SdlAudio*>(self)->mixer_.mix(reinterpret_cast<int16_t*>(stream),
                                             static_cast<size_t>(bytes) / (sizeof(int16_t) * kDeviceChannels));
}

namespace {

// The sound libraries under SDL write their own diagnostics straight to
// standard error (a machine without a sound card gets eight lines of them);
// they stay off the terminal while the device opens, unless
// HB_SOUND_DIAGNOSTICS=1 asks for them. The game reports a failure itself.
class QuietStandardError {
public:
    QuietStandardError() : saved_(sys::quietStandardError()) {}
    ~QuietStandardError() { sys::restoreStandardError(saved_); }
    QuietStandardError(const QuietStandardError&) = delete;
    QuietStandardError& operator=(const QuietStandardError&) = delete;

private:
    int saved_;
};

}  // namespace

bool SdlAudio::open(const std::vector<assets::PcmWave>& waves, std::string& error) {
    close();
    std::vector<Mixer::Samples> converted(waves.size());
    for (size_t i = 0; i < waves.size(); ++i) {
        const assets::PcmWave& w = waves[i];
        if (w.channels != 1 || (w.bitsPerSample != 8 && w.bitsPerSample != 16) || w.sampleRate <= 0) {
            error = "sound " + std::to_string(i) + " is not 8- or 16-bit mono PCM";
            return false;
        }
    }
    {
        const QuietStandardError quiet;
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
            error = std::string("SDL audio could not start (") + SDL_GetError() + ")";
            return false;
        }
        audioStarted_ = true;
        for (size_t i = 0; i < waves.size() && error.empty(); ++i) {
            std::string why;
            if (!toDeviceFormat(waves[i], converted[i], why)) error = "sound " + std::to_string(i) + " could not be prepared (" + why + ")";
        }
        if (error.empty()) {
            SDL_AudioSpec want{};
            want.freq = kDeviceRate;
            want.format = AUDIO_S16SYS;
            want.channels = kDeviceChannels;
            want.samples = kBufferFrames;
            want.callback = &SdlAudio::fill;
            want.userdata = this;
            SDL_AudioSpec have{};
            // No change allowed: SDL converts for a device that differs, so
            // the mixer always writes this format.
            device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
            if (device_ == 0) error = std::string("the sound device could not be opened (") + SDL_GetError() + ")";
        }
    }
    if (!error.empty()) {
        close();
        return false;
    }
    // The device starts paused: nothing else runs the mixer yet.
    mixer_.reset(std::move(converted), kFirstVoices);
    SDL_PauseAudioDevice(device_, 0);
    return true;
}

void SdlAudio::setMuted(bool muted) {
    muted_ = muted;
    if (!muted || device_ == 0) return;
    SDL_LockAudioDevice(device_);
    mixer_.stopAll();
    SDL_UnlockAudioDevice(device_);
}

void SdlAudio::play(int index) {
    if (muted_ || device_ == 0) return;
    SDL_LockAudioDevice(device_);
    mixer_.start(index);
    SDL_UnlockAudioDevice(device_);
}

int SdlAudio::countLocked(int (Mixer::*count)() const) const {
    if (device_ == 0) return 0;
    SDL_LockAudioDevice(device_);  // the device's thread moves the voices on
    const int n = (mixer_.*count)();
    SDL_UnlockAudioDevice(device_);
    return n;
}

int SdlAudio::channels() const { return countLocked(&Mixer::voices); }

int SdlAudio::playing() const { return countLocked(&Mixer::playing); }

}  // namespace hb::sdl
