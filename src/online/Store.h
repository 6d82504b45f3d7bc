// Where the online table keeps its runs: one small interface, so that
// another engine can stand behind it (SQLite on one machine today). Every
// call is one transaction of its own; a store is used from many threads
// at once (the HTTP front and the verifiers), each call safe on its own.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace hb::online {

enum class RunStatus { Pending, Verified, Refused };
const char* statusName(RunStatus s);  // "pending", "verified", "refused"
std::optional<RunStatus> statusNamed(std::string_view name);  // the one statusName gives that name

// A run as the table knows it.
struct StoredRun {
    std::string id;            // the SHA-256 of the replay's canonical bytes, 64 hex digits
    RunStatus status = RunStatus::Pending;
    std::string name;          // the nickname, NFC, 1 to 24 characters
    std::string date;          // when it was sent, UTC, "2027-01-04T09:30:00Z"
    std::string day;           // the UTC day it was sent, "2027-01-04"
    uint32_t seed = 0;         // the replay's seed
    bool daily = false;        // the seed is that day's (online/DailySeed.h): it stands on the day's board
    // Once verified:
    uint32_t score = 0;
    uint32_t phase = 0;
    uint64_t ticks = 0;
    bool assisted = false;     // played slowed (speed N)
    // Once refused: why, in a few words ("not a replay", "no game ended", ...).
    std::string reason;
    bool hidden = false;       // a moderator took it off the boards
    std::string hiddenReason;
};

// A run sent in: what the store keeps of it.
struct Submission {
    std::string id;
    std::string replay;        // its canonical bytes
    std::string name;
    std::string claimHash;     // the SHA-256 (hex) of the claim token handed to the sender
    std::string date;
    std::string day;
    uint32_t seed = 0;
    bool daily = false;
};

// What the verification gave.
struct Outcome {
    RunStatus status = RunStatus::Verified;  // Verified or Refused
    uint32_t score = 0;
    uint32_t phase = 0;
    uint64_t ticks = 0;
    bool assisted = false;
    std::string reason;
};

// A board: verified runs that are not hidden, best first: the higher
// score, then the higher phase, then the earlier date, then the id.
struct BoardQuery {
    std::optional<std::string> day;  // the day's challenge (its daily runs sent that day); none: all time
    size_t limit = 50;               // 1 to 100
    std::optional<std::string> after;  // the cursor of the page before (BoardPage::next)
};
struct BoardRow {
    size_t place = 0;  // 1 for the best
    StoredRun run;
};
struct BoardPage {
    std::vector<BoardRow> rows;
    std::optional<std::string> next;  // the cursor of the next page; none at the end
};

// A cursor is the sort key of the last row of its page, written as
// "SCORE.PHASE.DATE.ID": opaque to a client, the same for every store. A
// text that is not one is no cursor (parseCursor gives none), and a store
// given it answers an empty page.
struct BoardKey {
    uint32_t score = 0;
    uint32_t phase = 0;
    std::string date;
    std::string id;
};
std::string cursorText(const BoardKey& key);
std::optional<BoardKey> parseCursor(std::string_view text);

// What a store throws when it cannot do what it is asked (its disk is
// full, its file is damaged, another writer held it past its wait): the
// call did nothing.
class StoreError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class Store {
public:
    virtual ~Store() = default;

    // Adds a run, pending. False when a run of that id is there already
    // (nothing changes; `existing` is it).
    virtual bool add(const Submission& s, StoredRun& existing) = 0;
    virtual std::optional<StoredRun> find(const std::string& id) = 0;
    // The run's canonical replay bytes.
    virtual std::optional<std::string> replay(const std::string& id) = 0;
    // Up to `most` pending runs, oldest first (the verifiers' work: a
    // restart finds what was pending).
    virtual std::vector<std::string> pending(size_t most) = 0;
    // The verification's outcome, written only while the run is pending;
    // false otherwise (written already, or no such run).
    virtual bool conclude(const std::string& id, const Outcome& outcome) = 0;
    virtual BoardPage board(const BoardQuery& query) = 0;
    // The place a run holds on the all-time board (1 for the best); none
    // when it is not on it (pending, refused, hidden, or no such run).
    virtual std::optional<size_t> place(const std::string& id) = 0;
    // A moderator's: takes a run off the boards, or puts it back; false for
    // no such run.
    virtual bool setHidden(const std::string& id, bool hidden, const std::string& reason) = 0;
    // The holder of the claim renames the run, or withdraws it (it is gone
    // from the table); false when the claim's hash is not the run's.
    virtual bool rename(const std::string& id, const std::string& claimHash, const std::string& name) = 0;
    virtual bool withdraw(const std::string& id, const std::string& claimHash) = 0;
    // A number that changes whenever the table changes, by this process or
    // another (a moderator's --hide): what a cache of boards is checked
    // against. Cheap: asked before every board read.
    virtual uint64_t version() = 0;
};

}  // namespace hb::online
