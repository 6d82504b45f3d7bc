// The player's folders on Windows: an XDG variable that holds an absolute
// path still says where (the tests and portable setups use them), else
// the user's roaming application data folder, %APPDATA%. The variables are
// read as the system holds them, in UTF-16, and made the program's UTF-8:
// the C library's getenv would give them in the code page of the system,
// which cannot hold every name a user's folder has.
#include "front/UserFolders.h"

#include <cstdlib>
#include <filesystem>

#include "assets/FileAccess.h"
#include "front/Controls.h"
#include "front/Settings.h"

namespace hb::front {

namespace {

// The variable's value when it is an absolute path, else "".
std::string absoluteFolder(const wchar_t* variable) {
    const wchar_t* value = ::_wgetenv(variable);
    std::string text;
    if (value == nullptr || !std::filesystem::path(value).is_absolute() || !assets::files::toUtf8(value, text)) return "";
    return text;
}

std::string folder(const wchar_t* variable) {
    const std::string dir = absoluteFolder(variable);
    return dir.empty() ? absoluteFolder(L"APPDATA") : dir;
}

}  // namespace

std::string userDataFolder() { return folder(L"XDG_DATA_HOME"); }
std::string userConfigFolder() { return folder(L"XDG_CONFIG_HOME"); }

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
