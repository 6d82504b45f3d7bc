/*
 * Keeps the player's files in one folder: a plain name becomes a full path, and the work goes to a
 * bounded read, an output file committed whole, or a rename that never replaces. The methods that
 * read, write, move or look up a named file refuse a name that is not plain before they touch the
 * disk. Reading and writing do not take the lock themselves, so a caller that reads, changes and
 * writes back has to hold lock() across all of it to take turns with another game.
 */
#include "front/FolderStorage.h"

#include <filesystem>
#include <system_error>

#include "assets/AssetFiles.h"
#include "front/FolderLock.h"
#include "run/OutputFile.h"

namespace hb::front {

namespace {

namespace fs = std::filesystem;

// What keeps a file of that type from being written whole, or nullptr for
// a regular file.
const char* notAFile(fs::file_type type) {
    // A missing file would land in the default too, which is why write() asks fs::exists before it
    // uses the answer.
    switch (type) {
        case fs::file_type::regular: return nullptr;
        case fs::file_type::directory: return "it is a folder, not a file";
        case fs::file_type::fifo: return "it is a named pipe, not a file";
        case fs::file_type::character:
        case fs::file_type::block: return "it is a device, not a file";
        default: return "it is not a plain file";
    }
}

}  // namespace

ReadStatus readWholeFile(const std::string& path, size_t limit, std::string& text, std::string& error) {
    text.clear();
    assets::ReadProblem problem;
    if (assets::readBoundedFile(path, limit, text, problem)) return ReadStatus::Read;
    // Drops whatever a failed read may have left, so that text holds bytes only with Read. Missing
    // and TooLarge leave error untouched; the caller words those itself.
    text.clear();
    switch (problem.failure) {
        case assets::ReadFailure::Missing: return ReadStatus::Missing;
        case assets::ReadFailure::TooLarge: return ReadStatus::TooLarge;
        case assets::ReadFailure::Unreadable:
            error = path + ": " + problem.why;
            return ReadStatus::Refused;
        default:
            // A folder, a named pipe, a device, a link to nothing: there is
            // something of that name, but it is not a file to read.
            error = problem.why;
            return ReadStatus::Broken;
    }
}

// Joins without checking, so that a message can show a refused name as well. An absolute name
// would replace dir_ altogether, hence the plainFileName checks in the callers.
std::string FolderStorage::path(std::string_view name) const { return (fs::path(dir_) / name).string(); }

ReadStatus FolderStorage::read(std::string_view name, size_t limit, std::string& text, std::string& error) {
    text.clear();
    if (!plainFileName(name)) {
        error = path(name) + ": cannot be read: not a plain file name";
        return ReadStatus::Refused;
    }
    return readWholeFile(path(name), limit, text, error);
}

bool FolderStorage::write(std::string_view name, std::string_view bytes, const char* what, std::string& error) {
    if (!plainFileName(name)) {
        error = path(name) + ": cannot be written: not a plain file name";
        return false;
    }
    // A folder that cannot be made shows in the file's own error below.
    std::error_code ec;
    if (!dir_.empty()) fs::create_directories(dir_, ec);
    // A players' file is replaced whole, never written into a pipe or a
    // device that took its place.
    if (const fs::file_status st = fs::status(path(name), ec); fs::exists(st) && notAFile(st.type()) != nullptr) {
        error = path(name) + ": " + what + " cannot be written: " + notAFile(st.type());
        return false;
    }
    // The bytes go to the temporary file first; the old file keeps its place until commit()
    // renames over it, and the result of the whole write is commit's.
    run::OutputFile out;
    if (!out.open(path(name), error)) return false;
    out.write(bytes);
    return out.commit(what, error);
}

bool FolderStorage::remove(std::string_view name) {
    if (!plainFileName(name)) return false;
    std::error_code ec;
    // A file that was not there sets no error code, so removing it counts as success.
    fs::remove(path(name), ec);
    return !ec;
}

bool FolderStorage::exists(std::string_view name) {
    if (!plainFileName(name)) return false;
    std::error_code ec;
    // Looks at the name itself without following a link, so a link to nothing still counts as
    // existing, just as it counts as taken in moveAside().
    return fs::exists(fs::symlink_status(path(name), ec));
}

bool FolderStorage::isFileAt(std::string_view name, const std::string& path) {
    return plainFileName(name) && !path.empty() && run::sameFile(this->path(name), path);
}

bool FolderStorage::moveAside(std::string_view name, std::string_view wanted, std::string& keptAs, std::string& reason) {
    if (!plainFileName(name) || !plainFileName(wanted)) {
        reason = "not a plain file name";
        return false;
    }
    const std::string from = path(name);
    // Tries the wanted name bare, then with a number: for "old.txt" that is "old.txt",
    // "old.txt-2", "old.txt-3" and so on up to "-1000". The rename itself tells whether a name is
    // free, so there is no separate look beforehand.
    for (int k = 1; k <= 1000; ++k) {
        const std::string to = std::string(wanted) + (k == 1 ? "" : "-" + std::to_string(k));
        const folder::Moved moved = folder::moveUnlessTaken(from, path(to), reason);
        if (moved == folder::Moved::Done) {
            keptAs = to;
            return true;
        }
        // Only a taken name is worth another try; after any other failure the reason from the
        // rename stands.
        if (moved == folder::Moved::Failed) return false;
    }
    reason = "every name for it is taken";
    return false;
}

void FolderStorage::removeLeftovers(const std::function<bool(std::string_view name)>& of) {
    std::error_code ec;
    for (fs::directory_iterator it(dir_.empty() ? "." : dir_, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string entry = it->path().filename().string();
        // "." + the file's name + "." + the six letters or digits mkstemp chose.
        constexpr size_t kTail = 7;
        // The shortest match has nine characters, as in ".a.x1Y2z3": a dot, one letter of name and
        // the tail of seven.
        if (entry.size() < 2 + kTail || entry[0] != '.' || entry[entry.size() - kTail] != '.') continue;
        bool made = true;
        for (size_t i = entry.size() - kTail + 1; i < entry.size(); ++i) {
            const char c = entry[i];
            made = made && ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'));
        }
        // For ".records.txt.a1B2c3", 19 characters long, this takes 11 from position 1:
        // "records.txt".
        const std::string_view name = std::string_view(entry).substr(1, entry.size() - 1 - kTail);
        if (made && plainFileName(name) && of(name) && fs::is_regular_file(fs::symlink_status(it->path(), ec)))
            fs::remove(it->path(), ec);
    }
}

std::unique_ptr<Storage::Lock> FolderStorage::lock(std::string& error) {
    std::error_code ec;
    // Unlike in write(), a failure here is reported at once, under the folder's own name.
    fs::create_directories(dir_, ec);
    if (ec) {
        error = dir_ + ": " + what_ + " cannot be made: " + ec.message();
        return nullptr;
    }
    std::string why;
    auto lock = folder::lockFile(path(lockFile_), why);
    if (!lock) {
        error = path(lockFile_) + ": " + what_ + " cannot be locked: " + why;
        return nullptr;
    }
    return lock;
}

}  // namespace hb::front
