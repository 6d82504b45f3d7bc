// The records table: the ten best games, each with the replay of its
// session up to that game's end, kept as an ordinary replay file beside the
// table, so that every record carries its own proof (--verify plays them
// again).
//
// The table is a plain-text file, records.txt, one record a line, best
// first, readable by a person:
//
//     # highway-borvale records 1
//      1.  12345 points  phase 3  2026-12-18 19:30:05  -               20261218-193005-12345.replay
//      2.   8020 points  phase 2  2026-12-17 21:02:44  assisted,cheat  20261217-210244-8020.replay
//
// It is written whole, so that a reader sees the old table or the new one;
// a table that cannot be read is moved aside, never deleted. Two games
// ending at once (two windows) take turns under the store's lock, so
// neither record is lost. The table and the replays live in a Storage: a
// folder on the desktop, the browser's storage on the page.
#pragma once

#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "front/Storage.h"

namespace hb::front {

struct Record {
    uint32_t score = 0;
    unsigned phase = 0;
    std::string when;        // "YYYY-MM-DD HH:MM:SS", local time
    bool assisted = false;   // played slower than the game's own speed
    bool cheat = false;      // the extra-life key was used
    std::string replay;      // the replay's file name, beside the table
    bool operator==(const Record&) const = default;
};

constexpr size_t kMaxRecords = 10;
// The table's file name in its store, and its lock's in a folder.
constexpr const char* kRecordsTable = "records.txt";
constexpr const char* kRecordsLock = "records.lock";

// The table's text, and back. parseTable takes only a table whose every
// line is sound: false with "LINE: what" for the first that is not.
std::string formatTable(const std::vector<Record>& records);
bool parseTable(std::string_view text, std::vector<Record>& out, std::string& error);

// What the lines of a table's text give, each line on its own: the records
// of the sound lines, and "LINE: what" for each line that is not one (not
// in the form, a replay that is no plain file name of the folder, an
// eleventh record, a record above the one before it), so that one bad line
// does not cost the others. A UTF-8 byte-order mark at the start is
// passed over.
struct TableLines {
    std::vector<Record> records;
    std::vector<std::string> problems;
};
TableLines parseTableLines(std::string_view text);

// The records as a JSON array, best first, for the page to show without
// knowing the table's format:
//     [{"score":12345,"phase":3,"when":"2026-12-18 19:30:05","assisted":false,
//       "cheat":false,"replay":"20261218-193005-12345.replay"}]
std::string recordsJson(const std::vector<Record>& records);

// Puts `r` in its place if it is among the ten best (a tie goes below the
// older records of the same score); returns its place from 1, or 0 when it
// did not enter. What falls off the end is handed back in `dropped`.
size_t enterRecord(std::vector<Record>& records, const Record& r, std::vector<Record>* dropped = nullptr);
// The same for a game of the past, by its own time: among the records of
// its score it goes below those of its time or older and above the newer.
size_t enterPastRecord(std::vector<Record>& records, const Record& r, std::vector<Record>* dropped = nullptr);

// A record's time as the table has it: "YYYY-MM-DD HH:MM:SS".
bool validRecordTime(std::string_view when);

// Where the records live by default: $XDG_DATA_HOME/highway-borvale, else
// ~/.local/share/highway-borvale (on Windows %APPDATA%\highway-borvale:
// front/UserFolders.h); "" when neither can be told.
std::string defaultRecordsDir();

// Whether a file of the records' store is a table kept aside
// ("records.txt.unreadable-20261218-193005", or with "-2", "-3"...).
bool keptAsideTable(std::string_view name);

// The desktop's store of records: the folder `dir` (made when the first
// file is written), locked through its records.lock.
std::unique_ptr<Storage> recordsFolder(const std::string& dir);

class RecordStore {
public:
    // The records kept in `storage`, which outlives the store.
    explicit RecordStore(Storage& storage);
    // The records kept in the folder `dir`, locked through its records.lock.
    explicit RecordStore(const std::string& dir);

    Storage& storage() { return *storage_; }
    std::string tablePath() const { return storage_->path(kRecordsTable); }
    // The clock that dates a game and names its replay (the local time by
    // default; tests give their own).
    void setClock(std::function<std::time_t()> now) { now_ = std::move(now); }

    // The files the run reads (the replay it plays): a record's replay that
    // is one of them is never removed, even when its record falls off the
    // table.
    void keepFiles(std::vector<std::string> inputs) { inputs_ = std::move(inputs); }

    // Reads the table (none yet: an empty one). A table that cannot be read
    // is moved aside and `notice` says so; the store then starts anew. A
    // table with lines that are not records is kept aside whole too, and
    // the records of its sound lines are the table again, so that nothing
    // is lost: the table of them is written first, and the old file is
    // kept aside only once it is, so that a write that fails (a full disk)
    // leaves the old file where it was (its sound records are then `out`
    // all the same, and `notice` says it stays). False only when the store
    // cannot be read at all.
    bool load(std::vector<Record>& out, std::string& notice, std::string& error);

    // Reads the table and changes nothing (--scores, --verify, --watch):
    // the records of its sound lines (none when there is no table yet) and
    // "PATH line N: what" for each line that is not one. False with a
    // message when the table is there but cannot be read at all (not a
    // file, far too large, no permission).
    bool readTable(std::vector<Record>& records, std::vector<std::string>& problems, std::string& error);

    // Enters a game that ended: under the store's lock, reads the table
    // afresh, writes the replay beside it when the game is among the ten
    // best, and writes the table whole (first removing what an earlier
    // save cut short left beside it, and after it the replays of this
    // store's naming that no record names: what a save that failed or was
    // killed between its replay and its table left). `place` is its place
    // from 1, or 0; a game the clock cannot date in the table (a year
    // outside 1000 to 9999) is not entered, and `notice` says so. False
    // with a message when the game could not be kept: `place` is then the
    // place it would have had (in the table as it could be read, without
    // the lock when the lock could not be had), and failure() says why.
    bool add(Record r, std::string_view replayText, size_t& place, std::string& notice, std::string& error);

    // Enters a record kept elsewhere before (an old page's), with its own
    // time, score, phase and marks, and its replay. Its replay keeps its
    // file name when that is plain and free, else it is named as add
    // names one, from the record's time. A record already in the table
    // (the same score, phase, time and marks, and the same replay) is not
    // entered again: `place` is where it stands, so that handing the same
    // records over twice is harmless. False with a message for a time that
    // is not "YYYY-MM-DD HH:MM:SS" or a phase above 255.
    bool importRecord(Record r, std::string_view replayText, size_t& place, std::string& notice, std::string& error);

    // The replay of a record of the table, read whole when it is a regular
    // file of at most a replay's limit (a named pipe in its place is
    // refused, never waited on).
    bool readReplay(const Record& r, std::string& text, std::string& error);

    // What kept the last add or importRecord that failed from being made:
    // the store's failure (a full disk, a lock that is a link), or Other.
    StoreFailure failure() const { return failure_; }

    // The tables kept aside in the store, by name.
    std::vector<std::string> keptAside();

private:
    enum class Found { Missing, Table, NotATable, Refused };
    // The table file, read: its text, sound records and bad lines, or
    // `why` it is not a table (NotATable), or the error that kept it from
    // being opened (Refused).
    Found readFile(std::string& text, TableLines& lines, std::string& why, std::string& error);
    // The table file as loading found it: its text, its sound records and
    // bad lines, and why it must be put right.
    struct Reading {
        std::string text;
        TableLines lines;
        std::string why;
    };
    // Loading's first look, with or without the lock: true when the table
    // is sound, with its records in `out` (none when there is no file);
    // false when it cannot be read, with the error (and failure() is
    // Other); nothing when the file must be put right from what `found`
    // holds.
    std::optional<bool> readSound(std::vector<Record>& out, Reading& found, std::string& error);
    bool loadLocked(std::vector<Record>& out, std::string& notice, std::string& error);
    // Writes the sound records of a table with bad lines as the table,
    // keeping the old file's `text` aside under `wanted` first and taking
    // that copy back when the table cannot be written.
    bool mend(const std::string& text, const std::vector<Record>& records, const std::string& wanted, std::string& keptAs,
              std::string& error);
    bool enter(std::vector<Record>& records, const Record& r, const std::vector<Record>& dropped,
               std::string_view replayText, std::string& error);
    // Removes the replays of this store's naming that no record of
    // `records` names, no table kept aside names and the run does not read.
    void removeUnnamedReplays(const std::vector<Record>& records);
    bool readByTheRun(const std::string& name);
    // The place `r` would have in the table as it reads now, lock or no
    // lock (the first when it cannot be read).
    size_t placeInTable(const Record& r);
    bool replayNameTaken(const std::vector<Record>& records, const std::string& name);
    std::string freeReplayName(const std::vector<Record>& records, const std::string& base);

    std::unique_ptr<Storage> owned_;
    Storage* storage_;
    std::function<std::time_t()> now_;
    std::vector<std::string> inputs_;
    StoreFailure failure_ = StoreFailure::None;
};

}  // namespace hb::front
