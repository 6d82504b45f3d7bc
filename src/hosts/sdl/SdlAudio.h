// The sound device: our own small mixer on SDL's audio device. Every wave
// is converted once to the device's format (16-bit stereo at 44100 Hz),
// and every start of a sound gets a voice of its own, adding voices when all
// are busy, so that no sound cuts another short. The voices' sum goes to the
// device through a fixed gain and a soft limiter, so that sounds that meet
// never reach full scale.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "components/Sound.h"

namespace hb::sdl {

// The voices and their sum, apart from any device (the device's thread
// calls mix() with the device locked).
class Mixer {
public:
    // One wave in the device's format: interleaved left and right samples.
    using Samples = std::vector<int16_t>;

    // Takes the waves to play; every voice stops. Starts with `voices` voices.
    void reset(std::vector<Samples> waves, int voices);
    // Starts wave `index` from its beginning on a free voice, doubling the
    // voices when all are busy; an index with no wave plays nothing.
    void start(int index);
    // Every voice stops.
    void stopAll();
    // Writes the sum of the voices playing, through outputSample(), into
    // `frames` stereo frames of `out`, and moves them on; a voice that
    // reaches the end of its wave is free again.
    void mix(int16_t* out, size_t frames);

    // The sum of the voices' samples as the device gets it. The sum is
    // first scaled by kGain, which leaves headroom for sounds that meet;
    // up to the knee (-6 dBFS) that is all, and above it the level bends
    // smoothly (a tanh curve, as steep as the straight part where they meet)
    // toward kCeiling, below full scale, which no sum reaches. The curve
    // rises all the way, so a louder sum is never written quieter.
    static int16_t outputSample(int64_t sum);
    static constexpr double kGain = 0.8;     // -1.9 dB
    static constexpr double kKnee = 0.5;     // of full scale: -6 dBFS
    static constexpr double kCeiling = 0.97; // of full scale: -0.26 dBFS

    int voices() const { return static_cast<int>(voices_.size()); }
    int playing() const;

private:
    struct Voice {
        int wave = -1;  // -1: free
        size_t at = 0;  // the next sample
    };
    std::vector<Samples> waves_;
    std::vector<Voice> voices_;
};

// Wave `w` in the device's format: 16-bit stereo at 44100 Hz. Our two
// rates are converted here, 44100 Hz as it is and 22050 Hz doubled through
// a long windowed-sinc low-pass (see kResampleTaps in SdlAudio.cpp), which
// keeps what lies below 9.6 kHz and takes the mirror image that doubling
// makes above 11.025 kHz down by some 80 dB; another rate goes through
// SDL's converter. False with the reason when it cannot be converted.
bool toDeviceFormat(const assets::PcmWave& w, Mixer::Samples& out, std::string& why);

class SdlAudio : public components::IAudioDevice {
public:
    SdlAudio() = default;
    SdlAudio(const SdlAudio&) = delete;
    SdlAudio& operator=(const SdlAudio&) = delete;
    // Closes the device.
    ~SdlAudio() override;

    // Starts SDL's audio on its own (a missing sound card leaves the video
    // alone), opens the device and converts the waves.
    bool open(const std::vector<assets::PcmWave>& waves, std::string& error) override;
    void play(int index) override;
    // Stops every sound and closes the device.
    void close();

    bool isOpen() const { return device_ != 0; }
    // The voices, and how many of them are playing now.
    int channels() const;
    int playing() const;

    // Muted, the voices playing stop and new starts are not heard (the
    // game's sounds still start, as far as the game knows).
    void setMuted(bool muted);
    bool muted() const { return muted_; }

private:
    static void fill(void* self, uint8_t* stream, int bytes);
    // A count of the mixer's, read with the device locked; 0 while closed.
    int countLocked(int (Mixer::*count)() const) const;

    Mixer mixer_;
    uint32_t device_ = 0;  // SDL's device id; 0 while closed
    bool audioStarted_ = false;
    bool muted_ = false;
};

// The text of the error box when the sound device cannot be set up, on one
// line or broken into short lines.
std::string soundFailureText(const std::string& reason, bool brokenIntoLines);

}  // namespace hb::sdl
