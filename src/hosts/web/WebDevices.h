// The page's devices: the canvas the frames are shown on, the player's
// keys (the keyboard, the on-screen controls and game pads), and the
// sounds through WebAudio.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "components/Components.h"
#include "components/Input.h"
#include "components/Sound.h"
#include "hosts/web/WebKeys.h"
#include "run/Host.h"

namespace hb::web {

// Shows each finished frame on the page's canvas: the surface's 0x00RRGGBB
// pixels become the canvas's R, G, B, A bytes and go out with putImageData.
// Only the regions the surface changed since the frame the canvas shows
// are turned into bytes and put, read from the surface's block stamps
// (components::SurfaceChanges: no copy of the frame, no comparing of
// pixels), and a frame without a change is not put at all (the title
// screen repeats most of its frames), which spares the browser the upload
// and the repaint. Another surface than the last one is put whole. The
// canvas is one, so every presenter shares what it shows.
class CanvasPresenter : public components::IPresenter {
public:
    void present(const components::TDirectDrawSurface& surface) override;
    // Frames put on the canvas, and frames left out as already shown.
    static uint64_t framesShown();
    static uint64_t framesSkipped();
};

// The game pad's standard buttons and axes (the Gamepad API's "standard"
// mapping) as the page's poll reads them: the pad's controls of the
// players' table (front::PadButton).
struct PadReading {
    uint32_t buttons = 0;               // a bit for each front::PadButton held
    components::TDXInputStates states;  // what those hold (front::padStates)
};

// Every pad plugged in, read now: the D-pad or the left stick (past the
// desktop's dead zone of 5 %) are the directions, A the south button, and
// Start is reported apart too, as it is a press rather than a held state.
// (The page reads no Back: Esc quits.)
PadReading readPads();

// The player's devices. The held keys come from the page's keydown and
// keyup events and from the on-screen controls, each held by its name with
// the action it does (see HeldKeys);
// when the page is hidden or loses the focus it forgets what was held, as a
// key let go elsewhere sends the page no keyup. The pads' states are those
// of their last poll.
class KeyboardInput : public run::LiveInput {
public:
    components::TDXInputStates snapshot() override {
        components::TDXInputStates s = held_.states();
        s.bits |= pad_.bits;
        return s;
    }
    void keyDown(std::string_view name, front::Action action) { held_.down(name, action); }
    void keyUp(std::string_view name) { held_.up(name); }
    void setPad(components::TDXInputStates pad) { pad_ = pad; }
    void releaseAll() {
        held_.clear();
        pad_ = {};
    }

private:
    HeldKeys held_;
    components::TDXInputStates pad_;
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
    // Muted, every start is dropped.
    void setMuted(bool muted) { muted_ = muted; }

private:
    bool muted_ = false;
};

// Float samples in [-1, 1) from a wave's 8-bit unsigned or 16-bit signed
// little-endian mono PCM.
std::vector<float> floatSamples(const assets::PcmWave& wave);

}  // namespace hb::web
