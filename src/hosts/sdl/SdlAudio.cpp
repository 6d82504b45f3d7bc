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
    int64_t sum[1024];  // a whole number of frames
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
        for (size_t i = 0; i < n; ++i) out[done + i] = outputSample(sum[i]);
        done += n;
    }
}

int16_t Mixer::outputSample(int64_t sum) {
    const double x = static_cast<double>(sum) * (kGain / 32768.0);
    const double a = std::fabs(x);
    double y = a;
    if (a > kKnee) {
        // The bend: knee + room * tanh(over / room) starts with slope 1 at
        // the knee and approaches the ceiling without reaching it.
        const double room = kCeiling - kKnee;
        y = kKnee + room * std::tanh((a - kKnee) / room);
    }
    // y <= kCeiling < 1, so the rounded value is always within 16 bits.
    const long v = std::lround(y * 32768.0);
    return static_cast<int16_t>(x < 0 ? -v : v);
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

// The low-pass that doubles a 22050 Hz wave, designed at the device's
// rate: a sinc cut off at 10.3 kHz under a Kaiser window (beta 8, about
// 80 dB down in the stop band) over kResampleTaps input samples on each
// side. What lies below 9.6 kHz passes within a fraction of a decibel;
// above 11.025 kHz, where doubling puts the mirror image of everything
// below it (a 9 kHz tone would also sound at 13 kHz), little is left. The
// filter runs once per wave as the device opens, not in the device's
// callback.
constexpr int kResampleTaps = 40;
constexpr double kResampleCutoffHz = 10300.0;
constexpr double kResampleBeta = 8.0;

// Zeroth-order modified Bessel function of the first kind, by its series.
double besselI0(double x) {
    double sum = 1.0, term = 1.0;
    for (int k = 1; k < 64 && term > 1e-12 * sum; ++k) {
        const double h = x / (2.0 * k);
        term *= h * h;
        sum += term;
    }
    return sum;
}

// The filter's two phases: even[k] weighs input sample i + k - kResampleTaps
// for output 2i, odd[k] weighs input sample i + k - kResampleTaps + 1 for
// output 2i + 1. Each phase sums to 1, so a steady level stays steady in
// both the even and the odd output samples.
struct Phases {
    std::array<float, 2 * kResampleTaps + 1> even{};
    std::array<float, 2 * kResampleTaps> odd{};
};

const Phases& resamplePhases() {
    static const Phases phases = [] {
        // h(m), m in output samples from the centre, |m| <= 2 * kResampleTaps
        const double half = 2.0 * kResampleTaps;
        const double fc = kResampleCutoffHz / kDeviceRate;  // cycles per output sample
        auto h = [&](int m) {
            const double x = 2.0 * fc * m;
            const double sinc = m == 0 ? 1.0 : std::sin(std::numbers::pi * x) / (std::numbers::pi * x);
            const double r = m / half;
            const double window = besselI0(kResampleBeta * std::sqrt(std::max(0.0, 1.0 - r * r))) / besselI0(kResampleBeta);
            return sinc * window;
        };
        Phases p;
        double evenSum = 0, oddSum = 0;
        std::array<double, 2 * kResampleTaps + 1> even{};
        std::array<double, 2 * kResampleTaps> odd{};
        for (int k = 0; k <= 2 * kResampleTaps; ++k) evenSum += even[static_cast<size_t>(k)] = h(2 * (kResampleTaps - k));
        for (int k = 0; k < 2 * kResampleTaps; ++k) oddSum += odd[static_cast<size_t>(k)] = h(2 * (kResampleTaps - k) - 1);
        for (size_t k = 0; k < even.size(); ++k) p.even[k] = static_cast<float>(even[k] / evenSum);
        for (size_t k = 0; k < odd.size(); ++k) p.odd[k] = static_cast<float>(odd[k] / oddSum);
        return p;
    }();
    return phases;
}

// Wave `w`, at its own rate or at twice it, as stereo frames.
void toStereo(const assets::PcmWave& w, bool doubled, Mixer::Samples& out) {
    const size_t n = w.pcm.size() / static_cast<size_t>(w.bitsPerSample / 8);
    if (!doubled) {
        out.resize(n * 2);
        for (size_t i = 0; i < n; ++i) out[2 * i] = out[2 * i + 1] = sampleAt(w, i);
        return;
    }
    const Phases& ph = resamplePhases();
    // The outputs are worked out a block at a time, tap by tap over the
    // block: the inner loops have a fixed length and run over neighbouring
    // samples, so the compiler does several at once. Both phases are
    // symmetric about their middle, so the samples at equal distances
    // before and after are added first and weighed once.
    constexpr size_t kBlock = 256;
    const size_t blocks = (n + kBlock - 1) / kBlock;
    // The samples with silence before and after (up to a whole block), so
    // that every tap reads one.
    std::vector<float> padded(blocks * kBlock + 2 * kResampleTaps + 1, 0.0f);
    for (size_t i = 0; i < n; ++i) padded[kResampleTaps + i] = sampleAt(w, i);
    out.resize(n * 4);
    for (size_t b = 0; b < blocks; ++b) {
        const float* p = padded.data() + b * kBlock;  // p[i + kResampleTaps] is sample b * kBlock + i
        std::array<float, kBlock> even, odd;
        for (size_t i = 0; i < kBlock; ++i) even[i] = ph.even[kResampleTaps] * p[i + kResampleTaps];
        odd.fill(0.0f);
        for (size_t k = 0; k < kResampleTaps; ++k) {
            const float ce = ph.even[k], co = ph.odd[k];
            const float* near = p + k;
            const float* far = p + 2 * kResampleTaps - k;
            for (size_t i = 0; i < kBlock; ++i) {
                even[i] += ce * (near[i] + far[i]);
                odd[i] += co * (near[i + 1] + far[i]);
            }
        }
        const size_t count = std::min(kBlock, n - b * kBlock);
        int16_t* to = out.data() + 4 * b * kBlock;
        for (size_t i = 0; i < count; ++i) {
            to[4 * i] = to[4 * i + 1] = roundedSample(even[i]);
            to[4 * i + 2] = to[4 * i + 3] = roundedSample(odd[i]);
        }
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
