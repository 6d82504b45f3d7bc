// The system calls under the program's one careful file reader
// (readBoundedFile, readBoundedStream): what a path names, and a file
// opened to read. FileAccessPosix.cpp and FileAccessWindows.cpp hold the
// two systems' ways; the reader itself, its limits and its messages are
// the same on both.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace hb::assets::files {

enum class Kind { Regular, Folder, Pipe, Socket, Device, Other };

// What a path names (or a file opened), as the reader needs it.
struct Look {
    Kind kind = Kind::Other;
    int64_t size = 0;
};

enum class LookResult {
    Found,          // `look` says what is there
    Failed,         // nothing could be looked at: `error` says why (ENOENT or ENOTDIR: nothing there)
    LinkToNothing,  // a link to a file that does not exist
    LinkFailed,     // a link that cannot be followed: `error` says why
};
// Looks at `path`, through a link.
LookResult lookAt(const std::string& path, Look& look, int& error);

// A file opened to read, closed when this ends. Every failure gives an
// errno value in `error`.
class Reader {
public:
    Reader() = default;
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;
    ~Reader();

    // Opens `path` in binary; without `wait`, a named pipe does not wait
    // for its writer (and reads do not wait either, until block()).
    bool open(const std::string& path, bool wait, int& error);
    // What was opened (a named pipe may have taken the name since it was
    // looked at).
    bool look(Look& look, int& error) const;
    // Reads wait for their data from now on.
    bool block(int& error);
    // Reads at most `most` bytes (again when a signal cut it short): how
    // many, 0 at the end, -1 on an error.
    int64_t readSome(char* into, size_t most, int& error);

private:
    int fd_ = -1;
};

}  // namespace hb::assets::files
