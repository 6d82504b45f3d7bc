// The web page's file access: the page keeps no files and reads none (its
// replays, records and settings come from the page and the browser's
// storage), so nothing is ever there to look at, open or write, and the
// system calls of the disk's ways (FileAccessPosix.cpp) stay out of its
// download.
#include "assets/FileAccess.h"

#include <cerrno>

namespace hb::assets::files {

LookResult lookAt(const std::string&, Look&, int& error) {
    error = ENOENT;
    return LookResult::Failed;
}

Reader::~Reader() { fd_ = -1; }

bool Reader::open(const std::string&, bool, int& error) {
    error = ENOENT;
    return false;
}

bool Reader::look(Look&, int& error) const {
    error = EBADF;
    return false;
}

bool Reader::block(int& error) {
    error = EBADF;
    return false;
}

int64_t Reader::readSome(char*, size_t, int& error) {
    error = EBADF;
    return -1;
}

std::filesystem::path pathOf(std::string_view text) { return std::filesystem::path(text); }
std::string textOf(const std::filesystem::path& path) { return path.string(); }

std::FILE* openToWrite(const std::string&) {
    errno = ENOTSUP;
    return nullptr;
}

}  // namespace hb::assets::files
