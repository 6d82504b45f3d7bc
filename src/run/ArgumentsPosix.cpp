// The arguments on Linux: argv as it is.
#include "run/Arguments.h"

namespace hb::run {

bool programArguments(int argc, char** argv, std::vector<std::string>& args, std::string& /*error*/) {
    args.assign(argv + 1, argv + argc);
    return true;
}

}  // namespace hb::run
