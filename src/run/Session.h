// What every run of the program shares, windowed or headless: the pictures,
// sounds and font, the seed, and the session's files: the replay read, and
// the trace, screenshot and recording written, all opened before anything
// runs so that a bad path ends the program at once with a clear message.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "assets/AssetStore.h"
#include "components/Font.h"
#include "components/Sound.h"
#include "run/CommandLine.h"
#include "run/OutputFile.h"
#include "run/Replay.h"
#include "run/Trace.h"

namespace hb {

// A sound device that opens and plays nothing: for headless runs (the trace
// lists every sound started) and for --no-sound.
class SilentAudio : public components::IAudioDevice {
public:
    bool open(const std::vector<assets::PcmWave>&, std::string&) override { return true; }
    void play(int) override {}
};

// The game a record's replay was kept for: the game that ends with the
// record's score and phase.
struct RecordedGame {
    uint32_t score = 0;
    uint8_t phase = 0;
};

// What a session can be given as data instead of the files its options
// name: a replay already read (in place of --replay FILE), and a trace kept
// in memory (in place of --trace FILE). And, for a record's replay
// (--verify, --watch), its game: the run then ends when that game ends
// (the first game to end with its score and phase), or as soon as nothing
// more can happen in it (see Runner::settled), so that a replay that goes
// on after its game (a tail of idle intervals edited in) is never played
// to its end.
struct SessionData {
    std::optional<replay::Replay> replay;
    bool traceInMemory = false;
    std::optional<RecordedGame> recordedGame = std::nullopt;
    // The pictures and sounds loaded already, in place of loading the
    // session's own: shared read-only by many sessions of one process (the
    // verifiers), and outliving them.
    const AssetSet* sharedAssets = nullptr;
};

class Session {
public:
    // Loads everything and opens the output files; false with a message.
    bool prepare(const Options& options, std::string& error) { return prepare(options, SessionData{}, error); }
    bool prepare(const Options& options, SessionData data, std::string& error);

    const Options& options() const { return options_; }
    uint32_t seed() const { return seed_; }
    // A fresh session in the same run (a demo ended): a seed of its own
    // from the clock, unless --seed gave the run's.
    void freshSeed();
    // Another replay, and its record's game, over the pictures, sounds and
    // font loaded already: for a caller that plays one replay after another
    // (the verifier). The seed is the replay's, as prepare sets it.
    void playNext(SessionData data);
    const replay::Replay* replay() const { return hasReplay_ ? &replay_ : nullptr; }
    const std::optional<RecordedGame>& recordedGame() const { return recordedGame_; }
    replay::Recorder& recorder() { return recorder_; }

    const AssetSet& assets() const { return sharedAssets_ != nullptr ? *sharedAssets_ : assets_; }
    const components::FontFace* font() const { return font_.get(); }
    trace::Writer& trace() { return trace_; }
    // Writes the screenshot and closes the files; false with a message.
    bool finish(const std::vector<uint32_t>& lastFrame, std::string& error);

private:
    Options options_;
    AssetSet assets_;
    const AssetSet* sharedAssets_ = nullptr;
    std::unique_ptr<components::FontFace> font_;
    trace::Writer trace_;
    run::OutputFile screenshot_;
    replay::Recorder recorder_;
    replay::Replay replay_;
    bool hasReplay_ = false;
    std::optional<RecordedGame> recordedGame_;
    uint32_t seed_ = 0;
};

// 0x00RRGGBB pixels as the bytes of a 24-bit PNG.
std::vector<uint8_t> screenshotPng(const std::vector<uint32_t>& pixels, int width, int height);

}  // namespace hb
