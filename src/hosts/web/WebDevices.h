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
#include "run/Runner.h"

namespace hb::web {

// Shows each finished frame on the page's canvas: the surface's 0x00RRGGBB
// pixels become the canvas's R, G, B, A bytes and go out with putImageData.
class CanvasPresenter : public components::IPresenter {
public:
    void present(const components::TDirectDrawSurface& surface) override;

private:
    std::vector<uint32_t> rgba_;
};

// The keyboard as the player's device. The held keys come from the page's
// keydown and keyup events; when the page is hidden or loses the focus it
// forgets what was held, as a key let go elsewhere sends the page no keyup.
class KeyboardInput : public run::LiveInput {
public:
    components::TDXInputStates snapshot() override { return held_.states(); }
    void keyDown(uint16_t vk) { held_.down(vk); }
    void keyUp(uint16_t vk) { held_.up(vk); }
    void releaseAll() { held_.clear(); }

private:
    HeldKeys held_;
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
