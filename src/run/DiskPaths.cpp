// Where paths on a disk lead: links followed, files told apart by their
// identity on the disk, the current folder looked in.
#include "run/OutputFile.h"

#include <filesystem>
#include <iterator>
#include <system_error>

#include "assets/FileAccess.h"

namespace hb::run {

namespace {

namespace fs = std::filesystem;
using assets::files::pathOf;
using assets::files::textOf;

}  // namespace

std::string linkedFile(const std::string& path) {
    std::error_code ec;
    const std::string resolved = textOf(fs::canonical(pathOf(path), ec));
    return ec ? std::string() : resolved;
}

bool sameFile(const std::string& a, const std::string& b) {
    std::error_code ec1, ec2;
    const bool ea = fs::exists(pathOf(a), ec1);
    const bool eb = fs::exists(pathOf(b), ec2);
    if (ea && eb) {
        // The same file on the same device (the file's own identity on
        // Windows, whose stat gives every file the same inode).
        std::error_code ec;
        return fs::equivalent(pathOf(a), pathOf(b), ec) && !ec;
    }
    if (ea != eb) return false;
    const fs::path ra = fs::weakly_canonical(pathOf(a), ec1);
    const fs::path rb = fs::weakly_canonical(pathOf(b), ec2);
    return !ec1 && !ec2 && ra == rb;
}

bool insideFolder(const std::string& path, const std::string& dir) {
    std::error_code ec1, ec2;
    const fs::path folder = fs::weakly_canonical(pathOf(dir), ec1);
    const fs::path file = fs::weakly_canonical(pathOf(path), ec2);
    if (ec1 || ec2) return false;
    auto f = folder.begin();
    auto p = file.begin();
    for (; f != folder.end(); ++f, ++p) {
        if (f->empty() && std::next(f) == folder.end()) return true;  // a trailing separator
        if (p == file.end() || *f != *p) return false;
    }
    return true;
}

bool regularFileInCurrentDir(const char* name) {
    std::error_code ec;
    return fs::is_regular_file(fs::current_path(ec) / pathOf(name), ec);
}

}  // namespace hb::run
