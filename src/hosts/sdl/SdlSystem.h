// What the window's host does differently on each system, around SDL:
// keeping the sound libraries' own diagnostics off the terminal, and the
// X input method's table of compose sequences. SdlSystemPosix.cpp does
// both on Linux; on Windows (SdlSystemWindows.cpp) there is nothing to do.
#pragma once

namespace hb::sdl::sys {

// Points standard error at the null device, unless HB_SOUND_DIAGNOSTICS=1
// asks for the diagnostics; returns what restoreStandardError needs.
int quietStandardError();
// Points standard error back where it was.
void restoreStandardError(int saved);

// Gives the X input method an empty table of compose sequences, unless
// the player names a table of their own.
void skipComposeTable();

}  // namespace hb::sdl::sys
