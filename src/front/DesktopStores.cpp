// The desktop's stores: folders on the disk. (The page has its own, in the
// browser's storage, and no disk code in its download: DesktopStoresWeb.cpp.)
#include "front/Players.h"

namespace hb::front {

DesktopStores::DesktopStores(const Options& options, bool windowed) {
    if (options.classic) return;
    if (const std::string dir = watching(options) ? "" : recordsDirFor(options, windowed); !dir.empty()) records = recordsFolder(dir);
    // The settings are the window's (a headless run has no sound to mute).
    if (windowed) settings = settingsFolder();
}

}  // namespace hb::front
