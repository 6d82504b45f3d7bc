// The one run assembly: for every host (the window, the page, the headless
// run, and next the server) it builds the run of a session with the
// players' layer over it, in one place, and hands the host only what a host
// may have: the Control (the player's actions, the focus, a closed window,
// the time the next tick is due) and the read-only View. The runner and the
// form stay private to the run floor.
//
//     front::Assembly game(session, host, front::HostKind::Window);
//     game.start(focused);
//     game.play(error);       // the page: game.step() once a frame
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "front/Players.h"
#include "run/Control.h"
#include "run/Host.h"
#include "run/Run.h"
#include "run/Session.h"
#include "run/View.h"

namespace hb::front {

enum class HostKind {
    Window,    // the desktop's window: the settings, the records, the attract mode, the end of a watched replay held
    Headless,  // no window: records only with --records, pixels only for --screenshot
    Page,      // the browser page: the stores it gives, a few late ticks made up, every tick's trace kept
};

// What a host adds to its run, besides the kind.
struct AssemblySetup {
    // The page's stores (the browser's storage); the desktop's kinds use
    // their own (DesktopStores).
    std::optional<PlayerStores> stores;
    // Where the game looks for its marker file, in place of the current
    // folder (the page: what the server said).
    std::function<bool(const char*)> fileSearch;
};

class Assembly {
public:
    Assembly(Session& session, run::Host& host, HostKind kind, AssemblySetup setup = {});
    Assembly(const Assembly&) = delete;
    Assembly& operator=(const Assembly&) = delete;

    // Before start: another listener of the run (the page's own).
    void listen(run::Listener* listener) { run_.listen(listener); }
    // Creates the form. `focused`: whether the application is the active one.
    void start(bool focused = true) { run_.start(focused); }
    // To the end (the loop, the files, a watched replay's end held); false
    // with a message.
    bool play(std::string& error) { return run_.play(error); }
    // One turn, for a host whose own loop calls; finish at the end.
    void step() { run_.step(); }
    bool finish(std::string& error) { return run_.finish(error); }

    run::Control& control() { return run_.control(); }
    const run::View& view() const { return run_.view(); }
    // The players' layer: the host's own wiring (the mute's device, a
    // notice, the records changed from outside).
    Players& players() { return players_; }

private:
    // The run floor's own tests look inside (tests/TestSupport.h).
    friend struct AssemblyProbe;
    static run::RunSetup runSetup(const Options& options, HostKind kind, PlayerStores stores, const AssemblySetup& setup);

    std::unique_ptr<DesktopStores> desktop_;
    PlayerStores stores_;
    run::Run run_;
    Players players_;
};

}  // namespace hb::front
