// The desktop's store: a folder on disk. A file is written to a temporary
// file beside it and renamed into place (run::OutputFile); the folder is
// made when the first file is written; the lock is a lock on a lock file
// in the folder, so that two windows ending games at once take turns.
#pragma once

#include <string>

#include "front/Storage.h"

namespace hb::front {

class FolderStorage final : public Storage {
public:
    // `what` names the folder in messages ("the records folder"); `lockFile`
    // is the name of the file in it that lock() takes.
    explicit FolderStorage(std::string dir, std::string what = "the folder", std::string lockFile = "lock")
        : dir_(std::move(dir)), what_(std::move(what)), lockFile_(std::move(lockFile)) {}
    const std::string& dir() const { return dir_; }

    std::string path(std::string_view name) const override;
    // A folder that is a file (or that a file keeps from being made) is
    // no folder with nothing in it: reading any file of it is refused.
    ReadStatus read(std::string_view name, size_t limit, std::string& text, std::string& error) override;
    using Storage::write;
    bool write(std::string_view name, std::string_view bytes, const char* what, std::string& error,
               StoreFailure& failure) override;
    bool remove(std::string_view name) override;
    bool exists(std::string_view name) override;
    // The regular files of the folder (not what links point to).
    std::vector<std::string> names() override;
    bool isFileAt(std::string_view name, const std::string& path) override;
    bool moveAside(std::string_view name, std::string_view wanted, std::string& keptAs, std::string& reason) override;
    // The temporary files run::OutputFile makes beside a file it writes
    // (".NAME.XXXXXX"), for the names `of` accepts.
    void removeLeftovers(const std::function<bool(std::string_view name)>& of) override;
    // Makes the folder when it is missing, then waits for its lock.
    using Storage::lock;
    std::unique_ptr<Lock> lock(std::string& error, StoreFailure& failure) override;

private:
    // When the folder is a file, or a file stands where it would be made:
    // what follows "DIR: the folder" in the message that says so
    // (" is a file, not a folder"); else "".
    std::string notAFolder() const;

    std::string dir_;
    std::string what_;
    std::string lockFile_;
};

// Reads the file at `path` whole, when it holds at most `limit` bytes.
ReadStatus readWholeFile(const std::string& path, size_t limit, std::string& text, std::string& error);

}  // namespace hb::front
