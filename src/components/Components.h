// The drawing component (surface and presentation), the frame timer and
// the application object, as the form uses them.
#pragma once

#include <cstdint>

#include "components/Surface.h"

namespace hb::components {

// What a backend offers to show a finished frame.
class IPresenter {
public:
    virtual ~IPresenter() = default;
    virtual void present(const TDirectDrawSurface& surface) = 0;
};

class TDXDraw {
public:
    TDirectDrawSurface Surface;
    // Shows the back surface (the backend waits for the vertical blank where
    // it can); the frame on it is finished.
    void Flip() {
        Surface.endFrame();
        if (presenter_ != nullptr) presenter_->present(Surface);
    }
    void setPresenter(IPresenter* p) { presenter_ = p; }

private:
    IPresenter* presenter_ = nullptr;
};

struct TDXTimer {
    int Interval = 15;       // milliseconds between ticks
    bool Enabled = true;
    bool ActiveOnly = true;  // ticks only while the application is active
};

class TApplication {
public:
    void Terminate() { terminated_ = true; }
    bool Terminated() const { return terminated_; }

private:
    bool terminated_ = false;
};

}  // namespace hb::components
