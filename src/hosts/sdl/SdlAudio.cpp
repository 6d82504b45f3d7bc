#include "hosts/sdl/SdlAudio.h"

#include <SDL.h>
#include <SDL_mixer.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace hb::sdl {

namespace {

// Our waves are 22050 and 44100 Hz; the device runs at the higher rate and
// the mixer resamples the others.
constexpr int kDeviceRate = 44100;
constexpr int kDeviceChannels = 2;
constexpr int kChunkSamples = 1024;

}  // namespace

std::string soundFailureText(const std::string& reason, bool brokenIntoLines) {
    const char* gap = brokenIntoLines ? "\n" : " ";
    return std::string("Não foi possível iniciar o som:") + gap + reason + "." + gap + "O jogo continua sem som.";
}

SdlAudio::~SdlAudio() { close(); }

void SdlAudio::close() {
    if (mixerOpen_) Mix_HaltChannel(-1);
    for (Mix_Chunk* c : chunks_) Mix_FreeChunk(c);
    chunks_.clear();
    if (mixerOpen_) Mix_CloseAudio();
    mixerOpen_ = false;
    if (audioStarted_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
    audioStarted_ = false;
}

namespace {

// The sound libraries under SDL write their own diagnostics straight to
// standard error (a machine without a sound card gets eight lines of them);
// they stay off the terminal while the device opens, unless
// HB_SOUND_DIAGNOSTICS=1 asks for them. The game reports a failure itself.
class QuietStandardError {
public:
    QuietStandardError() {
        const char* want = std::getenv("HB_SOUND_DIAGNOSTICS");
        if (want != nullptr && std::strcmp(want, "1") == 0) return;
        std::fflush(stderr);
        saved_ = ::dup(STDERR_FILENO);
        const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (saved_ >= 0 && null >= 0) ::dup2(null, STDERR_FILENO);
        if (null >= 0) ::close(null);
    }
    ~QuietStandardError() {
        if (saved_ < 0) return;
        std::fflush(stderr);
        ::dup2(saved_, STDERR_FILENO);
        ::close(saved_);
    }
    QuietStandardError(const QuietStandardError&) = delete;
    QuietStandardError& operator=(const QuietStandardError&) = delete;

private:
    int saved_ = -1;
};

}  // namespace

bool SdlAudio::open(const std::vector<assets::PcmWave>& waves, std::string& error) {
    close();
    {
        const QuietStandardError quiet;
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
            error = std::string("SDL audio could not start (") + SDL_GetError() + ")";
            return false;
        }
        audioStarted_ = true;
        if (Mix_OpenAudio(kDeviceRate, AUDIO_S16SYS, kDeviceChannels, kChunkSamples) != 0) {
            error = std::string("the sound device could not be opened (") + Mix_GetError() + ")";
        }
    }
    if (!error.empty()) {
        close();
        return false;
    }
    mixerOpen_ = true;
    for (size_t i = 0; i < waves.size(); ++i) {
        const assets::PcmWave& w = waves[i];
        if (w.channels != 1 || (w.bitsPerSample != 8 && w.bitsPerSample != 16) || w.sampleRate <= 0) {
            error = "sound " + std::to_string(i) + " is not 8- or 16-bit mono PCM";
            close();
            return false;
        }
        // The mixer converts a WAV to the device's format and rate as it loads it.
        const std::vector<uint8_t> wav = assets::encodeWav(w.bitsPerSample, w.sampleRate, w.pcm);
        SDL_RWops* rw = SDL_RWFromConstMem(wav.data(), static_cast<int>(wav.size()));
        Mix_Chunk* chunk = rw != nullptr ? Mix_LoadWAV_RW(rw, 1) : nullptr;
        if (chunk == nullptr) {
            error = "sound " + std::to_string(i) + " could not be prepared (" + Mix_GetError() + ")";
            close();
            return false;
        }
        chunks_.push_back(chunk);
    }
    return true;
}

void SdlAudio::setMuted(bool muted) {
    muted_ = muted;
    if (muted && mixerOpen_) Mix_HaltChannel(-1);
}

void SdlAudio::play(int index) {
    if (muted_ || !mixerOpen_ || index < 0 || static_cast<size_t>(index) >= chunks_.size()) return;
    Mix_Chunk* chunk = chunks_[static_cast<size_t>(index)];
    if (Mix_PlayChannel(-1, chunk, 0) != -1) return;
    // Every channel is busy: add as many again (the playing ones go on
    // untouched) and start the sound on one of the new ones.
    const int n = Mix_AllocateChannels(-1);
    Mix_AllocateChannels(n > 0 ? n * 2 : 8);
    Mix_PlayChannel(-1, chunk, 0);
}

int SdlAudio::channels() const { return mixerOpen_ ? Mix_AllocateChannels(-1) : 0; }

int SdlAudio::playing() const { return mixerOpen_ ? Mix_Playing(-1) : 0; }

}  // namespace hb::sdl
