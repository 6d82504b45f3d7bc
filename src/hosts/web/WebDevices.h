// The page's devices: the canvas the frames are shown on, the keyboard
// (held keys and the page's focus), and the sounds through WebAudio.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "components/Components.h"
#include "components/Input.h"
#include "components/Sound.h"
#include "hosts/web/WebKeys.h"

namespace hb::web {

// Shows each finished frame on the page's canvas: the surface's 0x00RRGGBB
// pixels become the canvas's R, G, B, A bytes and go out with putImageData.
class CanvasPresenter : public components::IPresenter {
public:
    void present(const components::TDirectDrawSurface& surface) override;

private:
    std::vector<uint32_t> rgba_;
};

// The keyboard as the game's input device. The held keys come from the
// page's keydown and keyup events; while the page is hidden or has lost the
// focus it is not active and shows nothing (and forgets what was held, as
// a key let go elsewhere sends the page no keyup).
class KeyboardInput : public components::IInputDevice {
public:
    components::TDXInputStates poll() override { return active_ ? held_.states() : components::TDXInputStates{}; }
    bool active() const override { return active_; }

    void keyDown(uint16_t vk) { held_.down(vk); }
    void keyUp(uint16_t vk) { held_.up(vk); }
    void setActive(bool on) {
        if (!on) held_.clear();
        active_ = on;
    }

private:
    HeldKeys held_;
    bool active_ = true;
};

// Sounds through WebAudio: every wave becomes an AudioBuffer when the
// device opens, and every start a new AudioBufferSourceNode, so that starts
// overlap. Browsers keep the audio suspended until the page gets a key
// press or a click; the page resumes it then, and starts made before that
// are not heard.
class WebAudioDevice : public components::IAudioDevice {
public:
    bool open(const std::vector<assets::PcmWave>& waves, std::string& error) override;
    void play(int index) override;
};

// Float samples in [-1, 1) from a wave's 8-bit unsigned or 16-bit signed
// little-endian mono PCM.
std::vector<float> floatSamples(const assets::PcmWave& wave);

}  // namespace hb::web
