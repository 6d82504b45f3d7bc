#include "front/Settings.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <system_error>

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
    std::ifstream in(path);
    for (std::string line; in && std::getline(in, line);) {
        std::string compact;
        for (char c : line)
            if (c != ' ' && c != '\t' && c != '\r') compact += c;
        if (compact == "mute=on") s.muted = true;
        if (compact == "mute=off") s.muted = false;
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
