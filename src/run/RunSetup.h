// How a run goes, besides the session's options and the host: its pacing,
// what plays it when no player does, and what it keeps.
#pragma once

#include <functional>
#include <memory>

namespace hb::run {

// The input of a run that no player plays (a replay, --intervals, the
// soak's random player); declared with the runner, in the run floor.
class Script;
// Deletes a script where its type is known (run/Runner.cpp), so that a
// setup can hold one here, where it is not; a unique_ptr of any script
// converts to it.
struct ScriptDeleter {
    ScriptDeleter() = default;
    template <class T>
    ScriptDeleter(std::default_delete<T>) {}  // NOLINT: converts as default_delete does
    void operator()(Script* script) const;
};
using ScriptPtr = std::unique_ptr<Script, ScriptDeleter>;

// How the intervals follow the host's clock. An interval is due one timer
// interval after the one before it. A call of advance runs every interval
// that is due, but at most 1 + maxLate of them; a call that reaches that
// limit gives up the backlog, and the next interval is then due one timer
// interval after that call.
//
// maxLate 0 is the desktop's rule: a late tick is never made up, and every
// tick comes at least one interval after the one before it. A host called
// at its display's frame rate (the browser) lets a few late intervals catch
// up, so that the game keeps its 66.7 ticks a second on any display, with
// two ticks in one frame when two are due.
struct Pacing {
    int maxLate = 0;
    // The game's speed in percent: the timer's interval becomes
    // DXTimer1.Interval x 100 / speed (50: half the game's pace).
    int speedPercent = 100;
};

struct RunSetup {
    Pacing pacing;
    // The input in place of the session's replay or --intervals (the run
    // floor's own: the soak, the tests).
    ScriptPtr script;
    // In place of the current folder, where the game looks for its marker file.
    std::function<bool(const char*)> fileSearch;
    // With the autopilot in a window, the attract mode: the first key or
    // device input (but Esc, which quits) ends the demo. The run goes back
    // to the title with a fresh session (a new form and seed, the
    // recording begun anew), so that the player's own games and their
    // replays hold nothing the autopilot played.
    bool attractMode = false;
    // Sets the pixels of every frame. A run whose frames nobody looks at
    // (headless without --screenshot) turns it off: the game runs and draws
    // exactly as always, and its trace is the same, but no pixel is set.
    bool paint = true;
    // Records the session in memory even without --record (for the records
    // table: each record keeps its session's replay).
    bool keepReplay = false;
    // Keeps every tick's drawing and sounds even without a trace.
    bool logTicks = false;
    // Plays the rules alone (a verification): the form's drawing, text and
    // sound calls do nothing and nothing is logged, whatever listens; the
    // state of every tick is the same as in a run that draws.
    bool quiet = false;
};

}  // namespace hb::run
