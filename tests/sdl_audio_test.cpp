// The windowed game's sound device: the waves become chunks, every start of
// a sound gets a channel of its own (channels are added when all are busy,
// and the sounds already playing go on), and a device that cannot open says
// why.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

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

// The mixer on its own: voices add up, the sum is held within 16 bits, a
// voice ends exactly at the end of its wave (however the device cuts its
// buffers) and its place is taken by the next start.
TEST(Mixer, AddsTheVoicesHoldsTheSumAndFreesAVoiceAtTheEndOfItsWave) {
    hb::sdl::Mixer mixer;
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
    const std::vector<int16_t> both{30100, 30200, 30100, -29800, 30100, 201, 100, 200, 100, 200, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(out, both);
    EXPECT_EQ(mixer.playing(), 0);

    // Loud voices together are held at the ends of the range, not wrapped.
    mixer.start(0);
    mixer.start(0);
    mixer.start(2);
    EXPECT_EQ(mixer.voices(), 4) << "the third start doubles the voices";
    mixer.start(2);
    mixer.mix(out.data(), 3);
    EXPECT_EQ(std::vector<int16_t>(out.begin(), out.begin() + 6),
              (std::vector<int16_t>{0, 0, 0, -32768, 32767, 2}));

    // Starts of a wave that does not exist play nothing; stopAll frees every voice.
    mixer.start(3);
    mixer.start(-1);
    EXPECT_EQ(mixer.playing(), 0);
    mixer.start(1);
    mixer.stopAll();
    EXPECT_EQ(mixer.playing(), 0);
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
