// A file the program writes for the user: a trace, a screenshot, a
// recording. It is written to a temporary file beside it and renamed into
// place only when it is complete, so that a file already there is either
// kept whole (the run failed, or was cut short before it could finish) or
// replaced whole. An output that is not a regular file (a terminal,
// /dev/null, /dev/full, a pipe) is written to directly, as renaming over
// it would replace the device or the pipe.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>
#include <system_error>

namespace hb::run {

class OutputFile {
public:
    OutputFile() = default;
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    // An output that was never committed is discarded: the file that was
    // there before stays as it was.
    ~OutputFile() { discard(); }

    // Makes the temporary file (or opens the device or pipe); false with a
    // reason that names the file. Nothing of an existing file changes yet.
    bool open(const std::string& path, std::string& error);
    // (Not inline: the page's, which never opens one, says so at once, and
    // what writes only to an open file stays out of its download.)
    bool isOpen() const;
    const std::string& path() const { return path_; }

    // Writes at the end of what was written; a failure is remembered and
    // reported by commit.
    void write(std::string_view bytes);
    bool failed() const { return failed_; }

    // Completes the file and puts it in place; false with a reason naming
    // the file and `what` it is ("the trace") when anything of it could
    // not be written.
    bool commit(const char* what, std::string& error);
    // Drops what was written; the file that was there before stays.
    void discard();

    // The system's error behind the last failure of open or commit (none
    // when the system did not say), so that a caller can tell a full disk
    // from a folder it may not write in.
    const std::error_code& failure() const { return failure_; }

    // The temporary files of every output not yet committed, for a signal
    // handler that must remove them before the program ends at once.
    static void removeAllPending();

private:
    // Remembers a failure to write, with the system's error number when it
    // gave one.
    void fail(int err);

    std::FILE* file_ = nullptr;
    std::string path_;       // where the output goes
    std::string target_;     // the file renamed over: the path, or the file a link there points to
    std::string temporary_;  // where it is written meanwhile; empty when written in place
    bool failed_ = false;
    std::error_code failure_;
    int slot_ = -1;          // its place in the list removeAllPending walks
};

// The questions about paths on a disk below are answered in DiskPaths.cpp;
// the web page, which keeps no files on a disk, answers them in
// DiskPathsWeb.cpp without the disk's path resolution.

// The file a link at `path` leads to, every link on the way followed;
// empty when it cannot be told.
std::string linkedFile(const std::string& path);
// True when the two paths name the same file: the same device and inode
// where both exist, the same resolved path otherwise.
bool sameFile(const std::string& a, const std::string& b);
// True when `path` is a character device (a terminal, /dev/null).
bool isDevice(const std::string& path);
// True when `path` lies inside the folder `dir` (or is that folder).
bool insideFolder(const std::string& path, const std::string& dir);
// True when a regular file (not a folder) of that name is in the current
// directory: how the game looks for its cheat file.
bool regularFileInCurrentDir(const char* name);

}  // namespace hb::run
