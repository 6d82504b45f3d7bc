#include "hosts/headless/HeadlessRun.h"

#include <cstdio>

#include "autopilot/Autopilot.h"

namespace hb {

namespace {

class ReplayInput : public components::IInputDevice {
public:
    components::TDXInputStates held;
    bool isActive = true;
    components::TDXInputStates poll() override { return held; }
    bool active() const override { return isActive; }
};

}  // namespace

int runHeadless(Session& session) {
    components::TApplication application;
    ReplayInput input;
    SilentAudio audio;
    FrameKeeper frames;
    TForm1 form(session.platform(&application, &frames, &input, &audio,
                                 [](const char* text) { std::fprintf(stderr, "highway-borvale: %s\n", text); }));
    form.FormCreate();

    uint64_t interval = 0;
    uint64_t tick = 0;
    Autopilot autopilot;
    const bool selfPlaying = session.options().autopilot;
    auto runIntervals = [&](uint64_t count, components::TDXInputStates held) {
        for (uint64_t k = 0; k < count && !application.Terminated(); ++k) {
            ++interval;
            if (!form.DXTimer1.Enabled || !input.isActive) continue;
            // The autopilot decides from the state before the tick, as a
            // player would, and holds its states for the whole tick.
            input.held = selfPlaying ? autopilot.decide(form.g) : held;
            ++tick;
            session.beforeTick();
            form.DXTimer1Timer();
            session.afterTick(tick, interval, form.g);
        }
    };

    if (const replay::Replay* r = session.replay()) {
        for (const replay::Step& step : r->steps) {
            if (application.Terminated()) break;
            switch (step.kind) {
                case replay::Step::Kind::Intervals: runIntervals(step.count, step.held); break;
                case replay::Step::Kind::Key: {
                    uint16_t key = step.key;
                    form.FormKeyDown(key);
                    break;
                }
                case replay::Step::Kind::FocusOff: input.isActive = false; break;
                case replay::Step::Kind::FocusOn: input.isActive = true; break;
            }
        }
    } else if (session.options().intervals) {
        runIntervals(*session.options().intervals, {});
    }

    std::string error;
    if (!session.finish(frames.frame(), error)) {
        std::fprintf(stderr, "highway-borvale: %s\n", error.c_str());
        return 1;
    }
    return 0;
}

}  // namespace hb
