// Standard output and error of a Windows window program: an output already
// sent to a file or a pipe stays there; one with nowhere to go is given the
// console of the program that started this one, when it has one. A console
// written to shows the program's UTF-8 text as such (the accents of the
// game's words and of the names of files) until the program ends.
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

bool isConsole(DWORD which) {
    DWORD mode = 0;
    return ::GetConsoleMode(::GetStdHandle(which), &mode) != 0;
}

// The console reads what is written to it as UTF-8 from now on.
void speakUtf8() {
    if (gConsoleCodePage != 0) return;
    gConsoleCodePage = ::GetConsoleOutputCP();
    if (gConsoleCodePage != 0 && gConsoleCodePage != CP_UTF8 && ::SetConsoleOutputCP(CP_UTF8)) std::atexit(restoreCodePage);
}

}  // namespace

void useStartingConsole() {
    const bool out = hasWhereToGo(STD_OUTPUT_HANDLE);
    const bool err = hasWhereToGo(STD_ERROR_HANDLE);
    // Given a console already (started with its handles): it is the
    // console's code page that says how the bytes show.
    if (out && err) {
        if (isConsole(STD_OUTPUT_HANDLE) || isConsole(STD_ERROR_HANDLE)) speakUtf8();
        return;
    }
    if (!::AttachConsole(ATTACH_PARENT_PROCESS)) return;
    speakUtf8();
    if (!out) std::freopen("CONOUT$", "w", stdout);
    if (!err) std::freopen("CONOUT$", "w", stderr);
}

}  // namespace hb::run
