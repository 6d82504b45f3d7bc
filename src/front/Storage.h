// A place where the players' files are kept: the records table with its
// replays, the settings. The desktop keeps them in a folder on disk
// (FolderStorage), the page in the browser's storage (WebStorage), the
// tests in memory (MemoryStorage); the records and the settings are the
// same code over any of them.
//
// A file is known by a plain name within the store ("records.txt", never a
// path); it is read whole, written whole (a reader sees the old file or the
// new one, never half of either) and removed by that name.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace hb::front {

// What reading a file whole gave.
enum class ReadStatus {
    Read,      // the text is the whole file
    Missing,   // there is no such file: not an error
    Refused,   // it could not be opened; the error says why, naming it
    Broken,    // it is not a file to read (a folder, a pipe), or could not be read through; `error` may say why, without the name
    TooLarge,  // it holds more than the most the reader asked for
};

// What kept a file from being written, or the store from being locked, in
// the few kinds the player is told of (the card after a game that could
// not be kept says which).
enum class StoreFailure {
    None,
    Full,        // no room left: a full disk, a full quota
    ReadOnly,    // the folder or its disk takes no writing, or no writing of ours
    NotAFolder,  // the folder is a file (or a file stands where it would be made)
    NotAFile,    // something that is not a file (a folder, a pipe) stands in the file's place
    LockIsLink,  // the lock file is a link, and the lock is never taken through one
    Refused,     // the store refused it (a browser's storage turned off or full)
    Other,       // anything else; the message says what
};

// A plain file name: not empty, not "." or "..", no '/' and no NUL.
inline bool plainFileName(std::string_view name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
           name.find('\0') == std::string_view::npos;
}

// The names a file kept aside may take, in turn: `wanted`, then `wanted`-2,
// -3 and so on, up to kAsideNames of them (moveAside's rule, and the
// records' own copy of a table kept aside).
inline constexpr int kAsideNames = 1000;
inline std::string asideName(std::string_view wanted, int k) {
    return std::string(wanted) + (k == 1 ? "" : "-" + std::to_string(k));
}

class Storage {
public:
    virtual ~Storage() = default;

    // The store's lock, held while this lives.
    class Lock {
    public:
        virtual ~Lock() = default;
    };

    // How a file of the store is named in messages (a folder's file: its path).
    virtual std::string path(std::string_view name) const = 0;

    // Reads the file whole into `text`, when it holds at most `limit` bytes.
    // Anything but Read leaves `text` empty; Refused fills `error`.
    virtual ReadStatus read(std::string_view name, size_t limit, std::string& text, std::string& error) = 0;

    // Replaces the file whole with `bytes`, or leaves it as it was. False
    // with a message naming the file and `what` it is ("the records table"),
    // and the kind of the failure.
    virtual bool write(std::string_view name, std::string_view bytes, const char* what, std::string& error,
                       StoreFailure& failure) = 0;
    bool write(std::string_view name, std::string_view bytes, const char* what, std::string& error) {
        StoreFailure failure = StoreFailure::None;
        return write(name, bytes, what, error, failure);
    }

    // Removes the file; a missing one is no error.
    virtual bool remove(std::string_view name) = 0;

    virtual bool exists(std::string_view name) = 0;

    // The names of the regular files in the store, in no order, for the
    // tidying a writer that holds the lock does (the replays no record
    // names, the tables kept aside). A store that cannot list its files
    // lists none, and nothing of it is tidied that way.
    virtual std::vector<std::string> names() { return {}; }

    // Whether the file of that name is the file at `path` on the disk (also
    // through a link or under another spelling of the path). A store that
    // keeps no files on the disk has none of them.
    virtual bool isFileAt(std::string_view name, const std::string& path) {
        (void)name, (void)path;
        return false;
    }

    // Renames the file to `wanted`, or, when a file of that name is there
    // already, to `wanted`-2, -3 and so on: an earlier file is never
    // replaced. `keptAs` is the name it got; false with `reason` (the
    // system's words alone) when it could not be moved.
    virtual bool moveAside(std::string_view name, std::string_view wanted, std::string& keptAs, std::string& reason) = 0;

    // Removes what writes of the files `of` accepts left behind when they
    // were cut short (a killed program's temporary files beside them), for
    // a writer that holds the lock: no other writer of those files can be
    // at work then. A store whose writes leave nothing behind has nothing
    // to remove.
    virtual void removeLeftovers(const std::function<bool(std::string_view name)>& of) { (void)of; }

    // Takes the store's lock, for a change made of several files (reading
    // the table afresh, writing a replay and then the table) that another
    // writer must not cut into. Null with a message, and the kind of the
    // failure, when it cannot be had. A store with a single writer hands
    // back a lock that does nothing.
    virtual std::unique_ptr<Lock> lock(std::string& error, StoreFailure& failure) = 0;
    std::unique_ptr<Lock> lock(std::string& error) {
        StoreFailure failure = StoreFailure::None;
        return lock(error, failure);
    }
};

}  // namespace hb::front
