// The web page's output files: the page keeps no files on a disk and
// names no output (its traces and replays are kept in memory, its records
// in the browser's storage), so an output cannot be opened and there is
// never one to put in place or to remove. The disk's ways (OutputFile.cpp
// and the system calls under it) stay out of the page's download.
#include "run/OutputFile.h"

#include <cerrno>

namespace hb::run {

bool OutputFile::open(const std::string& path, std::string& error) {
    discard();
    failed_ = false;
    path_ = path;
    error = path + ": cannot be written: the page keeps no files";
    failure_ = {ENOTSUP, std::generic_category()};
    return false;
}

bool OutputFile::isOpen() const { return false; }

void OutputFile::write(std::string_view) {}

void OutputFile::fail(int err) {
    if (!failed_ && err != 0) failure_ = {err, std::generic_category()};
    failed_ = true;
}

bool OutputFile::commit(const char*, std::string&) { return true; }

void OutputFile::discard() {
    file_ = nullptr;
    slot_ = -1;
}

void OutputFile::removeAllPending() {}

bool isDevice(const std::string&) { return false; }

}  // namespace hb::run
