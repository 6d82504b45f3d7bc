// A test's work in a child process of its own, for work that changes the
// process it runs in (a limit on its address space), so that the change
// never reaches the test runner or the tests after it.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

namespace hb::test {

// What a child's body returns when the limit could not be set: it did not run.
inline constexpr int kLimitNotSet = 125;

// Runs `body` in a forked child whose address space is held to what the
// process uses at the fork plus `headroom` bytes; the child exits with what
// `body` returns (0..124), or kLimitNotSet. Returns the child's exit
// status, or -1 when there was no child or a signal ended it.
int runWithAddressSpaceHeadroom(size_t headroom, const std::function<int()>& body);

// The status as a test's message names it: "exit 2", "no limit set" or
// "no exit (a signal, or no child)".
std::string describeChildStatus(int status);

}  // namespace hb::test
