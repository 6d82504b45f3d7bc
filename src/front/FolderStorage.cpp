#include "front/FolderStorage.h"

#include <cerrno>
#include <filesystem>
#include <system_error>

#include "assets/AssetFiles.h"
#include "assets/FileAccess.h"
#include "front/FolderLock.h"
#include "run/OutputFile.h"

namespace hb::front {

namespace {

namespace fs = std::filesystem;
using assets::files::pathOf;
using assets::files::textOf;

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

// The kind of a system's error, for the player's eyes.
StoreFailure failureOf(const std::error_code& ec) {
    if (!ec) return StoreFailure::Other;
    if (ec == std::errc::no_space_on_device || ec == std::errc::file_too_large) return StoreFailure::Full;
#ifdef EDQUOT
    // A user's quota used up is a full disk to that user.
    if (ec == std::error_condition(EDQUOT, std::generic_category())) return StoreFailure::Full;
#endif
    if (ec == std::errc::read_only_file_system || ec == std::errc::permission_denied || ec == std::errc::operation_not_permitted)
        return StoreFailure::ReadOnly;
    if (ec == std::errc::not_a_directory) return StoreFailure::NotAFolder;
    if (ec == std::errc::is_a_directory) return StoreFailure::NotAFile;
    return StoreFailure::Other;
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

std::string FolderStorage::path(std::string_view name) const { return textOf(pathOf(dir_) / pathOf(name)); }

std::string FolderStorage::notAFolder() const {
    // The nearest of the folder and the folders above it that is there:
    // a folder (all is well), or what keeps the folder from being one.
    std::error_code ec;
    for (fs::path p = pathOf(dir_.empty() ? "." : dir_); !p.empty(); p = p.parent_path()) {
        const fs::file_status st = fs::status(p, ec);
        if (fs::exists(st)) {
            if (fs::is_directory(st)) return "";
            const std::string is = fs::is_regular_file(st) ? " is a file, not a folder" : " is not a folder";
            return p == pathOf(dir_) ? is : " cannot be made: " + textOf(p) + is;
        }
        if (p == p.parent_path()) break;
    }
    return "";
}

ReadStatus FolderStorage::read(std::string_view name, size_t limit, std::string& text, std::string& error) {
    text.clear();
    if (!plainFileName(name)) {
        error = path(name) + ": cannot be read: not a plain file name";
        return ReadStatus::Refused;
    }
    const ReadStatus status = readWholeFile(path(name), limit, text, error);
    if (status == ReadStatus::Missing) {
        // A file cannot be missing from a folder that is not one: there is
        // nothing to read, and nowhere to write.
        if (const std::string blocked = notAFolder(); !blocked.empty()) {
            error = path(name) + ": cannot be read: " + what_ + " " + dir_ + blocked;
            return ReadStatus::Refused;
        }
    }
    return status;
}

bool FolderStorage::write(std::string_view name, std::string_view bytes, const char* what, std::string& error,
                          StoreFailure& failure) {
    failure = StoreFailure::Other;
    if (!plainFileName(name)) {
        error = path(name) + ": cannot be written: not a plain file name";
        return false;
    }
    if (const std::string blocked = notAFolder(); !blocked.empty()) {
        error = dir_ + ": " + what_ + blocked;
        failure = StoreFailure::NotAFolder;
        return false;
    }
    // A folder that cannot be made shows in the file's own error below.
    std::error_code ec;
    if (!dir_.empty()) fs::create_directories(pathOf(dir_), ec);
    // A players' file is replaced whole, never written into a pipe or a
    // device that took its place.
    if (const fs::file_status st = fs::status(pathOf(path(name)), ec); fs::exists(st) && notAFile(st.type()) != nullptr) {
        error = path(name) + ": " + what + " cannot be written: " + notAFile(st.type());
        failure = StoreFailure::NotAFile;
        return false;
    }
    run::OutputFile out;
    if (out.open(path(name), error)) {
        out.write(bytes);
        if (out.commit(what, error)) {
            failure = StoreFailure::None;
            return true;
        }
    }
    failure = failureOf(out.failure());
    return false;
}

bool FolderStorage::remove(std::string_view name) {
    if (!plainFileName(name)) return false;
    std::error_code ec;
    fs::remove(pathOf(path(name)), ec);
    return !ec;
}

bool FolderStorage::exists(std::string_view name) {
    if (!plainFileName(name)) return false;
    std::error_code ec;
    return fs::exists(fs::symlink_status(pathOf(path(name)), ec));
}

std::vector<std::string> FolderStorage::names() {
    std::vector<std::string> out;
    std::error_code ec;
    for (fs::directory_iterator it(pathOf(dir_.empty() ? "." : dir_), ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code typeEc;
        if (fs::is_regular_file(fs::symlink_status(it->path(), typeEc))) out.push_back(textOf(it->path().filename()));
    }
    return out;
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
    for (int k = 1; k <= kAsideNames; ++k) {
        const std::string to = asideName(wanted, k);
        const folder::Moved moved = folder::moveUnlessTaken(from, path(to), reason);
        if (moved == folder::Moved::Done) {
            keptAs = to;
            return true;
        }
        if (moved == folder::Moved::Failed) return false;
    }
    reason = "every name for it is taken";
    return false;
}

void FolderStorage::removeLeftovers(const std::function<bool(std::string_view name)>& of) {
    std::error_code ec;
    for (fs::directory_iterator it(pathOf(dir_.empty() ? "." : dir_), ec), end; !ec && it != end; it.increment(ec)) {
        const std::string entry = textOf(it->path().filename());
        // "." + the file's name + "." + the six letters or digits mkstemp chose.
        constexpr size_t kTail = 7;
        if (entry.size() < 2 + kTail || entry[0] != '.' || entry[entry.size() - kTail] != '.') continue;
        bool made = true;
        for (size_t i = entry.size() - kTail + 1; i < entry.size(); ++i) {
            const char c = entry[i];
            made = made && ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'));
        }
        const std::string_view name = std::string_view(entry).substr(1, entry.size() - 1 - kTail);
        if (made && plainFileName(name) && of(name) && fs::is_regular_file(fs::symlink_status(it->path(), ec)))
            fs::remove(it->path(), ec);
    }
}

std::unique_ptr<Storage::Lock> FolderStorage::lock(std::string& error, StoreFailure& failure) {
    failure = StoreFailure::None;
    if (const std::string blocked = notAFolder(); !blocked.empty()) {
        error = dir_ + ": " + what_ + blocked;
        failure = StoreFailure::NotAFolder;
        return nullptr;
    }
    std::error_code ec;
    fs::create_directories(pathOf(dir_), ec);
    if (ec) {
        error = dir_ + ": " + what_ + " cannot be made: " + ec.message();
        failure = failureOf(ec);
        return nullptr;
    }
    std::string why;
    errno = 0;
    auto lock = folder::lockFile(path(lockFile_), why);
    if (!lock) {
        const int err = errno;
        error = path(lockFile_) + ": " + what_ + " cannot be locked: " + why;
        // What is in the lock's place tells the kind; else the system's
        // error in opening it (none where the system does not set errno).
        const fs::file_status st = fs::symlink_status(pathOf(path(lockFile_)), ec);
        if (fs::is_symlink(st)) failure = StoreFailure::LockIsLink;
        else if (fs::exists(st) && !fs::is_regular_file(st)) failure = StoreFailure::NotAFile;
        else failure = failureOf(std::error_code(err, std::generic_category()));
        return nullptr;
    }
    return lock;
}

}  // namespace hb::front
