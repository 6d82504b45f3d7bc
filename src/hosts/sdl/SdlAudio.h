// The sound device on SDL_mixer: every wave becomes a chunk at the device's
// rate, and every start of a sound gets a channel of its own, adding
// channels when all are busy, so that no sound cuts another short.
#pragma once

#include <string>
#include <vector>

#include "components/Sound.h"

struct Mix_Chunk;

namespace hb::sdl {

class SdlAudio : public components::IAudioDevice {
public:
    SdlAudio() = default;
    SdlAudio(const SdlAudio&) = delete;
    SdlAudio& operator=(const SdlAudio&) = delete;
    // Closes the device.
    ~SdlAudio() override;

    // Starts SDL's audio on its own (a missing sound card leaves the video
    // alone), opens the mixer and converts the waves.
    bool open(const std::vector<assets::PcmWave>& waves, std::string& error) override;
    void play(int index) override;
    // Stops every sound, frees the chunks and closes the device.
    void close();

    bool isOpen() const { return mixerOpen_; }
    // The mixer's channels, and how many of them are playing now.
    int channels() const;
    int playing() const;

    // Muted, the voices playing stop and new starts are not heard (the
    // game's sounds still start, as far as the game knows).
    void setMuted(bool muted);
    bool muted() const { return muted_; }

private:
    std::vector<Mix_Chunk*> chunks_;
    bool audioStarted_ = false;
    bool mixerOpen_ = false;
    bool muted_ = false;
};

// The text of the error box when the sound device cannot be set up, on one
// line or broken into short lines.
std::string soundFailureText(const std::string& reason, bool brokenIntoLines);

}  // namespace hb::sdl
