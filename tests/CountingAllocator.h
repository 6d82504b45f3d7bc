// The test program counts its heap allocations (CountingAllocator.cpp
// replaces the global operator new), for the checks that a tick allocates
// nothing.
#pragma once

#include "run/Soak.h"

namespace hb::test {

const soak::AllocationCounter& allocationCounter();

}  // namespace hb::test
