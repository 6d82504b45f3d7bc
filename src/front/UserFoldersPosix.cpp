// The player's folders on Linux and other POSIX systems: the XDG base
// folders. A relative XDG folder is ignored, as the XDG rules say.
#include "front/UserFolders.h"

#include <cstdlib>
#include <filesystem>

#include "front/Controls.h"

namespace hb::front {

namespace {

std::string xdgFolder(const char* variable, const char* underHome) {
    namespace fs = std::filesystem;
    if (const char* dir = std::getenv(variable); dir != nullptr && dir[0] == '/') return dir;
    if (const char* home = std::getenv("HOME"); home != nullptr && home[0] == '/') return (fs::path(home) / underHome).string();
    return "";
}

}  // namespace

std::string userDataFolder() { return xdgFolder("XDG_DATA_HOME", ".local/share"); }
std::string userConfigFolder() { return xdgFolder("XDG_CONFIG_HOME", ".config"); }

std::string controlsFilePath() { return controlsFilePath(std::getenv("XDG_CONFIG_HOME"), std::getenv("HOME")); }

std::tm localTime(std::time_t when) {
    std::tm tm {};
    localtime_r(&when, &tm);
    return tm;
}

bool localTime(std::time_t when, std::tm& out) {
    out = std::tm {};
    return localtime_r(&when, &out) != nullptr;
}

}  // namespace hb::front
