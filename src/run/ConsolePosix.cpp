// Standard output and error on Linux and other POSIX systems: the ones the
// program was given.
#include "run/Console.h"

namespace hb::run {

void useStartingConsole() {}

}  // namespace hb::run
