// The page keeps no files on a disk: it always hands the run assembly the
// stores of the browser's storage, so the desktop's stores are none here.
#include "front/Players.h"

namespace hb::front {

DesktopStores::DesktopStores(const Options&, bool) {}

}  // namespace hb::front
