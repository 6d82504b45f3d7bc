#include "front/FolderStorage.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "assets/AssetFiles.h"
#include "run/OutputFile.h"

namespace hb::front {

namespace {

namespace fs = std::filesystem;

// What keeps a file of that type from being written whole, or nullptr for
// a regular file.
const char* notAFile(mode_t mode) {
    if (S_ISREG(mode)) return nullptr;
    if (S_ISDIR(mode)) return "it is a folder, not a file";
    if (S_ISFIFO(mode)) return "it is a named pipe, not a file";
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "it is a device, not a file";
    return "it is not a plain file";
}

// The folder's lock, held while it lives: closing the file releases it.
// The lock file is opened without following a link (a link to nothing
// would make its target, wherever it points) and without waiting (a
// named pipe in its place), and must be a regular file.
class FolderLock final : public Storage::Lock {
public:
    explicit FolderLock(const std::string& path) {
        fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0644);
        if (fd_ < 0) {
            why_ = errno == ELOOP ? "it is a link, and the lock is never taken through one" : std::strerror(errno);
            return;
        }
        struct stat st {};
        if (::fstat(fd_, &st) != 0 || notAFile(st.st_mode) != nullptr) {
            why_ = notAFile(st.st_mode) != nullptr ? notAFile(st.st_mode) : std::strerror(errno);
            ::close(fd_);
            fd_ = -1;
            return;
        }
        ::flock(fd_, LOCK_EX);
    }
    ~FolderLock() override {
        if (fd_ >= 0) ::close(fd_);
    }
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;
    bool held() const { return fd_ >= 0; }
    const std::string& why() const { return why_; }

private:
    int fd_ = -1;
    std::string why_;
};

// Renames `from` to `to` unless something is at `to` already: 0, EEXIST
// when the name is taken, or the error that stopped it.
int renameUnlessTaken(const std::string& from, const std::string& to) {
#if defined(__GLIBC__) && defined(RENAME_NOREPLACE)
    // In one step, so that nothing can take the name between the look and the move.
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL && errno != ENOSYS) return errno;
    // A file system that cannot rename that way: look first.
#endif
    struct stat st {};
    if (::lstat(to.c_str(), &st) == 0) return EEXIST;
    return std::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

}  // namespace

ReadStatus readWholeFile(const std::string& path, size_t limit, std::string& text, std::string& error) {
    text.clear();
    assets::ReadProblem problem;
    if (assets::readBoundedFile(path, limit, text, problem)) return ReadStatus::Read;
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
    struct stat st {};
    if (::stat(path(name).c_str(), &st) == 0 && notAFile(st.st_mode) != nullptr) {
        error = path(name) + ": " + what + " cannot be written: " + notAFile(st.st_mode);
        return false;
    }
    run::OutputFile out;
    if (!out.open(path(name), error)) return false;
    out.write(bytes);
    return out.commit(what, error);
}

bool FolderStorage::remove(std::string_view name) {
    if (!plainFileName(name)) return false;
    std::error_code ec;
    fs::remove(path(name), ec);
    return !ec;
}

bool FolderStorage::exists(std::string_view name) {
    if (!plainFileName(name)) return false;
    std::error_code ec;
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
    for (int k = 1; k <= 1000; ++k) {
        const std::string to = std::string(wanted) + (k == 1 ? "" : "-" + std::to_string(k));
        const int err = renameUnlessTaken(from, path(to));
        if (err == 0) {
            keptAs = to;
            return true;
        }
        if (err != EEXIST) {
            reason = std::strerror(err);
            return false;
        }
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
        if (entry.size() < 2 + kTail || entry[0] != '.' || entry[entry.size() - kTail] != '.') continue;
        bool made = true;
        for (size_t i = entry.size() - kTail + 1; i < entry.size(); ++i) {
            const char c = entry[i];
            made = made && ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'));
        }
        const std::string_view name = std::string_view(entry).substr(1, entry.size() - 1 - kTail);
        struct stat st {};
        if (made && plainFileName(name) && of(name) && ::lstat(it->path().c_str(), &st) == 0 && S_ISREG(st.st_mode))
            ::unlink(it->path().c_str());
    }
}

std::unique_ptr<Storage::Lock> FolderStorage::lock(std::string& error) {
    std::error_code ec;
    fs::create_directories(dir_, ec);
    if (ec) {
        error = dir_ + ": " + what_ + " cannot be made: " + ec.message();
        return nullptr;
    }
    auto lock = std::make_unique<FolderLock>(path(lockFile_));
    if (!lock->held()) {
        error = path(lockFile_) + ": " + what_ + " cannot be locked: " + lock->why();
        return nullptr;
    }
    return lock;
}

}  // namespace hb::front
