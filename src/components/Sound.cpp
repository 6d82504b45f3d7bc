/*
 * Opens the sound device with its waves and passes each started sound to it by index, once
 * Initialize has succeeded.
 */
#include "components/Sound.h"

namespace hb::components {

void TDXSound::Initialize() {
    // Undo any earlier set-up, then open the device from scratch.
    initialized_ = false;
    if (device_ == nullptr) throw std::runtime_error("no sound device is available");
    static const std::vector<assets::PcmWave> kNoWaves;
    std::string error;
    if (!device_->open(waves_ != nullptr ? *waves_ : kNoWaves, error)) throw std::runtime_error(error);
    initialized_ = true;
}

// The log entry comes before the device check, so a sound is logged even when no device is open.
void TWaveCollectionItem::Play(bool /*wait*/) {
    if (owner_->quiet()) return;
    if (owner_->log() != nullptr) owner_->log()->sound(index_);
    if (IAudioDevice* device = owner_->sound().device()) device->play(index_);
}

// Rebuilds the list with indices 0 to n - 1; zero or less leaves it empty.
void TDXWaveList::setCount(int n) {
    Items.items().clear();
    for (int i = 0; i < n; ++i) Items.items().emplace_back(*this, i);
}

}  // namespace hb::components
