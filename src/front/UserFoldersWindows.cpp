// The player's folders on Windows: an XDG variable that holds an absolute
// path still says where (the tests and portable setups use them), else
// the user's roaming application data folder, %APPDATA%.
#include "front/UserFolders.h"

#include <cstdlib>
#include <filesystem>

#include "front/Controls.h"
#include "front/Settings.h"

namespace hb::front {

namespace {

std::string folder(const char* variable) {
    namespace fs = std::filesystem;
    if (const char* dir = std::getenv(variable); dir != nullptr && dir[0] != '\0' && fs::path(dir).is_absolute()) return dir;
    if (const char* appData = std::getenv("APPDATA"); appData != nullptr && appData[0] != '\0' && fs::path(appData).is_absolute())
        return appData;
    return "";
}

}  // namespace

std::string userDataFolder() { return folder("XDG_DATA_HOME"); }
std::string userConfigFolder() { return folder("XDG_CONFIG_HOME"); }

std::string controlsFilePath() { return configFile("controls.conf"); }

std::tm localTime(std::time_t when) {
    std::tm tm {};
    localtime_s(&tm, &when);
    return tm;
}

bool localTime(std::time_t when, std::tm& out) {
    out = std::tm {};
    return localtime_s(&out, &when) == 0;
}

}  // namespace hb::front
