// Placeholder: replaced by the soak runner.
#include "platform/headless/Soak.h"

#include <cstdio>

namespace hb {

int runSoak(Session&) {
    std::fprintf(stderr, "highway-borvale: --soak is not built yet\n");
    return 1;
}

}  // namespace hb
