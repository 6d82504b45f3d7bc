// The arguments on Windows: the UTF-16 command line, split as the C
// runtime splits it, each argument made UTF-8.
#include "run/Arguments.h"

#include <windows.h>

#include <shellapi.h>

#include <utility>

#include "assets/FileAccess.h"

namespace hb::run {

bool programArguments(int /*argc*/, char** /*argv*/, std::vector<std::string>& args, std::string& error) {
    args.clear();
    int count = 0;
    wchar_t** wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    if (wide == nullptr) {
        error = "the command line cannot be read";
        return false;
    }
    bool read = true;
    for (int i = 1; i < count && read; ++i) {
        std::string arg;
        read = assets::files::toUtf8(wide[i], arg);
        if (read) args.push_back(std::move(arg));
        else error = "argument " + std::to_string(i) + " of the command line is not Unicode text";
    }
    ::LocalFree(wide);
    return read;
}

}  // namespace hb::run
