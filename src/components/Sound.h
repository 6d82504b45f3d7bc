// The sound device and the wave list. Starting a sound never waits and
// never cuts an earlier start of the same sound short: each start gets a
// voice of its own.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "assets/AssetFiles.h"
#include "components/Collection.h"
#include "components/DrawLog.h"

namespace hb::components {

// What a backend offers to play sounds.
class IAudioDevice {
public:
    virtual ~IAudioDevice() = default;
    // Opens the device and prepares the waves; false with a reason on failure.
    virtual bool open(const std::vector<assets::PcmWave>& waves, std::string& error) = 0;
    // Starts a new voice of wave `index` from its beginning.
    virtual void play(int index) = 0;
};

class TDXSound {
public:
    // (Re)creates the sound device from scratch; throws std::runtime_error
    // with the device's reason when it cannot be set up.
    void Initialize();
    bool initialized() const { return initialized_; }
    void setDevice(IAudioDevice* device) { device_ = device; }
    void setWaves(const std::vector<assets::PcmWave>* waves) { waves_ = waves; }
    IAudioDevice* device() const { return initialized_ ? device_ : nullptr; }

private:
    IAudioDevice* device_ = nullptr;
    const std::vector<assets::PcmWave>* waves_ = nullptr;
    bool initialized_ = false;
};

class TDXWaveList;

class TWaveCollectionItem {
public:
    TWaveCollectionItem(TDXWaveList& owner, int index) : owner_(&owner), index_(index) {}
    // Starts the sound; `wait` false returns at once (the game never waits).
    // On a device that is not initialised it plays nothing.
    void Play(bool wait);

private:
    TDXWaveList* owner_;
    int index_;
};

class TDXWaveList {
public:
    explicit TDXWaveList(TDXSound& sound) : sound_(sound) {}
    TDXWaveList(const TDXWaveList&) = delete;
    TDXWaveList& operator=(const TDXWaveList&) = delete;

    TCollection<TWaveCollectionItem> Items{"wave"};

    void setCount(int n);
    TDXSound& sound() { return sound_; }
    void setLog(TickLog* log) { log_ = log; }
    TickLog* log() const { return log_; }
    // On: a sound started plays nothing and is not logged (a run that
    // only plays the rules).
    void setQuiet(bool on) { quiet_ = on; }
    bool quiet() const { return quiet_; }

private:
    TDXSound& sound_;
    TickLog* log_ = nullptr;
    bool quiet_ = false;
};

}  // namespace hb::components
