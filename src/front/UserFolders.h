// Where the player's files go when no option names a folder, and the local
// time their names and dates are written in: where the systems differ.
// UserFoldersPosix.cpp: the XDG folders ($XDG_DATA_HOME, else
// ~/.local/share; $XDG_CONFIG_HOME, else ~/.config). UserFoldersWindows.cpp:
// the same variables when they hold an absolute path, else %APPDATA%.
#pragma once

#include <ctime>
#include <string>

namespace hb::front {

// The folder this user's programs keep their data in (the game's records
// go in its highway-borvale folder); "" when nothing tells where it is.
std::string userDataFolder();
// The folder this user's programs keep their settings in; "" when nothing
// tells where it is.
std::string userConfigFolder();

// The local time of `when`.
std::tm localTime(std::time_t when);
// The same; false when the system cannot tell the local time of `when`.
bool localTime(std::time_t when, std::tm& out);

}  // namespace hb::front
