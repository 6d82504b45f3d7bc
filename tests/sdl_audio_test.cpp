// The windowed game's sound device: the waves become chunks, every start of
// a sound gets a channel of its own (channels are added when all are busy,
// and the sounds already playing go on), the mix never reaches full scale,
// doubling a wave's rate leaves no mirror image, and a device that cannot
// open says why.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdlib>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "assetgen.h"
#include "assets/Catalogue.h"
#include "hosts/sdl/SdlAudio.h"

namespace {

// Sets SDL_AUDIODRIVER for one test and puts the old value back after it.
class AudioDriver {
public:
    explicit AudioDriver(const char* name) {
        if (const char* old = std::getenv("SDL_AUDIODRIVER")) old_ = old;
        ::setenv("SDL_AUDIODRIVER", name, 1);
    }
    ~AudioDriver() {
        if (old_) {
            ::setenv("SDL_AUDIODRIVER", old_->c_str(), 1);
        } else {
            ::unsetenv("SDL_AUDIODRIVER");
        }
    }

private:
    std::optional<std::string> old_;
};

hb::assets::PcmWave wave(int bits, int rate, int seconds) {
    hb::assets::PcmWave w;
    w.bitsPerSample = bits;
    w.sampleRate = rate;
    // A quiet square wave, long enough to still be playing when the test looks.
    const size_t samples = static_cast<size_t>(rate) * static_cast<size_t>(seconds);
    for (size_t i = 0; i < samples; ++i) {
        const bool high = (i / 50) % 2 == 0;
        if (bits == 8) {
            w.pcm.push_back(high ? 136 : 120);
        } else {
            const int16_t v = high ? 400 : -400;
            w.pcm.push_back(static_cast<uint8_t>(v & 0xff));
            w.pcm.push_back(static_cast<uint8_t>((v >> 8) & 0xff));
        }
    }
    return w;
}

// The mixer on its own: voices add up, the sum goes through the output
// curve, a voice ends exactly at the end of its wave (however the device
// cuts its buffers) and its place is taken by the next start.
TEST(Mixer, AddsTheVoicesThroughTheOutputCurveAndFreesAVoiceAtTheEndOfItsWave) {
    using hb::sdl::Mixer;
    Mixer mixer;
    // Stereo frames: a loud wave of 3 frames, a quiet one of 5, a negative one.
    mixer.reset({{30000, 30000, 30000, -30000, 30000, 1},
                 {100, 200, 100, 200, 100, 200, 100, 200, 100, 200},
                 {-30000, -30000, -30000, -30000}},
                2);
    std::vector<int16_t> out(16, 7);
    mixer.mix(out.data(), 8);
    EXPECT_EQ(out, std::vector<int16_t>(16, 0)) << "silence with no voice playing";

    mixer.start(0);
    mixer.start(1);
    EXPECT_EQ(mixer.playing(), 2);
    // Cut into buffers of 2 and 6 frames: the waves go on across the cut.
    mixer.mix(out.data(), 2);
    mixer.mix(out.data() + 4, 6);
    const auto o = [](int64_t sum) { return Mixer::outputSample(sum); };
    // the quiet wave alone is only scaled: 100 and 200 at a gain of 0.8
    const std::vector<int16_t> both{o(30100), o(30200), o(30100), o(-29800), o(30100), o(201), 80, 160, 80, 160,
                                    0,        0,        0,        0,         0,        0};
    EXPECT_EQ(out, both);
    EXPECT_EQ(mixer.playing(), 0);

    // Loud voices together stay below full scale, with their sign.
    mixer.start(0);
    mixer.start(0);
    mixer.start(2);
    EXPECT_EQ(mixer.voices(), 4) << "the third start doubles the voices";
    mixer.start(2);
    mixer.mix(out.data(), 3);
    EXPECT_EQ(std::vector<int16_t>(out.begin(), out.begin() + 6),
              (std::vector<int16_t>{0, 0, 0, o(-120000), o(60000), o(2)}));
    EXPECT_LT(out[3], -30000);
    EXPECT_GT(out[4], 30000);

    // Starts of a wave that does not exist play nothing; stopAll frees every voice.
    mixer.start(3);
    mixer.start(-1);
    EXPECT_EQ(mixer.playing(), 0);
    mixer.start(1);
    mixer.stopAll();
    EXPECT_EQ(mixer.playing(), 0);
}

// The output curve: a plain gain up to the knee, then a soft bend that
// keeps rising, with no step and no corner, and never reaches full scale
// however many sounds meet.
TEST(Mixer, TheOutputCurveIsLinearToTheKneeThenBendsSoftlyBelowFullScale) {
    using hb::sdl::Mixer;
    const int64_t knee = std::llround(Mixer::kKnee / Mixer::kGain * 32768.0);  // the sum at the knee
    struct Case {
        int64_t sum;
        int16_t want;
    };
    const Case linear[] = {{0, 0}, {1, 1}, {100, 80}, {-100, -80}, {10000, 8000}, {-10000, -8000}, {knee, 16384},
                           {-knee, -16384}};
    for (const Case& c : linear) EXPECT_EQ(Mixer::outputSample(c.sum), c.want) << c.sum;
    for (int64_t s = -knee; s <= knee; s += 7)
        ASSERT_EQ(Mixer::outputSample(s), std::lround(s * Mixer::kGain)) << "below the knee, sum " << s;

    // From the knee to 64 full-scale sounds at once: it rises (never
    // falls), by at most a step of one per unit of the sum's gain, and
    // ever more gently (no corner where it starts to bend).
    const int64_t ceiling = std::llround(Mixer::kCeiling * 32768.0);
    int prev = Mixer::outputSample(0);
    for (int64_t s = 1; s <= 64 * 32768; ++s) {
        const int v = Mixer::outputSample(s);
        ASSERT_GE(v, prev) << "sum " << s;
        ASSERT_LE(v - prev, 1) << "sum " << s;
        ASSERT_LE(v, ceiling) << "sum " << s;
        ASSERT_EQ(Mixer::outputSample(-s), -v) << "the same for both signs, sum " << s;
        prev = v;
    }
    int lastRise = 1 << 30;
    for (int64_t s = knee; s + 1024 <= 8 * 32768; s += 1024) {
        const int rise = Mixer::outputSample(s + 1024) - Mixer::outputSample(s);
        EXPECT_LE(rise, lastRise + 1) << "the bend steepens at sum " << s;  // +1: rounding
        lastRise = rise;
    }
    EXPECT_LE(lastRise, 8) << "far above the knee the curve is nearly flat";
    // Every sum, up to the largest, stays below full scale.
    for (int64_t s : {int64_t{32768} * 1000, int64_t{1} << 40, std::numeric_limits<int64_t>::max() / 2}) {
        EXPECT_EQ(Mixer::outputSample(s), ceiling) << s;
        EXPECT_EQ(Mixer::outputSample(-s), -ceiling) << s;
    }
    EXPECT_LT(ceiling, 32767);
}

// Everything the game can play, started at once and many times over: the
// device gets a loud mix, but no sample at full scale.
TEST(Mixer, APileOfTheGamesSoundsNeverReachesFullScale) {
    using hb::sdl::Mixer;
    std::vector<Mixer::Samples> waves;
    for (size_t i = 0; i < hb::assets::kWaves.size(); ++i) {
        const hb::assetgen::Wave g = hb::assetgen::synthWave(static_cast<int>(i));
        hb::assets::PcmWave w;
        w.bitsPerSample = g.bitsPerSample;
        w.sampleRate = g.sampleRate;
        w.pcm = g.pcm;
        std::string why;
        waves.emplace_back();
        ASSERT_TRUE(hb::sdl::toDeviceFormat(w, waves.back(), why)) << why;
    }
    struct Pile {
        const char* what;
        std::vector<int> sounds;
    };
    const Pile piles[] = {
        {"the chime meets the tally", {hb::assets::kOuro, hb::assets::kContagem}},
        {"a hit", {hb::assets::kBatida, hb::assets::kGrito01, hb::assets::kBuzina1}},
        {"everything, four times", {0, 1, 2, 3, 4, 5, 6, 7, 0, 1, 2, 3, 4, 5, 6, 7, 0, 1, 2, 3, 4, 5, 6, 7, 0, 1, 2, 3,
                                    4, 5, 6, 7}},
    };
    for (const Pile& p : piles) {
        Mixer mixer;
        mixer.reset(waves, 8);
        for (int s : p.sounds) mixer.start(s);
        std::vector<int16_t> out(2 * 44100);
        mixer.mix(out.data(), out.size() / 2);
        int peak = 0;
        for (int16_t v : out) {
            ASSERT_GT(v, -32767) << p.what;
            ASSERT_LT(v, 32767) << p.what;
            peak = std::max(peak, std::abs(int{v}));
        }
        EXPECT_GT(peak, 16384) << p.what << ": loud, into the bend";
    }
}

// The conversion to the device's format: 44100 Hz samples pass as they
// are, 22050 Hz ones are doubled at the same level, a tone keeps its
// strength, and no sample wraps.
TEST(Mixer, WavesAreConvertedToStereoAtTheDevicesRateAtTheSameLevel) {
    std::string why;
    hb::sdl::Mixer::Samples out;
    hb::assets::PcmWave same;
    same.bitsPerSample = 16;
    same.sampleRate = 44100;
    same.pcm = {0x34, 0x12, 0x00, 0x80, 0xff, 0x7f};  // 0x1234, -32768, 32767
    ASSERT_TRUE(hb::sdl::toDeviceFormat(same, out, why)) << why;
    EXPECT_EQ(out, (hb::sdl::Mixer::Samples{0x1234, 0x1234, -32768, -32768, 32767, 32767}));

    hb::assets::PcmWave level;
    level.bitsPerSample = 8;
    level.sampleRate = 22050;
    level.pcm.assign(1000, 200);  // (200 - 128) * 256 = 18432
    ASSERT_TRUE(hb::sdl::toDeviceFormat(level, out, why)) << why;
    ASSERT_EQ(out.size(), 4000u);
    for (size_t i = 200; i < 3800; ++i) ASSERT_NEAR(out[i], 18432, 2) << i;

    // A full-scale 8-bit square wave: the filter rings, but is held in range.
    hb::assets::PcmWave square = level;
    for (size_t i = 0; i < square.pcm.size(); ++i) square.pcm[i] = (i / 20) % 2 ? 255 : 0;
    ASSERT_TRUE(hb::sdl::toDeviceFormat(square, out, why)) << why;

    // A 2 kHz tone keeps its strength once doubled.
    hb::assets::PcmWave tone;
    tone.bitsPerSample = 16;
    tone.sampleRate = 22050;
    for (int i = 0; i < 22050; ++i) {
        const auto v = static_cast<int16_t>(std::lround(10000 * std::sin(2 * 3.141592653589793 * 2000 * i / 22050.0)));
        tone.pcm.push_back(static_cast<uint8_t>(v & 0xff));
        tone.pcm.push_back(static_cast<uint8_t>((static_cast<uint16_t>(v) >> 8) & 0xff));
    }
    ASSERT_TRUE(hb::sdl::toDeviceFormat(tone, out, why)) << why;
    ASSERT_EQ(out.size(), 4u * 22050u);
    double sum = 0;
    size_t n = 0;
    for (size_t i = 4000; i + 4000 < out.size(); i += 2, ++n) sum += static_cast<double>(out[i]) * out[i];
    EXPECT_NEAR(std::sqrt(sum / static_cast<double>(n)), 10000 / std::sqrt(2.0), 70);
}

// A 22050 Hz wave doubled to the device's rate: tones below 9.6 kHz keep
// their strength, and the mirror images that doubling makes above
// 11.025 kHz are at least 70 dB down, for tones and for white noise (whose
// image would fill the whole upper half).
TEST(Mixer, DoublingA22050HzWaveLeavesNoMirrorImageAbove11kHz) {
    constexpr double kPi = 3.141592653589793;
    auto wave16 = [](const std::vector<double>& v) {
        hb::assets::PcmWave w;
        w.bitsPerSample = 16;
        w.sampleRate = 22050;
        for (double x : v) {
            const auto s = static_cast<int16_t>(std::lround(x));
            w.pcm.push_back(static_cast<uint8_t>(s & 0xff));
            w.pcm.push_back(static_cast<uint8_t>((static_cast<uint16_t>(s) >> 8) & 0xff));
        }
        return w;
    };
    auto doubled = [](const hb::assets::PcmWave& w) {
        hb::sdl::Mixer::Samples out;
        std::string why;
        EXPECT_TRUE(hb::sdl::toDeviceFormat(w, out, why)) << why;
        std::vector<double> left(out.size() / 2);
        for (size_t i = 0; i < left.size(); ++i) left[i] = out[2 * i];
        return left;
    };
    // The strength of frequency f in the middle of x (44100 Hz), Hann-windowed.
    auto level = [&](const std::vector<double>& x, double f) {
        const size_t a = 4000, n = x.size() - 8000;
        double re = 0, im = 0;
        for (size_t i = 0; i < n; ++i) {
            const double wdw = 0.5 - 0.5 * std::cos(2 * kPi * i / n);
            re += x[a + i] * wdw * std::cos(2 * kPi * f * (a + i) / 44100.0);
            im += x[a + i] * wdw * std::sin(2 * kPi * f * (a + i) / 44100.0);
        }
        return std::hypot(re, im) * 4.0 / n;  // the amplitude of a tone
    };
    for (double f : {500.0, 3000.0, 6000.0, 8000.0, 9000.0, 9600.0, 10000.0}) {
        std::vector<double> tone(22050);
        for (size_t i = 0; i < tone.size(); ++i) tone[i] = 16000.0 * std::sin(2 * kPi * f * i / 22050.0);
        const std::vector<double> out = doubled(wave16(tone));
        ASSERT_EQ(out.size(), 2 * tone.size());
        const double kept = 20 * std::log10(level(out, f) / 16000.0);
        const double image = 20 * std::log10(std::max(level(out, 22050.0 - f), 1e-9) / 16000.0);
        if (f <= 9600.0) {
            EXPECT_NEAR(kept, 0.0, 0.2) << f << " Hz keeps its strength";
        }
        EXPECT_LT(image, -70.0) << f << " Hz's image at " << 22050.0 - f << " Hz";
    }

    // White noise: the energy above 11.025 kHz, from the spectrum of
    // 4096-sample Hann-windowed blocks (a plain radix-2 FFT).
    std::vector<double> noise(4 * 22050);
    uint32_t seed = 12345;
    for (double& v : noise) {
        seed = seed * 1664525u + 1013904223u;
        v = (static_cast<double>(seed >> 8) / (1 << 24) - 0.5) * 30000.0;
    }
    const std::vector<double> out = doubled(wave16(noise));
    constexpr size_t kBlock = 4096;
    double below = 0, above = 0;
    for (size_t at = 4096; at + kBlock + 4096 <= out.size(); at += kBlock / 2) {
        std::vector<std::complex<double>> a(kBlock);
        for (size_t i = 0; i < kBlock; ++i) a[i] = out[at + i] * (0.5 - 0.5 * std::cos(2 * kPi * i / kBlock));
        for (size_t i = 1, j = 0; i < kBlock; ++i) {
            size_t bit = kBlock >> 1;
            for (; j & bit; bit >>= 1) j ^= bit;
            j ^= bit;
            if (i < j) std::swap(a[i], a[j]);
        }
        for (size_t len = 2; len <= kBlock; len <<= 1) {
            const std::complex<double> step = std::polar(1.0, -2 * kPi / static_cast<double>(len));
            for (size_t i = 0; i < kBlock; i += len) {
                std::complex<double> w = 1;
                for (size_t j = 0; j < len / 2; ++j, w *= step) {
                    const std::complex<double> u = a[i + j], v = a[i + j + len / 2] * w;
                    a[i + j] = u + v;
                    a[i + j + len / 2] = u - v;
                }
            }
        }
        for (size_t k = 1; k < kBlock / 2; ++k) (k * 44100.0 / kBlock < 11025.0 ? below : above) += std::norm(a[k]);
    }
    EXPECT_LT(10 * std::log10(above / below), -70.0) << "white noise's image above 11.025 kHz";
}

TEST(SdlAudio, EveryStartGetsAChannelAndTheMixerGrowsWhenAllAreBusy) {
    AudioDriver driver("dummy");
    hb::sdl::SdlAudio audio;
    std::string error;
    const std::vector<hb::assets::PcmWave> waves{wave(8, 22050, 10), wave(16, 44100, 10)};
    if (!audio.open(waves, error)) {
        // This SDL has no silent driver: then the no-sound path must hold.
        EXPECT_FALSE(error.empty());
        EXPECT_FALSE(audio.isOpen());
        GTEST_SKIP() << "SDL's dummy audio driver could not open: " << error;
    }
    ASSERT_TRUE(audio.isOpen());
    const int first = audio.channels();
    ASSERT_GT(first, 0);
    EXPECT_EQ(audio.playing(), 0);

    // Two and a half times as many starts as there are channels, of both
    // formats: none may take the place of an earlier one.
    const int starts = first * 5 / 2;
    for (int i = 1; i <= starts; ++i) {
        audio.play(i % 2);
        ASSERT_EQ(audio.playing(), i) << "start " << i;
    }
    // The channels doubled each time they ran out: 8 -> 16 -> 32.
    EXPECT_EQ(audio.channels(), first * 4);
}

TEST(SdlAudio, StartsOfAWaveThatDoesNotExistPlayNothing) {
    AudioDriver driver("dummy");
    hb::sdl::SdlAudio audio;
    std::string error;
    if (!audio.open({wave(8, 22050, 10)}, error)) GTEST_SKIP() << "SDL's dummy audio driver could not open: " << error;
    for (int index : {-1, 1, 7, 1000}) audio.play(index);
    EXPECT_EQ(audio.playing(), 0);
    audio.play(0);
    EXPECT_EQ(audio.playing(), 1);
}

TEST(SdlAudio, ADeviceThatCannotOpenSaysWhyAndPlaysNothing) {
    AudioDriver driver("no-such-sound-driver");
    hb::sdl::SdlAudio audio;
    std::string error;
    EXPECT_FALSE(audio.open({wave(8, 22050, 1)}, error));
    EXPECT_FALSE(error.empty());
    EXPECT_NE(error.find("no-such-sound-driver"), std::string::npos) << error;
    EXPECT_FALSE(audio.isOpen());
    audio.play(0);
    EXPECT_EQ(audio.playing(), 0);
    EXPECT_EQ(audio.channels(), 0);
}

TEST(SdlAudio, WavesOfAnotherFormatAreRefusedByNumber) {
    AudioDriver driver("dummy");
    struct Case {
        const char* what;
        int bits, channels, rate;
    };
    const Case cases[] = {{"12-bit", 12, 1, 22050}, {"stereo", 16, 2, 22050}, {"no rate", 8, 1, 0}};
    {
        hb::sdl::SdlAudio probe;
        std::string error;
        if (!probe.open({wave(8, 22050, 1)}, error)) GTEST_SKIP() << "SDL's dummy audio driver could not open: " << error;
    }
    for (const Case& c : cases) {
        hb::sdl::SdlAudio audio;
        hb::assets::PcmWave bad = wave(8, 22050, 1);
        bad.bitsPerSample = c.bits;
        bad.channels = c.channels;
        bad.sampleRate = c.rate;
        std::string error;
        EXPECT_FALSE(audio.open({wave(8, 22050, 1), bad}, error)) << c.what;
        EXPECT_FALSE(audio.isOpen()) << c.what;
        EXPECT_NE(error.find("sound 1 "), std::string::npos) << c.what << ": " << error;
    }
}

TEST(SdlAudio, OpeningAgainStartsFromScratch) {
    AudioDriver driver("dummy");
    hb::sdl::SdlAudio audio;
    std::string error;
    if (!audio.open({wave(8, 22050, 10)}, error)) GTEST_SKIP() << "SDL's dummy audio driver could not open: " << error;
    for (int i = 0; i < 3; ++i) audio.play(0);
    ASSERT_EQ(audio.playing(), 3);
    ASSERT_TRUE(audio.open({wave(8, 22050, 10), wave(16, 44100, 10)}, error)) << error;
    EXPECT_EQ(audio.playing(), 0);
    audio.play(1);
    EXPECT_EQ(audio.playing(), 1);
    audio.close();
    EXPECT_FALSE(audio.isOpen());
    audio.play(0);
    EXPECT_EQ(audio.playing(), 0);
}

TEST(SdlAudio, TheFailureTextNamesTheReason) {
    EXPECT_EQ(hb::sdl::soundFailureText("no card", false), "Não foi possível iniciar o som: no card. O jogo continua sem som.");
    EXPECT_EQ(hb::sdl::soundFailureText("no card", true), "Não foi possível iniciar o som:\nno card.\nO jogo continua sem som.");
}

}  // namespace
