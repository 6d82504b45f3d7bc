// The window host's system calls on Linux: standard error pointed at
// /dev/null and back, and the compose table's variable.
#include "hosts/sdl/SdlSystem.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace hb::sdl::sys {

int quietStandardError() {
    const char* want = std::getenv("HB_SOUND_DIAGNOSTICS");
    if (want != nullptr && std::strcmp(want, "1") == 0) return -1;
    std::fflush(stderr);
    const int saved = ::dup(STDERR_FILENO);
    const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (saved >= 0 && null >= 0) ::dup2(null, STDERR_FILENO);
    if (null >= 0) ::close(null);
    return saved;
}

void restoreStandardError(int saved) {
    if (saved < 0) return;
    std::fflush(stderr);
    ::dup2(saved, STDERR_FILENO);
    ::close(saved);
}

void skipComposeTable() { ::setenv("XCOMPOSEFILE", "/dev/null", 0); }

}  // namespace hb::sdl::sys
