// The program's standard output and error. On Windows the player's program
// is a window program, which gets no console of its own: when it was
// started from a console (a Command Prompt, PowerShell) and its output is
// not sent elsewhere, its --help, its messages and its headless runs'
// words go to that console (ConsoleWindows.cpp). Elsewhere they are
// already where they should be (ConsolePosix.cpp).
#pragma once

namespace hb::run {

void useStartingConsole();

}  // namespace hb::run
