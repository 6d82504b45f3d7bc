// Standard output and error of a Windows window program: an output already
// sent to a file or a pipe stays there; one with nowhere to go is given the
// console of the program that started this one, when it has one, which
// shows the program's UTF-8 text as such until the program ends.
#include "run/Console.h"

#include <windows.h>

#include <cstdio>
#include <cstdlib>

namespace hb::run {

namespace {

// The console's own code page, given back when the program ends.
UINT gConsoleCodePage = 0;
void restoreCodePage() { ::SetConsoleOutputCP(gConsoleCodePage); }

bool hasWhereToGo(DWORD which) {
    const HANDLE h = ::GetStdHandle(which);
    return h != nullptr && h != INVALID_HANDLE_VALUE && ::GetFileType(h) != FILE_TYPE_UNKNOWN;
}

}  // namespace

void useStartingConsole() {
    const bool out = hasWhereToGo(STD_OUTPUT_HANDLE);
    const bool err = hasWhereToGo(STD_ERROR_HANDLE);
    if (out && err) return;
    if (!::AttachConsole(ATTACH_PARENT_PROCESS)) return;
    gConsoleCodePage = ::GetConsoleOutputCP();
    if (gConsoleCodePage != 0 && gConsoleCodePage != CP_UTF8 && ::SetConsoleOutputCP(CP_UTF8)) std::atexit(restoreCodePage);
    if (!out) std::freopen("CONOUT$", "w", stdout);
    if (!err) std::freopen("CONOUT$", "w", stderr);
}

}  // namespace hb::run
