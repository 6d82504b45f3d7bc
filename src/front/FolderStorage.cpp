#include "front/FolderStorage.h"

#include <filesystem>
#include <system_error>

#include "assets/AssetFiles.h"
#include "front/FolderLock.h"
#include "run/OutputFile.h"

namespace hb::front {

namespace {

namespace fs = std::filesystem;

}  // namespace

ReadStatus readWholeFile(const std::string& path, size_t limit, std::string& text, std::string& error) {
    text.clear();
    assets::ReadProblem problem;
    if (assets::readBoundedFile(path, limit, text, problem)) return ReadStatus::Read;
    text.clear();
    switch (problem.failure) {
        case assets::ReadFailure::Missing: return ReadStatus::Missing;
        case assets::ReadFailure::TooLarge: return ReadStatus::TooLarge;
        case assets::ReadFailure::Unreadable:
            error = path + ": " + problem.why;
            return ReadStatus::Refused;
        default:
            // A folder, a named pipe, a device, a link to nothing: there is
            // something of that name, but it is not a file to read.
            error = problem.why;
            return ReadStatus::Broken;
    }
}

std::string FolderStorage::path(std::string_view name) const { return (fs::path(dir_) / name).string(); }

ReadStatus FolderStorage::read(std::string_view name, size_t limit, std::string& text, std::string& error) {
    text.clear();
    if (!plainFileName(name)) {
        error = path(name) + ": cannot be read: not a plain file name";
        return ReadStatus::Refused;
    }
    return readWholeFile(path(name), limit, text, error);
}

bool FolderStorage::write(std::string_view name, std::string_view bytes, const char* what, std::string& error) {
    if (!plainFileName(name)) {
        error = path(name) + ": cannot be written: not a plain file name";
        return false;
    }
    // A folder that cannot be made shows in the file's own error below.
    std::error_code ec;
    if (!dir_.empty()) fs::create_directories(dir_, ec);
    run::OutputFile out;
    if (!out.open(path(name), error)) return false;
    out.write(bytes);
    return out.commit(what, error);
}

bool FolderStorage::remove(std::string_view name) {
    if (!plainFileName(name)) return false;
    std::error_code ec;
    fs::remove(path(name), ec);
    return !ec;
}

bool FolderStorage::exists(std::string_view name) {
    if (!plainFileName(name)) return false;
    std::error_code ec;
    return fs::exists(fs::symlink_status(path(name), ec));
}

bool FolderStorage::moveAside(std::string_view name, std::string_view wanted, std::string& keptAs, std::string& reason) {
    if (!plainFileName(name) || !plainFileName(wanted)) {
        reason = "not a plain file name";
        return false;
    }
    const std::string from = path(name);
    for (int k = 1; k <= 1000; ++k) {
        const std::string to = std::string(wanted) + (k == 1 ? "" : "-" + std::to_string(k));
        const folder::Moved moved = folder::moveUnlessTaken(from, path(to), reason);
        if (moved == folder::Moved::Done) {
            keptAs = to;
            return true;
        }
        if (moved == folder::Moved::Failed) return false;
    }
    reason = "every name for it is taken";
    return false;
}

std::unique_ptr<Storage::Lock> FolderStorage::lock(std::string& error) {
    std::error_code ec;
    fs::create_directories(dir_, ec);
    if (ec) {
        error = dir_ + ": " + what_ + " cannot be made: " + ec.message();
        return nullptr;
    }
    std::string why;
    auto lock = folder::lockFile(path(lockFile_), why);
    if (!lock) {
        error = dir_ + ": " + what_ + " cannot be locked: " + why;
        return nullptr;
    }
    return lock;
}

}  // namespace hb::front
