// The file reader's system calls on Windows: the C runtime's wide-path
// stat and open, always in binary. Windows has no links of the POSIX kind
// to follow, and no named pipes in the file system, so nothing here can
// wait for a writer.
#include "assets/FileAccess.h"

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <filesystem>

namespace hb::assets::files {

namespace {

Kind kindOf(unsigned short mode) {
    switch (mode & _S_IFMT) {
        case _S_IFREG: return Kind::Regular;
        case _S_IFDIR: return Kind::Folder;
        case _S_IFIFO: return Kind::Pipe;
        case _S_IFCHR: return Kind::Device;  // NUL, CON
        default: return Kind::Other;
    }
}

}  // namespace

LookResult lookAt(const std::string& path, Look& look, int& error) {
    struct _stat64 st {};
    if (::_wstat64(std::filesystem::path(path).c_str(), &st) != 0) {
        error = errno;
        return LookResult::Failed;
    }
    look = Look{kindOf(st.st_mode), static_cast<int64_t>(st.st_size)};
    return LookResult::Found;
}

Reader::~Reader() {
    if (fd_ >= 0) ::_close(fd_);
}

bool Reader::open(const std::string& path, bool /*wait*/, int& error) {
    fd_ = ::_wopen(std::filesystem::path(path).c_str(), _O_RDONLY | _O_BINARY | _O_NOINHERIT);
    if (fd_ < 0) error = errno;
    return fd_ >= 0;
}

bool Reader::look(Look& look, int& error) const {
    struct _stat64 st {};
    if (::_fstat64(fd_, &st) != 0) {
        error = errno;
        return false;
    }
    look = Look{kindOf(st.st_mode), static_cast<int64_t>(st.st_size)};
    return true;
}

bool Reader::block(int& /*error*/) { return true; }

int64_t Reader::readSome(char* into, size_t most, int& error) {
    const int n = ::_read(fd_, into, static_cast<unsigned>(std::min<size_t>(most, INT_MAX)));
    if (n < 0) error = errno;
    return n;
}

}  // namespace hb::assets::files
