// The window host on Windows: SDL's Windows sound backends write nothing
// to standard error, and there is no X input method.
#include "hosts/sdl/SdlSystem.h"

namespace hb::sdl::sys {

int quietStandardError() { return -1; }
void restoreStandardError(int /*saved*/) {}
void skipComposeTable() {}

}  // namespace hb::sdl::sys
