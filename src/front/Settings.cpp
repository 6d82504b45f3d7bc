/*
 * Turns the settings into text and back, and carries that text through a Storage. Loading reads
 * the file whole and then parses it; saving formats the settings and then writes. The overloads
 * that take a path split it into folder and file name, build a FolderStorage for that one call,
 * and go through the same two helpers as the overloads that take a store. No state is kept between
 * calls.
 */
#include "front/Settings.h"

#include <cstdlib>
#include <filesystem>

#include "assets/FileAccess.h"
#include "front/FolderStorage.h"
#include "front/UserFolders.h"

namespace hb::front {

namespace {

using assets::files::pathOf;
using assets::files::textOf;

// A line or two; anything far larger is not the game's settings.
constexpr size_t kMaxSettingsBytes = 64 * 1024;

Settings loadFrom(Storage& storage, std::string_view name) {
    std::string text, error;
    // Too large a file also ends here with the defaults, and the store's error text is dropped.
    if (storage.read(name, kMaxSettingsBytes, text, error) != ReadStatus::Read) return {};
    return parseSettings(text);
}

bool saveTo(Storage& storage, std::string_view name, const Settings& settings, std::string& error) {
    return storage.write(name, formatSettings(settings), "the settings", error);
}

// The file at `path` as a file of its folder.
FolderStorage folderOf(const std::string& path) {
    return FolderStorage(textOf(pathOf(path).parent_path()), "the settings folder");
}
std::string nameOf(const std::string& path) { return textOf(pathOf(path).filename()); }

}  // namespace

std::string configFile(const std::string& name) {
    const std::string config = userConfigFolder();
    // Without the check for empty, the joined path would be relative to the current directory.
    return config.empty() ? "" : textOf(pathOf(config) / "highway-borvale" / pathOf(name));
}

std::unique_ptr<Storage> settingsFolder() {
    const std::string path = configFile(kSettingsFile);
    if (path.empty()) return nullptr;
    return std::make_unique<FolderStorage>(folderOf(path));
}

Settings parseSettings(std::string_view text) {
    Settings s;
    // Editors on some systems start a UTF-8 file with a byte-order mark.
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    for (size_t pos = 0; pos < text.size();) {
        size_t end = text.find('\n', pos);
        if (end == std::string_view::npos) end = text.size();
        std::string compact;
        for (char c : text.substr(pos, end - pos))
            if (c != ' ' && c != '\t' && c != '\r') compact += c;
        // Blanks are gone by now, so "mute =\ton\r" matches, while "# mute = on" has become
        // "#mute=on" and does not. Case counts, and of several mute lines the last wins.
        if (compact == "mute=on") s.muted = true;
        if (compact == "mute=off") s.muted = false;
        // After a last line without '\n' this is size + 1, which ends the loop too.
        pos = end + 1;
    }
    return s;
}

std::string formatSettings(const Settings& settings) {
    // The text is built afresh, so a save drops comments and other lines the player added.
    return std::string("# highway-borvale settings\n") + (settings.muted ? "mute = on\n" : "mute = off\n");
}

Settings loadSettings(Storage& storage) { return loadFrom(storage, kSettingsFile); }

bool saveSettings(Storage& storage, const Settings& settings, std::string& error) {
    return saveTo(storage, kSettingsFile, settings, error);
}

Settings loadSettings(const std::string& path) {
    if (path.empty()) return {};
    FolderStorage folder = folderOf(path);
    return loadFrom(folder, nameOf(path));
}

bool saveSettings(const std::string& path, const Settings& settings, std::string& error) {
    // Having no path counts as success, and `error` stays untouched.
    if (path.empty()) return true;
    FolderStorage folder = folderOf(path);
    return saveTo(folder, nameOf(path), settings, error);
}

}  // namespace hb::front
