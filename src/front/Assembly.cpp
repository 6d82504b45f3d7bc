#include "front/Assembly.h"

namespace hb::front {

namespace {

// A browser's frame rate is the display's: a few late intervals may catch
// up in one frame, so that the game keeps its own pace at 60, 75 or 144 Hz.
constexpr int kPageMaxLateIntervals = 4;

std::unique_ptr<DesktopStores> desktopStores(const Options& options, HostKind kind, const AssemblySetup& setup) {
    if (setup.stores) return nullptr;
    return std::make_unique<DesktopStores>(options, kind == HostKind::Window);
}

}  // namespace

run::RunSetup Assembly::runSetup(const Options& options, HostKind kind, PlayerStores stores, const AssemblySetup& setup) {
    run::RunSetup s;
    s.fileSearch = setup.fileSearch;
    // A record keeps its game's replay: the session is recorded in memory.
    s.keepReplay = keepsRecords(options, stores);
    switch (kind) {
        case HostKind::Window:
            s.pacing.speedPercent = options.speed;
            s.attractMode = options.autopilot && !options.classic;
            break;
        case HostKind::Headless:
            // The pixels are set only for a screenshot: nothing else looks at them.
            s.paint = !options.screenshotPath.empty();
            break;
        case HostKind::Page:
            s.pacing.maxLate = kPageMaxLateIntervals;
            // Every tick is kept, so that the page can give the current
            // tick's trace line at any time.
            s.logTicks = true;
            break;
    }
    return s;
}

Assembly::Assembly(Session& session, run::Host& host, HostKind kind, AssemblySetup setup)
    : desktop_(desktopStores(session.options(), kind, setup)),
      stores_(setup.stores ? *setup.stores : desktop_->stores()),
      run_(session, host, runSetup(session.options(), kind, stores_, setup)),
      players_(session.options(), session.font(), stores_, run_, kind == HostKind::Window) {
    run_.setLayer(&players_);
}

}  // namespace hb::front
