// The system calls under the program's one careful file reader
// (readBoundedFile, readBoundedStream): what a path names, and a file
// opened to read. FileAccessPosix.cpp and FileAccessWindows.cpp hold the
// two systems' ways; the reader itself, its limits and its messages are
// the same on both. Below them, the one way a path's text becomes a path
// of the system (and a name the system gives becomes text again).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>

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

// Paths are UTF-8 text everywhere in the program. A path of the standard
// library (std::filesystem) is made from that text, and turned back into
// it, only by these two: on Windows the library's own conversions of narrow
// text go by the C library's code page, one byte to a character, which is
// not UTF-8. Text that is not UTF-8 gives an empty path on Windows, a path
// that is not Unicode an empty text (a name no file has).
std::filesystem::path pathOf(std::string_view text);
std::string textOf(const std::filesystem::path& path);

// Opens `path` to write in binary, as std::fopen(path, "wb") does.
std::FILE* openToWrite(const std::string& path);

#ifdef _WIN32
// Windows only: UTF-8 text as the UTF-16 the system's W calls take, and
// back. Both refuse what is not Unicode (bytes that are not UTF-8, a lone
// surrogate), rather than put a stand-in character there: false, and
// nothing in `into`.
bool toWide(std::string_view text, std::wstring& into);
bool toUtf8(std::wstring_view text, std::string& into);
// The path for a W call: empty, which names no file, when it is not UTF-8.
std::wstring widePath(const std::string& path);
#endif

}  // namespace hb::assets::files
