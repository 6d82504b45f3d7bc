// The system calls under the program's output files (OutputFile): what is
// at the path an output goes to, the temporary file beside it, and putting
// it in place. FileSystemPosix.cpp and FileSystemWindows.cpp hold the two
// systems' ways; what OutputFile promises is the same on both.
#pragma once

#include <cstdio>
#include <string>

#include "assets/FileAccess.h"

namespace hb::run::fsys {

enum class Existing { Nothing, Folder, Pipe, RegularFile, OtherFile };

struct Look {
    Existing what = Existing::Nothing;
    unsigned permissions = 0;  // of a regular file: kept by the file that replaces it
};
// What is at `path` (through a link); false with an errno value in `error`
// when it cannot be told (nothing there is not an error).
bool lookAtOutput(const std::string& path, Look& look, int& error);

// True when `path` is a character device (a terminal, /dev/null; NUL or
// CON on Windows).
bool isDevice(const std::string& path);

// Opens a named pipe to write; fails with ENXIO, rather than waiting, when
// nothing reads it.
std::FILE* openPipe(const std::string& path, int& error);
// Opens something that is not a regular file (a terminal, a device) to
// write to it directly.
std::FILE* openInPlace(const std::string& path, int& error);

// The permissions a new file gets (the user's umask applied).
unsigned newFilePermissions();
// Makes a new file of the name `temporary`, whose last six characters
// ("XXXXXX") are replaced to make a name not yet taken, with those
// permissions, open to write in binary.
std::FILE* createTemporary(std::string& temporary, unsigned permissions, int& error);
// Gets what was written to the disk; false when that fails.
bool syncToDisk(std::FILE* file);
// Puts the file `from` in the place of `to`, replacing a file there, in
// one step; false with the reason in `why`.
bool replaceFile(const std::string& from, const std::string& to, std::string& why);
// Removes a file, quietly; safe in a signal handler.
void removeFile(const char* path);

#ifdef _WIN32
// Windows only: a path as the wide string the system's W calls take (the
// reader's own conversion, below this floor), and the system's own words
// for an error code (GetLastError's), as UTF-8, without the line end and
// full stop they come with.
using assets::files::widePath;
std::string systemErrorText(unsigned long code);
#endif

}  // namespace hb::run::fsys
