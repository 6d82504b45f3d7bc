// The folder's lock and its careful rename on Windows: LockFileEx on the
// lock file, and MoveFileExW, which never replaces a file unless asked to.
#include "front/FolderLock.h"

#include <windows.h>

#include <string>

#include "run/FileSystem.h"

namespace hb::front::folder {

namespace {

using run::fsys::systemErrorText;
using run::fsys::widePath;

// The folder's lock, held while it lives: closing the file releases it.
class FolderLock final : public Storage::Lock {
public:
    explicit FolderLock(HANDLE file) : file_(file) {
        OVERLAPPED at{};
        // The whole file, however long; waits while another game holds it.
        ::LockFileEx(file_, LOCKFILE_EXCLUSIVE_LOCK, 0, MAXDWORD, MAXDWORD, &at);
    }
    ~FolderLock() override {
        OVERLAPPED at{};
        ::UnlockFileEx(file_, 0, MAXDWORD, MAXDWORD, &at);
        ::CloseHandle(file_);
    }
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

private:
    HANDLE file_;
};

}  // namespace

std::unique_ptr<Storage::Lock> lockFile(const std::string& path, std::string& why) {
    const HANDLE file = ::CreateFileW(widePath(path).c_str(), GENERIC_READ | GENERIC_WRITE,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        why = systemErrorText(::GetLastError());
        return nullptr;
    }
    return std::make_unique<FolderLock>(file);
}

Moved moveUnlessTaken(const std::string& from, const std::string& to, std::string& why) {
    // Without MOVEFILE_REPLACE_EXISTING a name that is taken is an error,
    // in the same step as the move.
    if (::MoveFileExW(widePath(from).c_str(), widePath(to).c_str(), MOVEFILE_WRITE_THROUGH)) return Moved::Done;
    const DWORD code = ::GetLastError();
    if (code == ERROR_ALREADY_EXISTS || code == ERROR_FILE_EXISTS) return Moved::NameTaken;
    why = systemErrorText(code);
    return Moved::Failed;
}

}  // namespace hb::front::folder
