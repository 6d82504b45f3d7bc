// The web page's answers about paths on a disk: the page keeps no files on
// a disk (its replays and traces are in memory, its records in the
// browser's storage) and names no output file, so no path leads anywhere
// and a path is only ever the same as itself. The disk's path resolution
// (DiskPaths.cpp) stays out of the page's download.
#include "run/OutputFile.h"

namespace hb::run {

std::string linkedFile(const std::string&) { return {}; }

bool sameFile(const std::string& a, const std::string& b) { return a == b; }

bool insideFolder(const std::string&, const std::string&) { return false; }

bool regularFileInCurrentDir(const char*) { return false; }

}  // namespace hb::run
