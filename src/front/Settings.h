// The player's settings that outlive a session: for now whether the sound
// is muted. A plain-text file, settings.conf, in a Storage: on the desktop
// the XDG config folder, $XDG_CONFIG_HOME/highway-borvale/settings.conf
// (else ~/.config/...); on the page the browser's storage.
//
//     mute = on
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "front/Storage.h"

namespace hb::front {

// A file of the game's own in the XDG config folder (on Windows, without
// an absolute $XDG_CONFIG_HOME, %APPDATA%\highway-borvale); "" when
// nothing tells where that is.
std::string configFile(const std::string& name);

// The settings' file name in its store.
constexpr const char* kSettingsFile = "settings.conf";

// The desktop's store of the settings: the folder of configFile(kSettingsFile)
// (made when the file is first written); null when that cannot be told.
std::unique_ptr<Storage> settingsFolder();

struct Settings {
    bool muted = false;
};

// The file's text, and back; lines that are not settings are passed over,
// and so is a UTF-8 byte-order mark at the start.
Settings parseSettings(std::string_view text);
std::string formatSettings(const Settings& settings);

// The settings.conf of the store. A missing or unreadable file gives the
// defaults.
Settings loadSettings(Storage& storage);
// Writes the file whole; false with a reason.
bool saveSettings(Storage& storage, const Settings& settings, std::string& error);

// The same for the file at `path` (the folder is made when missing); ""
// keeps no settings.
Settings loadSettings(const std::string& path);
bool saveSettings(const std::string& path, const Settings& settings, std::string& error);

}  // namespace hb::front
