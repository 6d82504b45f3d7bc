#include "front/Records.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <system_error>

#include "assets/AssetFiles.h"
#include "run/OutputFile.h"
#include "run/Words.h"

namespace hb::front {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kHeader = "# highway-borvale records 1";
constexpr const char* kTable = "records.txt";
constexpr const char* kLock = "records.lock";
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

// The folder's lock, held while it lives.
class FolderLock {
public:
    explicit FolderLock(const std::string& dir) {
        fd_ = ::open((fs::path(dir) / kLock).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        if (fd_ >= 0) ::flock(fd_, LOCK_EX);
    }
    ~FolderLock() {
        if (fd_ >= 0) ::close(fd_);  // closing releases the lock
    }
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;
    bool held() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

bool writeWhole(const std::string& path, std::string_view text, const char* what, std::string& error) {
    run::OutputFile out;
    if (!out.open(path, error)) return false;
    out.write(text);
    return out.commit(what, error);
}

std::string stamp() {
    const std::time_t now = std::time(nullptr);
    std::tm tm {};
    localtime_r(&now, &tm);
    char text[32];
    std::strftime(text, sizeof text, "%Y%m%d-%H%M%S", &tm);
    return text;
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

bool parseTable(std::string_view text, std::vector<Record>& out, std::string& error) {
    std::vector<Record> records;
    size_t pos = 0;
    unsigned lineNo = 0;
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
                        digitsAt(w[6], "99:99:99") && parseMarks(w[7], r) && plainReplayName(w[8]);
        if (!ok) {
            error = std::to_string(lineNo) + ": not a record (\"N. SCORE points phase P DATE TIME MARKS REPLAY\")";
            return false;
        }
        r.when = std::string(w[5]) + " " + std::string(w[6]);
        r.replay = std::string(w[8]);
        if (records.size() == kMaxRecords) {
            error = std::to_string(lineNo) + ": more than " + std::to_string(kMaxRecords) + " records";
            return false;
        }
        if (!records.empty() && records.back().score < r.score) {
            error = std::to_string(lineNo) + ": the records are not best first";
            return false;
        }
        records.push_back(std::move(r));
    }
    out = std::move(records);
    return true;
}

size_t enterRecord(std::vector<Record>& records, const Record& r, std::vector<Record>* dropped) {
    size_t at = 0;
    while (at < records.size() && records[at].score >= r.score) ++at;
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

std::string defaultRecordsDir() {
    if (const char* data = std::getenv("XDG_DATA_HOME"); data != nullptr && data[0] == '/')
        return (fs::path(data) / "highway-borvale").string();
    if (const char* home = std::getenv("HOME"); home != nullptr && home[0] == '/')
        return (fs::path(home) / ".local" / "share" / "highway-borvale").string();
    return "";
}

std::string RecordStore::tablePath() const { return (fs::path(dir_) / kTable).string(); }

bool RecordStore::load(std::vector<Record>& out, std::string& notice, std::string& error) {
    out.clear();
    const std::string path = tablePath();
    std::string text;
    std::string why;
    // Ten records are a few hundred bytes; anything far larger is not a table.
    if (assets::ReadProblem problem; !assets::readBoundedFile(path, kMaxTableBytes, text, problem)) {
        if (problem.failure == assets::ReadFailure::Missing) return true;
        if (problem.failure == assets::ReadFailure::Unreadable) {
            error = path + ": " + problem.why;
            return false;
        }
        why = problem.failure == assets::ReadFailure::TooLarge ? "is far too large for a records table" : problem.why;
    } else if (!parseTable(text, out, why)) {
        why = "line " + why;
    }
    if (why.empty()) return true;
    // Kept aside, never deleted: the player may want it back.
    out.clear();
    const std::string aside = path + ".unreadable-" + stamp();
    if (std::rename(path.c_str(), aside.c_str()) != 0) {
        error = path + ": " + why + ", and it cannot be moved aside: " + std::strerror(errno);
        return false;
    }
    notice = path + " " + why + "; it was kept as " + aside + " and a new table starts";
    return true;
}

bool RecordStore::add(Record r, std::string_view replayText, size_t& place, std::string& notice, std::string& error) {
    place = 0;
    std::error_code ec;
    fs::create_directories(dir_, ec);
    if (ec) {
        error = dir_ + ": the records folder cannot be made: " + ec.message();
        return false;
    }
    const FolderLock lock(dir_);
    if (!lock.held()) {
        error = dir_ + ": the records folder cannot be locked: " + std::strerror(errno);
        return false;
    }
    std::vector<Record> records;
    if (!load(records, notice, error)) return false;
    if (r.when.empty()) {
        const std::time_t now = std::time(nullptr);
        std::tm tm {};
        localtime_r(&now, &tm);
        char when[32];
        std::strftime(when, sizeof when, "%Y-%m-%d %H:%M:%S", &tm);
        r.when = when;
    }
    // A name of its own for the replay: the time, the score, and a number
    // when another record of the same second and score has it already.
    const std::string base = stamp() + "-" + std::to_string(r.score);
    r.replay = base + ".replay";
    for (int k = 2; fs::exists(fs::path(dir_) / r.replay); ++k) r.replay = base + "-" + std::to_string(k) + ".replay";
    std::vector<Record> dropped;
    place = enterRecord(records, r, &dropped);
    if (place == 0) return true;
    if (!writeWhole((fs::path(dir_) / r.replay).string(), replayText, "the record's replay", error)) return false;
    if (!writeWhole(tablePath(), formatTable(records), "the records table", error)) return false;
    // The replays of records that fell off the table go with them.
    for (const Record& d : dropped)
        if (d.replay != r.replay) fs::remove(fs::path(dir_) / d.replay, ec);
    return true;
}

}  // namespace hb::front
