// The file reader's system calls on Linux and other POSIX systems (the web
// page's too): lstat and stat, open without waiting, fstat and read.
#include "assets/FileAccess.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace hb::assets::files {

namespace {

// A symbolic link would come out as Other; lookAt follows links before it asks.
Kind kindOf(mode_t mode) {
    if (S_ISREG(mode)) return Kind::Regular;
    if (S_ISDIR(mode)) return Kind::Folder;
    if (S_ISFIFO(mode)) return Kind::Pipe;
    if (S_ISSOCK(mode)) return Kind::Socket;
    if (S_ISCHR(mode) || S_ISBLK(mode)) return Kind::Device;
    return Kind::Other;
}

Look lookOf(const struct stat& st) { return Look{kindOf(st.st_mode), static_cast<int64_t>(st.st_size)}; }

}  // namespace

// lstat comes first because stat alone gives ENOENT both for a missing name and for a link to
// nothing. For a link, the second call overwrites `st` with the target's data. `look` is written
// on success alone.
LookResult lookAt(const std::string& path, Look& look, int& error) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) {
        error = errno;
        return LookResult::Failed;
    }
    if (S_ISLNK(st.st_mode) && ::stat(path.c_str(), &st) != 0) {
        error = errno;
        return error == ENOENT ? LookResult::LinkToNothing : LookResult::LinkFailed;
    }
    look = lookOf(st);
    return LookResult::Found;
}

Reader::~Reader() {
    if (fd_ >= 0) ::close(fd_);
}

bool Reader::open(const std::string& path, bool wait, int& error) {
    // O_NONBLOCK lets a named pipe without a writer open at once; O_CLOEXEC keeps the descriptor
    // from programs started by exec.
    fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | (wait ? 0 : O_NONBLOCK));
    if (fd_ < 0) error = errno;
    return fd_ >= 0;
}

bool Reader::look(Look& look, int& error) const {
    struct stat st {};
    if (::fstat(fd_, &st) != 0) {
        error = errno;
        return false;
    }
    look = lookOf(st);
    return true;
}

bool Reader::block(int& error) {
    // The current flags are read first so that clearing O_NONBLOCK leaves the others set.
    const int flags = ::fcntl(fd_, F_GETFL);
    if (flags < 0 || ::fcntl(fd_, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        error = errno;
        return false;
    }
    return true;
}

// May return fewer bytes than `most` before the end. While O_NONBLOCK is set, an empty pipe with a
// writer gives EAGAIN, returned as -1 and not retried.
int64_t Reader::readSome(char* into, size_t most, int& error) {
    for (;;) {
        const ssize_t n = ::read(fd_, into, most);
        if (n >= 0) return n;
        if (errno != EINTR) {
            error = errno;
            return -1;
        }
    }
}

// POSIX paths are plain bytes, so both directions pass the text through unchanged, even when it is
// not UTF-8.
std::filesystem::path pathOf(std::string_view text) { return std::filesystem::path(text); }
std::string textOf(const std::filesystem::path& path) { return path.string(); }

std::FILE* openToWrite(const std::string& path) { return std::fopen(path.c_str(), "wb"); }

}  // namespace hb::assets::files
