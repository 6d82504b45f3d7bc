// The output files' system calls on Linux and other POSIX systems.
#include "run/FileSystem.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace hb::run::fsys {

// Reads st_mode, the type bits and the permissions together: a regular file of mode 0100644 gives
// RegularFile with permissions 0644. A missing path is a success with a cleared Look, which tells
// the caller to make a new file.
bool lookAtOutput(const std::string& path, Look& look, int& error) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        look = Look{};
        if (errno == ENOENT) return true;
        error = errno;
        return false;
    }
    if (S_ISDIR(st.st_mode)) look.what = Existing::Folder;
    else if (S_ISFIFO(st.st_mode)) look.what = Existing::Pipe;
    else if (S_ISREG(st.st_mode)) look.what = Existing::RegularFile;
    else look.what = Existing::OtherFile;
    look.permissions = static_cast<unsigned>(st.st_mode & 07777);
    return true;
}

bool isDevice(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISCHR(st.st_mode);
}

std::FILE* openPipe(const std::string& path, int& error) {
    // Opened without waiting: a pipe nobody reads would block forever.
    const int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    // Without a reader the non-blocking open fails with ENXIO, which OutputFile::open puts into
    // words.
    if (fd < 0) {
        error = errno;
        return nullptr;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    // By now the descriptor blocks again, so a slow reader makes later writes wait instead of
    // failing with EAGAIN.
    std::FILE* file = ::fdopen(fd, "wb");
    if (file == nullptr) {
        error = errno;
        ::close(fd);
    }
    return file;
}

std::FILE* openInPlace(const std::string& path, int& error) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) error = errno;
    return file;
}

unsigned newFilePermissions() {
    // The mask can only be read by setting it, so it is put back at once. A mask of 022 gives
    // 0644.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return static_cast<unsigned>(0666 & ~mask);
}

std::FILE* createTemporary(std::string& temporary, unsigned permissions, int& error) {
    // mkstemp makes the file for its owner alone; fchmod then sets the wanted permissions. As
    // fchmod ignores the umask, newFilePermissions has to apply it beforehand.
    const int fd = ::mkstemp(temporary.data());
    if (fd < 0) {
        error = errno;
        return nullptr;
    }
    ::fchmod(fd, static_cast<mode_t>(permissions));
    std::FILE* file = ::fdopen(fd, "wb");
    if (file == nullptr) {
        error = errno;
        ::close(fd);
        ::unlink(temporary.c_str());
    }
    return file;
}

// fsync sees only what has left the stdio buffer, so the caller flushes first.
bool syncToDisk(std::FILE* file) { return ::fsync(::fileno(file)) == 0; }

bool replaceFile(const std::string& from, const std::string& to, std::string& why) {
    if (std::rename(from.c_str(), to.c_str()) == 0) return true;
    why = std::strerror(errno);
    return false;
}

void removeFile(const char* path) { ::unlink(path); }

}  // namespace hb::run::fsys
