#include "front/Settings.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string_view>
#include <system_error>

#include "assets/AssetFiles.h"
#include "run/OutputFile.h"

namespace hb::front {

namespace fs = std::filesystem;

std::string configFile(const std::string& name) {
    if (const char* config = std::getenv("XDG_CONFIG_HOME"); config != nullptr && config[0] == '/')
        return (fs::path(config) / "highway-borvale" / name).string();
    if (const char* home = std::getenv("HOME"); home != nullptr && home[0] == '/')
        return (fs::path(home) / ".config" / "highway-borvale" / name).string();
    return "";
}

Settings loadSettings(const std::string& path) {
    Settings s;
    // The settings are a line or two; a file far larger is not theirs.
    constexpr size_t kMaxSettingsBytes = 64 * 1024;
    std::string text;
    if (std::string error; !assets::readBoundedFile(path, kMaxSettingsBytes, text, error)) return s;
    for (std::string_view rest = text; !rest.empty();) {
        const size_t end = std::min(rest.find('\n'), rest.size());
        std::string compact;
        for (char c : rest.substr(0, end))
            if (c != ' ' && c != '\t' && c != '\r') compact += c;
        if (compact == "mute=on") s.muted = true;
        if (compact == "mute=off") s.muted = false;
        rest.remove_prefix(std::min(end + 1, rest.size()));
    }
    return s;
}

bool saveSettings(const std::string& path, const Settings& settings, std::string& error) {
    if (path.empty()) return true;
    std::error_code ec;
    fs::create_directories(fs::path(path).parent_path(), ec);
    run::OutputFile out;
    if (!out.open(path, error)) return false;
    out.write("# highway-borvale settings\n");
    out.write(settings.muted ? "mute = on\n" : "mute = off\n");
    return out.commit("the settings", error);
}

}  // namespace hb::front
