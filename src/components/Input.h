// Input states: the four directions and the buttons, read from the
// keyboard and the joystick only when Update is called, and all off while
// the window is not the active one.
#pragma once

#include <cstdint>

namespace hb::components {

enum TDXInputState : uint8_t { isUp, isDown, isLeft, isRight, isButton1, isButton2, isButton9 };

struct TDXInputStates {
    uint32_t bits = 0;
    bool contains(TDXInputState s) const { return (bits >> s) & 1u; }
    void add(TDXInputState s) { bits |= 1u << s; }
    void remove(TDXInputState s) { bits &= ~(1u << s); }
    bool operator==(const TDXInputStates&) const = default;
};

// What a backend offers: the states its devices show right now, and
// whether the application is the active one.
class IInputDevice {
public:
    virtual ~IInputDevice() = default;
    virtual TDXInputStates poll() = 0;
    virtual bool active() const = 0;
};

class TDXInput {
public:
    TDXInputStates States;
    void Update() { States = (device_ != nullptr && device_->active()) ? device_->poll() : TDXInputStates{}; }
    void setDevice(IInputDevice* device) { device_ = device; }

private:
    IInputDevice* device_ = nullptr;
};

}  // namespace hb::components
