// The player's settings that outlive a session: for now whether the sound
// is muted. A plain-text file in the XDG config folder,
// $XDG_CONFIG_HOME/highway-borvale/settings.conf (else ~/.config/...):
//
//     mute = on
#pragma once

#include <string>

namespace hb::front {

// A file of the game's own in the XDG config folder; "" when neither
// $XDG_CONFIG_HOME nor $HOME tells where that is.
std::string configFile(const std::string& name);

struct Settings {
    bool muted = false;
};

// A missing or unreadable file gives the defaults, and so does one that is
// not a regular file (a folder, a named pipe, a device: never waited on)
// or that is larger than 64 KiB.
Settings loadSettings(const std::string& path);
// Writes the file whole (the folder is made when missing); false with a reason.
bool saveSettings(const std::string& path, const Settings& settings, std::string& error);

}  // namespace hb::front
