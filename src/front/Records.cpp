#include "front/Records.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "assets/FileAccess.h"
#include "front/FolderStorage.h"
#include "front/Json.h"
#include "front/UserFolders.h"
#include "run/Replay.h"
#include "run/Words.h"

namespace hb::front {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kHeader = "# highway-borvale records 1";
// Ten records are a few hundred bytes; anything far larger is not a table.
constexpr size_t kMaxTableBytes = 64 * 1024;

using run::words;

template <typename T>
bool number(std::string_view s, T& out) {
    return run::wholeNumber(s, out);
}

bool digitsAt(std::string_view s, std::string_view shape) {
    if (s.size() != shape.size()) return false;
    for (size_t i = 0; i < s.size(); ++i) {
        if (shape[i] == '9' ? (s[i] < '0' || s[i] > '9') : s[i] != shape[i]) return false;
    }
    return true;
}

// A replay's file name: plain, in the table's own folder.
bool plainReplayName(std::string_view s) {
    if (s.size() < 8 || s.size() > 128 || s.substr(s.size() - 7) != ".replay" || s[0] == '.') return false;
    for (char c : s)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-' || c == '_' || c == '.'))
            return false;
    return true;
}

std::string marksText(const Record& r) {
    if (r.assisted && r.cheat) return "assisted,cheat";
    if (r.assisted) return "assisted";
    if (r.cheat) return "cheat";
    return "-";
}

bool parseMarks(std::string_view s, Record& r) {
    if (s == "-") return true;
    size_t pos = 0;
    while (pos <= s.size()) {
        size_t end = s.find(',', pos);
        if (end == std::string_view::npos) end = s.size();
        const std::string_view m = s.substr(pos, end - pos);
        if (m == "assisted" && !r.assisted) r.assisted = true;
        else if (m == "cheat" && !r.cheat) r.cheat = true;
        else return false;
        pos = end + 1;
    }
    return true;
}

// The local time as `format` (strftime's) gives it; when the system cannot
// tell the local time, that of the zeroed calendar (only ever a name's
// stamp then: no record is dated so, see datable).
std::string timeText(std::time_t when, const char* format) {
    const std::tm tm = localTime(when);
    char text[64];
    if (std::strftime(text, sizeof text, format, &tm) == 0) return "0";
    return text;
}

// Whether a game of that moment can be dated in the table: its year has
// four digits.
bool datable(std::time_t when) {
    std::tm tm {};
    return localTime(when, tm) && tm.tm_year >= 1000 - 1900 && tm.tm_year <= 9999 - 1900;
}

// A name freeReplayName gives: "YYYYMMDD-HHMMSS-SCORE.replay", or with
// "-K" before ".replay".
bool stampedReplayName(std::string_view s) {
    if (s.size() < 24 || !digitsAt(s.substr(0, 16), "99999999-999999-") || s.substr(s.size() - 7) != ".replay") return false;
    const std::string_view rest = s.substr(16, s.size() - 16 - 7);
    const size_t dash = rest.find('-');
    uint64_t score = 0, k = 0;
    if (dash == std::string_view::npos) return number(rest, score);
    return number(rest.substr(0, dash), score) && number(rest.substr(dash + 1), k);
}

// The stamp in a replay's name (and a table kept aside), "YYYYMMDD-HHMMSS".
std::string stampAt(std::time_t when) { return timeText(when, "%Y%m%d-%H%M%S"); }

// The same stamp from a record's own time, "YYYY-MM-DD HH:MM:SS".
std::string stampOf(std::string_view when) {
    return std::string(when.substr(0, 4)) + std::string(when.substr(5, 2)) + std::string(when.substr(8, 2)) + "-" +
           std::string(when.substr(11, 2)) + std::string(when.substr(14, 2)) + std::string(when.substr(17, 2));
}

// The same game: all a record tells of it but its replay's name.
bool sameGame(const Record& a, const Record& b) {
    return a.score == b.score && a.phase == b.phase && a.when == b.when && a.assisted == b.assisted && a.cheat == b.cheat;
}

// Puts `r` at `at` unless that is below the ten best; what falls off goes
// to `dropped`.
size_t enterAt(std::vector<Record>& records, size_t at, const Record& r, std::vector<Record>* dropped) {
    if (at >= kMaxRecords) {
        if (dropped != nullptr) dropped->push_back(r);
        return 0;
    }
    records.insert(records.begin() + static_cast<std::ptrdiff_t>(at), r);
    while (records.size() > kMaxRecords) {
        if (dropped != nullptr) dropped->push_back(records.back());
        records.pop_back();
    }
    return at + 1;
}

}  // namespace

std::string formatTable(const std::vector<Record>& records) {
    std::string out(kHeader);
    out += "\n";
    char line[512];
    for (size_t i = 0; i < records.size(); ++i) {
        const Record& r = records[i];
        std::snprintf(line, sizeof line, "%2zu. %10u points  phase %3u  %s  %-14s  %s\n", i + 1, r.score, r.phase, r.when.c_str(),
                      marksText(r).c_str(), r.replay.c_str());
        out += line;
    }
    return out;
}

TableLines parseTableLines(std::string_view text) {
    TableLines out;
    // Editors on some systems start a UTF-8 file with a byte-order mark.
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    size_t pos = 0;
    unsigned lineNo = 0;
    const auto problem = [&](const std::string& what) { out.problems.push_back(std::to_string(lineNo) + ": " + what); };
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(pos, end - pos);
        pos = end + 1;
        ++lineNo;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (const size_t hash = line.find('#'); hash != std::string_view::npos) line = line.substr(0, hash);
        const auto w = words(line);
        if (w.empty()) continue;
        Record r;
        const bool ok = w.size() == 9 && w[0].size() >= 2 && w[0].back() == '.' && number(w[1], r.score) && w[2] == "points" &&
                        w[3] == "phase" && number(w[4], r.phase) && r.phase <= 255 && digitsAt(w[5], "9999-99-99") &&
                        digitsAt(w[6], "99:99:99") && parseMarks(w[7], r);
        if (!ok) {
            problem("not a record (\"N. SCORE points phase P DATE TIME MARKS REPLAY\")");
            continue;
        }
        // A replay elsewhere than beside the table (a path, a hidden file)
        // is never read, written or removed.
        if (!plainReplayName(w[8])) {
            problem("its replay " + jsonString(w[8].substr(0, 64)) +
                    " is not a file of the records folder (a plain name ending in .replay)");
            continue;
        }
        r.when = std::string(w[5]) + " " + std::string(w[6]);
        r.replay = std::string(w[8]);
        if (out.records.size() == kMaxRecords) {
            problem("more than " + std::to_string(kMaxRecords) + " records");
            continue;
        }
        if (!out.records.empty() && out.records.back().score < r.score) {
            problem("the records are not best first");
            continue;
        }
        out.records.push_back(std::move(r));
    }
    return out;
}

bool parseTable(std::string_view text, std::vector<Record>& out, std::string& error) {
    TableLines lines = parseTableLines(text);
    if (!lines.problems.empty()) {
        error = lines.problems.front();
        return false;
    }
    out = std::move(lines.records);
    return true;
}

std::string recordsJson(const std::vector<Record>& records) {
    std::string out = "[";
    for (const Record& r : records) {
        if (out.size() > 1) out += ",";
        out += "{\"score\":" + std::to_string(r.score) + ",\"phase\":" + std::to_string(r.phase);
        out += ",\"when\":" + jsonString(r.when);
        out += std::string(",\"assisted\":") + (r.assisted ? "true" : "false");
        out += std::string(",\"cheat\":") + (r.cheat ? "true" : "false");
        out += ",\"replay\":" + jsonString(r.replay) + "}";
    }
    return out + "]";
}

size_t enterRecord(std::vector<Record>& records, const Record& r, std::vector<Record>* dropped) {
    size_t at = 0;
    while (at < records.size() && records[at].score >= r.score) ++at;
    return enterAt(records, at, r, dropped);
}

size_t enterPastRecord(std::vector<Record>& records, const Record& r, std::vector<Record>* dropped) {
    size_t at = 0;
    while (at < records.size() && (records[at].score > r.score || (records[at].score == r.score && records[at].when <= r.when)))
        ++at;
    return enterAt(records, at, r, dropped);
}

bool validRecordTime(std::string_view when) { return digitsAt(when, "9999-99-99 99:99:99"); }

namespace {

// The start of a kept-aside table's name; the time of the keeping follows.
const std::string kKeptAside = std::string(kRecordsTable) + ".unreadable-";

}  // namespace

bool keptAsideTable(std::string_view name) {
    return name.size() > kKeptAside.size() && name.substr(0, kKeptAside.size()) == kKeptAside;
}

std::string defaultRecordsDir() {
    const std::string data = userDataFolder();
    return data.empty() ? "" : assets::files::textOf(assets::files::pathOf(data) / "highway-borvale");
}

RecordStore::RecordStore(Storage& storage) : storage_(&storage), now_([] { return std::time(nullptr); }) {}

std::unique_ptr<Storage> recordsFolder(const std::string& dir) {
    return std::make_unique<FolderStorage>(dir, "the records folder", kRecordsLock);
}

RecordStore::RecordStore(const std::string& dir)
    : owned_(recordsFolder(dir)), storage_(owned_.get()),
      now_([] { return std::time(nullptr); }) {}

RecordStore::Found RecordStore::readFile(std::string& text, TableLines& lines, std::string& why, std::string& error) {
    lines = {};
    text.clear();
    switch (storage_->read(kRecordsTable, kMaxTableBytes, text, error)) {
        case ReadStatus::Missing: return Found::Missing;
        case ReadStatus::Refused: return Found::Refused;
        case ReadStatus::Broken:
            why = error.empty() ? "cannot be read" : error;
            error.clear();
            return Found::NotATable;
        case ReadStatus::TooLarge: why = "is far too large for a records table"; return Found::NotATable;
        case ReadStatus::Read: break;
    }
    lines = parseTableLines(text);
    return Found::Table;
}

namespace {

// The bad lines of a table as one part of a message: the first, and how
// many more there are.
std::string badLines(const std::vector<std::string>& problems) {
    std::string out = "line " + problems.front();
    if (problems.size() > 1)
        out += " (and " + std::to_string(problems.size() - 1) +
               (problems.size() > 2 ? " more lines that are not records)" : " more line that is not a record)");
    return out;
}

}  // namespace

std::optional<bool> RecordStore::readSound(std::vector<Record>& out, Reading& found, std::string& error) {
    out.clear();
    switch (readFile(found.text, found.lines, found.why, error)) {
        case Found::Missing: return true;
        case Found::Refused: failure_ = StoreFailure::Other; return false;
        case Found::NotATable: return std::nullopt;
        case Found::Table: break;
    }
    if (found.lines.problems.empty()) {
        out = std::move(found.lines.records);
        return true;
    }
    found.why = badLines(found.lines.problems);
    return std::nullopt;
}

bool RecordStore::load(std::vector<Record>& out, std::string& notice, std::string& error) {
    Reading found;
    if (const std::optional<bool> settled = readSound(out, found, error)) return *settled;
    // To be put right: under the lock, so that another window's game is
    // not lost meanwhile, and from what the file holds by then.
    const auto lock = storage_->lock(error);
    if (!lock) return false;
    if (loadLocked(out, notice, error)) return true;
    // A table that could not be mended stays as it was: its sound records
    // are shown all the same.
    if (out.empty()) return false;
    notice = error;
    error.clear();
    return true;
}

namespace {

std::string soundRecords(size_t n) { return std::to_string(n) + " sound record" + (n == 1 ? "" : "s"); }

}  // namespace

bool RecordStore::mend(const std::string& text, const std::vector<Record>& records, const std::string& wanted,
                       std::string& keptAs, std::string& error) {
    // The old file's bytes are kept first, under a name no file has, then
    // the table of its sound records replaces it; a copy whose table could
    // not be written goes again, as the old file is still in its place.
    keptAs.clear();
    for (int k = 1; k <= kAsideNames && keptAs.empty(); ++k) {
        const std::string name = asideName(wanted, k);
        if (!storage_->exists(name)) keptAs = name;
    }
    if (keptAs.empty()) {
        error = "every name to keep it aside is taken";
        failure_ = StoreFailure::Other;
        return false;
    }
    if (!storage_->write(keptAs, text, "the copy of the records table kept aside", error, failure_)) return false;
    if (!storage_->write(kRecordsTable, formatTable(records), "the records table", error, failure_)) {
        storage_->remove(keptAs);
        return false;
    }
    return true;
}

bool RecordStore::loadLocked(std::vector<Record>& out, std::string& notice, std::string& error) {
    const std::string path = tablePath();
    Reading found;
    if (const std::optional<bool> settled = readSound(out, found, error)) return *settled;
    // Kept aside, never deleted: the player may want it back. Its sound
    // lines are the table again.
    const std::string wanted = kKeptAside + stampAt(now_());
    std::string keptAs, reason;
    if (found.lines.records.empty()) {
        // Nothing of it to write again: only moved, which takes no room.
        if (!storage_->moveAside(kRecordsTable, wanted, keptAs, reason)) {
            error = path + ": " + found.why + ", and it cannot be moved aside: " + reason;
            failure_ = StoreFailure::Other;
            return false;
        }
        notice = path + " " + found.why + "; it was kept as " + storage_->path(keptAs) + " and a new table starts";
        return true;
    }
    const size_t n = found.lines.records.size();
    if (!mend(found.text, found.lines.records, wanted, keptAs, reason)) {
        error = path + " " + found.why + "; it stays as it is, as the table of its " + soundRecords(n) +
                " cannot be written: " + reason;
        out = std::move(found.lines.records);
        return false;
    }
    notice = path + " " + found.why + "; it was kept as " + storage_->path(keptAs) + " and the table goes on with its " +
             soundRecords(n);
    out = std::move(found.lines.records);
    return true;
}

bool RecordStore::readTable(std::vector<Record>& records, std::vector<std::string>& problems, std::string& error) {
    records.clear();
    problems.clear();
    std::string text;
    TableLines lines;
    std::string why;
    switch (readFile(text, lines, why, error)) {
        case Found::Missing: return true;
        case Found::Refused: return false;
        case Found::NotATable: error = tablePath() + ": " + why; return false;
        case Found::Table: break;
    }
    records = std::move(lines.records);
    for (const std::string& p : lines.problems) problems.push_back(tablePath() + " line " + p);
    return true;
}

bool RecordStore::replayNameTaken(const std::vector<Record>& records, const std::string& name) {
    for (const Record& r : records)
        if (r.replay == name) return true;
    return storage_->exists(name);
}

// A name of its own for a replay: the time, the score, and a number when
// another record of the same second and score has it already.
std::string RecordStore::freeReplayName(const std::vector<Record>& records, const std::string& base) {
    std::string name = base + ".replay";
    for (int k = 2; replayNameTaken(records, name); ++k) name = base + "-" + std::to_string(k) + ".replay";
    return name;
}

bool RecordStore::readByTheRun(const std::string& name) {
    for (const std::string& input : inputs_)
        if (storage_->isFileAt(name, input)) return true;
    return false;
}

std::vector<std::string> RecordStore::keptAside() {
    std::vector<std::string> out;
    for (std::string& name : storage_->names())
        if (keptAsideTable(name)) out.push_back(std::move(name));
    return out;
}

void RecordStore::removeUnnamedReplays(const std::vector<Record>& records) {
    std::vector<std::string> unnamed;
    for (std::string& name : storage_->names()) {
        bool named = !stampedReplayName(name);
        for (const Record& k : records) named = named || k.replay == name;
        if (!named) unnamed.push_back(std::move(name));
    }
    if (unnamed.empty()) return;
    // A table kept aside may name one (a record of a line out of its
    // order): its replay stays with it, for a player who wants it back. A
    // kept table that cannot be read names none, as it was never a table
    // the game could read.
    std::vector<std::string> keptNames;
    for (const std::string& kept : keptAside()) {
        std::string text, ignored;
        if (storage_->read(kept, kMaxTableBytes, text, ignored) != ReadStatus::Read) continue;
        for (char& c : text)
            if (c == '\n' || c == '\r') c = ' ';
        for (const std::string_view w : words(text))
            if (stampedReplayName(w)) keptNames.emplace_back(w);
    }
    for (const std::string& name : unnamed) {
        bool keep = readByTheRun(name);
        for (const std::string& k : keptNames) keep = keep || k == name;
        if (!keep) storage_->remove(name);
    }
}

// Writes the replay of `r`, just entered into `records`, and the table;
// then removes the replays of the records that fell off, but for one that
// a record of the table still names (a table edited by hand may give two
// records one replay) and one the run reads, and the replays a save that
// failed left.
bool RecordStore::enter(std::vector<Record>& records, const Record& r, const std::vector<Record>& dropped,
                        std::string_view replayText, std::string& error) {
    // What a save cut short (the program killed) left beside the table: no
    // other writer is at work under the lock.
    storage_->removeLeftovers([&](std::string_view name) {
        if (name == kRecordsTable || stampedReplayName(name)) return true;
        for (const Record& k : records)
            if (k.replay == name) return true;
        for (const Record& k : dropped)
            if (k.replay == name) return true;
        return false;
    });
    if (!storage_->write(r.replay, replayText, "the record's replay", error, failure_)) return false;
    if (!storage_->write(kRecordsTable, formatTable(records), "the records table", error, failure_)) {
        // No record names the replay just written: it goes again.
        storage_->remove(r.replay);
        return false;
    }
    for (const Record& d : dropped) {
        bool keep = readByTheRun(d.replay);
        for (const Record& k : records) keep = keep || k.replay == d.replay;
        if (!keep) storage_->remove(d.replay);
    }
    removeUnnamedReplays(records);
    return true;
}

size_t RecordStore::placeInTable(const Record& r) {
    std::vector<Record> records;
    std::vector<std::string> problems;
    std::string ignored;
    if (!readTable(records, problems, ignored)) records.clear();
    return enterRecord(records, r);
}

bool RecordStore::add(Record r, std::string_view replayText, size_t& place, std::string& notice, std::string& error) {
    place = 0;
    failure_ = StoreFailure::None;
    const auto lock = storage_->lock(error, failure_);
    if (!lock) {
        place = placeInTable(r);
        return false;
    }
    std::vector<Record> records;
    if (!loadLocked(records, notice, error)) {
        place = enterRecord(records, r);
        return false;
    }
    // One look at the clock dates the game and names its replay. A clock
    // the table cannot date by (a year before 1000 or after 9999, or no
    // local time at all) keeps no record: a date made up in its place
    // would be false in a record meant as proof (and would put it among
    // ties by a time that never was), and the clock's own would make a
    // table the next reading refuses.
    const std::time_t now = now_();
    if (r.when.empty() && !datable(now)) {
        notice = "the game of " + std::to_string(r.score) + " points is not kept: the clock's date is not one the records " +
                 "table can hold (a year from 1000 to 9999)";
        return true;
    }
    if (r.when.empty()) r.when = timeText(now, "%Y-%m-%d %H:%M:%S");
    r.replay = freeReplayName(records, stampAt(now) + "-" + std::to_string(r.score));
    std::vector<Record> dropped;
    place = enterRecord(records, r, &dropped);
    if (place == 0) return true;
    return enter(records, r, dropped, replayText, error);
}

bool RecordStore::importRecord(Record r, std::string_view replayText, size_t& place, std::string& notice, std::string& error) {
    place = 0;
    if (!validRecordTime(r.when)) {
        error = "a record of " + std::to_string(r.score) + " points: its time " + jsonString(r.when) +
                " is not YYYY-MM-DD HH:MM:SS";
        failure_ = StoreFailure::Other;
        return false;
    }
    if (r.phase > 255) {
        error = "a record of " + std::to_string(r.score) + " points: its phase " + std::to_string(r.phase) + " is above 255";
        failure_ = StoreFailure::Other;
        return false;
    }
    failure_ = StoreFailure::None;
    const auto lock = storage_->lock(error, failure_);
    if (!lock) return false;
    std::vector<Record> records;
    if (!loadLocked(records, notice, error)) return false;
    for (size_t i = 0; i < records.size(); ++i) {
        std::string kept, ignored;
        if (sameGame(records[i], r) && readReplay(records[i], kept, ignored) && kept == replayText) {
            place = i + 1;
            return true;
        }
    }
    if (!plainReplayName(r.replay) || replayNameTaken(records, r.replay))
        r.replay = freeReplayName(records, stampOf(r.when) + "-" + std::to_string(r.score));
    std::vector<Record> dropped;
    place = enterPastRecord(records, r, &dropped);
    if (place == 0) return true;
    return enter(records, r, dropped, replayText, error);
}

bool RecordStore::readReplay(const Record& r, std::string& text, std::string& error) {
    switch (storage_->read(r.replay, static_cast<size_t>(replay::kMaxReplayBytes), text, error)) {
        case ReadStatus::Read: return true;
        case ReadStatus::Refused: return false;
        case ReadStatus::Missing:
            error = storage_->path(r.replay) + ": the record's replay is missing";
            return false;
        case ReadStatus::Broken:
            // What it is instead of a file ("is a named pipe, not a file").
            error = storage_->path(r.replay) + ": the record's replay " + (error.empty() ? "cannot be read" : error);
            return false;
        case ReadStatus::TooLarge:
            error = storage_->path(r.replay) + ": the record's replay is larger than a replay may be (" +
                    std::to_string(replay::kMaxReplayBytes >> 20) + " MiB)";
            return false;
    }
    return false;
}

}  // namespace hb::front
