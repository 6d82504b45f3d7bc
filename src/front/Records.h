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
// It is written whole to a temporary file and renamed into place; a table
// that cannot be read is renamed aside, never deleted. Two games ending at
// once (two windows) take turns under a lock on the folder, so neither
// record is lost.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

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

// The table's text, and back. parseTable gives false with "LINE: what".
std::string formatTable(const std::vector<Record>& records);
bool parseTable(std::string_view text, std::vector<Record>& out, std::string& error);

// Puts `r` in its place if it is among the ten best (a tie goes below the
// older records of the same score); returns its place from 1, or 0 when it
// did not enter. What falls off the end is handed back in `dropped`.
size_t enterRecord(std::vector<Record>& records, const Record& r, std::vector<Record>* dropped = nullptr);

// Where the records live by default: $XDG_DATA_HOME/highway-borvale, else
// ~/.local/share/highway-borvale; "" when neither can be told.
std::string defaultRecordsDir();

class RecordStore {
public:
    explicit RecordStore(std::string dir) : dir_(std::move(dir)) {}
    const std::string& dir() const { return dir_; }
    std::string tablePath() const;

    // Reads the table (none yet: an empty one). A table that is not one (not
    // a regular file, larger than 64 KiB, or not in the table's form) is
    // renamed aside and `notice` says so; the store then starts anew.
    // False when the table cannot be opened or read at all.
    bool load(std::vector<Record>& out, std::string& notice, std::string& error);

    // Enters a game that ended: under the folder's lock, reads the table
    // afresh, writes the replay beside it when the game is among the ten
    // best, and writes the table whole. `place` is its place from 1, or 0.
    bool add(Record r, std::string_view replayText, size_t& place, std::string& notice, std::string& error);

private:
    std::string dir_;
};

}  // namespace hb::front
