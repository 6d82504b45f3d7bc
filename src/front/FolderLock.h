// Where the systems differ for a folder of the player's files
// (FolderStorage): the lock that makes two games take turns at the folder,
// and moving a file to a name only when nothing has that name yet.
// FolderLockPosix.cpp and FolderLockWindows.cpp hold the two ways.
#pragma once

#include <memory>
#include <string>

#include "front/Storage.h"

namespace hb::front::folder {

// Waits for the lock of the file at `path` (made when it is missing) and
// holds it while the returned lock lives; nullptr with the reason in `why`
// when the file cannot be made or opened.
std::unique_ptr<Storage::Lock> lockFile(const std::string& path, std::string& why);

enum class Moved { Done, NameTaken, Failed };
// Renames `from` to `to` unless something is at `to` already; Failed with
// the reason in `why`.
Moved moveUnlessTaken(const std::string& from, const std::string& to, std::string& why);

}  // namespace hb::front::folder
