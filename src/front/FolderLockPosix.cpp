// The folder's lock and its careful rename on Linux and other POSIX
// systems: an flock on the lock file, and renameat2 without replacing.
#include "front/FolderLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace hb::front::folder {

namespace {

// The folder's lock, held while it lives: closing the file releases it.
class FolderLock final : public Storage::Lock {
public:
    explicit FolderLock(int fd) : fd_(fd) { ::flock(fd_, LOCK_EX); }
    ~FolderLock() override { ::close(fd_); }
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

private:
    int fd_;
};

}  // namespace

std::unique_ptr<Storage::Lock> lockFile(const std::string& path, std::string& why) {
    // Opened without following a link (a link to nothing would make its
    // target, wherever it points) and without waiting (a named pipe in its
    // place), and it must be a regular file.
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0644);
    if (fd < 0) {
        why = errno == ELOOP ? "it is a link, and the lock is never taken through one" : std::strerror(errno);
        return nullptr;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        why = S_ISDIR(st.st_mode)    ? "it is a folder, not a file"
              : S_ISFIFO(st.st_mode) ? "it is a named pipe, not a file"
              : S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode) ? "it is a device, not a file"
                                                           : "it is not a plain file";
        ::close(fd);
        return nullptr;
    }
    return std::make_unique<FolderLock>(fd);
}

Moved moveUnlessTaken(const std::string& from, const std::string& to, std::string& why) {
    int err = 0;
#if defined(__GLIBC__) && defined(RENAME_NOREPLACE)
    // In one step, so that nothing can take the name between the look and the move.
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return Moved::Done;
    err = errno;
    // A file system that cannot rename that way: look first.
    if (err == EINVAL || err == ENOSYS) err = 0;
#endif
    if (err == 0) {
        struct stat st {};
        if (::lstat(to.c_str(), &st) == 0) return Moved::NameTaken;
        if (std::rename(from.c_str(), to.c_str()) == 0) return Moved::Done;
        err = errno;
    }
    if (err == EEXIST) return Moved::NameTaken;
    why = std::strerror(err);
    return Moved::Failed;
}

}  // namespace hb::front::folder
