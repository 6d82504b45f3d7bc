// The program's arguments, as the UTF-8 text everything else holds. On
// Linux they are the bytes the program was given (ArgumentsPosix.cpp). On
// Windows the C runtime's argv is the command line in the system's code
// page, which cannot hold every name a file has: the command line is
// taken as the system holds it, in UTF-16, and made UTF-8 once, here
// (ArgumentsWindows.cpp).
#pragma once

#include <string>
#include <vector>

namespace hb::run {

// The arguments after the program's own name; false with the reason in
// `error` when one of them cannot be read as text.
bool programArguments(int argc, char** argv, std::vector<std::string>& args, std::string& error);

}  // namespace hb::run
