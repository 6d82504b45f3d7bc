// The soak played in-process through the runner, with the test program's
// allocation counter: nothing allocates in a tick or a key press after the
// first tick, with random input and with the autopilot.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "CountingAllocator.h"
#include "run/Soak.h"

namespace hb::test {
namespace {

TEST(AllocationCounter, CountsOnlyWhileCounting) {
    const soak::AllocationCounter& counter = allocationCounter();
    const uint64_t before = counter.total();
    auto outside = std::make_unique<int>(1);
    EXPECT_EQ(counter.total(), before);
    counter.count(true);
    auto inside = std::make_unique<int>(2);
    counter.count(false);
    EXPECT_EQ(counter.total(), before + 1);
}

class SoakAllocations : public ::testing::TestWithParam<bool> {};

TEST_P(SoakAllocations, NoTickAndNoKeyAllocatesAfterTheFirstTick) {
    Options options;
    options.headless = true;
    options.seed = 17;
    options.soakTicks = 6000;
    options.autopilot = GetParam();
    Session session;
    std::string error;
    ASSERT_TRUE(session.prepare(options, error)) << error;
    const soak::Result r = soak::play(session, &allocationCounter());
    EXPECT_EQ(r.ticks, 6000u);
    EXPECT_EQ(r.failures, 0u) << (r.firstFailures.empty() ? std::string() : r.firstFailures.front());
    EXPECT_GE(r.games, 1u);
}

INSTANTIATE_TEST_SUITE_P(Players, SoakAllocations, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Autopilot" : "Random"; });

}  // namespace
}  // namespace hb::test
