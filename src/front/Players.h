// The players' layer around a windowed run: the records table (a game that
// ends enters it with its replay, and the title shows it every so often),
// the overlays drawn over the finished frame (the cards and signs that say
// what the run is doing), the mute key, the controls card (which holds the
// run while it is up), and the keys of a replay being watched. It lives
// beside the runner and never changes the game: traces, replays and
// --screenshot are the same with it and without it (--classic turns all of
// it off).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "front/Controls.h"
#include "front/Overlay.h"
#include "front/Records.h"
#include "front/Settings.h"
#include "front/Storage.h"
#include "run/Layer.h"
#include "run/Listener.h"
#include "run/Run.h"
#include "run/Session.h"
#include "run/View.h"

namespace hb::front {

// The records folder a run keeps its records in: --records DIR; windowed
// games the default folder unless --no-records or --classic; headless runs
// none unless --records.
std::string recordsDirFor(const Options& options, bool windowed);

// No output of the run (--trace, --screenshot, --record) may be one of the
// players' files it reads or writes: the records table, the replays it
// names and its lock (in the folder the run keeps its records in, or the
// one --watch reads), and the settings and the controls file of a window.
// The same file through a link or under another spelling counts; a device
// keeps nothing and is let through. False with a message naming both.
bool checkOutputs(const Options& options, std::string& error);

// --scores: prints the table, best first; the exit status.
int printScores(const Options& options);
// --verify: replays every record headless, to the end of its game, and
// checks its score and phase; one line a record; 0 only when all hold.
int verifyRecords(const Options& options);
// --share N --page URL: prints the link that shares record N; the exit
// status.
int printShareLink(const Options& options);
// The replay of record `place` (from 1) as it may leave the machine (in a
// link, or sent to the online table): the record's file, a file of the
// records folder (a link out of it is refused), that parses as a replay.
// False after telling why on standard error, each message starting with
// "OPTION PLACE: ".
bool sentReplay(const Options& options, size_t place, const std::string& option, std::string& text);
// --watch N: the replay of record N, read as a record's replay is (a
// named pipe in its place is refused, never waited on) into `data`, to be
// played to the end of the record's game, and its path; false with a
// message.
bool watchedReplay(const Options& options, std::string& path, SessionData& data, std::string& error);
// --watch's first pass: the run to be watched (a record's, a file's or a
// link's: `data`'s replay, or else the file --watch names) is verified
// before it plays, within --budget. False with a message when it is too
// long to verify; a replay that cannot be read is left to the session to
// tell.
bool checkWatched(const Options& options, const SessionData& data, std::string& error);

// Where the players' layer keeps the records table (with its replays) and
// the settings; null keeps none. The stores outlive the layer.
struct PlayerStores {
    Storage* records = nullptr;
    Storage* settings = nullptr;
};

// The desktop's stores, owned: the records in recordsDirFor(options,
// windowed), the settings (a window's only) in the config folder's
// settings.conf; none with --classic.
struct DesktopStores {
    DesktopStores(const Options& options, bool windowed);
    std::unique_ptr<Storage> records;
    std::unique_ptr<Storage> settings;
    PlayerStores stores() const { return {records.get(), settings.get()}; }
};

// Whether a run with these options and stores keeps records (and so must
// keep its session's replay in memory): not with --classic, not while
// watching a replay, not without a records store.
bool keepsRecords(const Options& options, PlayerStores stores);

// The players' layer of one run: built by the run assembly
// (front/Assembly.h) with the run it serves, which it hears, draws over and
// steers (a watched replay, the controls card).
class Players : public run::Layer {
public:
    // The stores given (a watched replay keeps no records, and --classic
    // keeps nothing). `holdsEnd`: a watched replay's last frame stays up,
    // with its card, until a key (the window's).
    Players(const Options& options, const components::FontFace* font, PlayerStores stores, run::Run& run, bool holdsEnd);

    bool classic() const { return classic_; }
    // The keys the controls file gave, for the controls card.
    void setControls(const Controls& controls);
    // What the card at a watched replay's end tells the player to do; ""
    // for none (a host that offers its own way on).
    void setReplayEndHint(std::string hint) { overlay_.setReplayEndHint(std::move(hint)); }
    // Mutes and unmutes the sound device.
    void onMute(std::function<void(bool)> mute) { mute_ = std::move(mute); }
    bool muted() const { return settings_.muted; }
    // Told when a game that ended has entered the records table.
    void onRecordKept(std::function<void()> kept) { kept_ = std::move(kept); }
    // The records table changed from outside the run (records handed over
    // from elsewhere): the best score is read again.
    void recordsChanged();

    // An action before the game hears it; true when the players' layer took
    // it: Mute and Help (the controls card, up or down: while it is up the
    // run is held), and while watching a replay Right (faster), Left
    // (slower) and Pause (held).
    bool press(Action action, uint64_t nowMicros) override;
    // A watched replay played to its end: the host keeps its last frame up,
    // with the card that says so (frameToShow draws it), until a key.
    bool endOfReplay() const;
    bool holdsEnd() const override { return holdsEnd_ && endOfReplay(); }
    // A line over the game for a few seconds.
    void notice(const std::string& text, uint64_t nowMicros);
    // The frame to show now, with the overlays drawn over the game's
    // frame; null when neither the game's frame nor the overlays changed
    // since the last frame shown, and before the game's first frame.
    const components::TDirectDrawSurface* frameToShow(const run::View& view, uint64_t nowMicros) override;
    // The frame to show for the game's frame, and whether what the overlays
    // show has changed since the last call (so that a frame that did not
    // change must be shown again).
    const components::TDirectDrawSurface& frame(const components::TDirectDrawSurface& game, uint64_t nowMicros);
    bool changed(uint64_t nowMicros);
    // What the overlays show at `nowMicros` (the host's clock): the cards
    // and signs frame() draws then.
    OverlayState shows(uint64_t nowMicros);

    // A game ended: it enters the records table, when a player played it
    // (not the autopilot) and it scored.
    void happened(const run::Happening& h) override;
    // A game of this run could not be entered in the records table (the
    // store failed): a headless run's status says so.
    bool recordNotKept() const { return recordNotKept_; }

private:
    // Follows the run to `nowMicros`: when the title came, when a record's
    // card goes.
    void follow(uint64_t nowMicros);
    OverlayState stateAt(uint64_t nowMicros) const;

    bool classic_ = false;
    bool watching_ = false;
    bool assisted_ = false;
    bool holdsEnd_ = false;
    int speedPercent_ = 100;
    Storage* records_ = nullptr;
    Storage* settingsStore_ = nullptr;
    Settings settings_;
    Overlay overlay_;
    run::Run& run_;
    std::function<void(bool)> mute_;
    std::function<void()> kept_;
    bool controls_ = false;
    uint64_t muteSignUntil_ = 0;
    bool hasBest_ = false;       // the table has a record, best_ the best
    uint32_t best_ = 0;
    uint32_t tableVersion_ = 0;  // counts the tables handed to the overlay
    bool titleUp_ = false;       // the title is shown, since titleSince_
    uint64_t titleSince_ = 0;
    size_t recordPlace_ = 0;     // the game that ended entered the table (until the title)
    uint32_t recordScore_ = 0;
    StoreFailure recordLost_ = StoreFailure::None;  // a game among the best was not kept (until the title)
    bool recordNotKept_ = false;
    std::string notice_;
    uint64_t noticeUntil_ = 0;
    OverlayState shown_;
};

}  // namespace hb::front
