// A headless host that gives the run it hosts a bound of its own, for the
// tests that play outside input (a replay, a script, --intervals): a fault
// that keeps such a run from ending makes its test fail within seconds,
// naming the bound, rather than hang until the test runner gives up.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>

#include "run/Control.h"
#include "run/Host.h"
#include "run/Runner.h"

namespace hb::test {

// Each turn of the run's loop hands the host its events first, and then
// runs at most 1 + the pacing's maxLate intervals (headless, where the
// clock jumps to the next interval due, one). Past `turns` turns the test
// fails and the run is closed, as a closed window closes it.
class BoundedHost : public run::HeadlessHost {
public:
    // Far more than any test's run takes (the longest play a few hundred
    // thousand intervals), and still only seconds of a run that never ends.
    static constexpr uint64_t kTurns = 3'000'000;

    explicit BoundedHost(uint64_t turns = kTurns) : bound_(turns) {}

    void handleEvents(run::Control& control) override {
        if (++turns_ <= bound_) return;
        if (!overran_)
            ADD_FAILURE() << "the run was still going after " << bound_
                          << " turns of its loop: it would not have ended";
        overran_ = true;
        control.close();
    }
    bool overran() const { return overran_; }
    uint64_t turns() const { return turns_; }

private:
    uint64_t bound_;
    uint64_t turns_ = 0;
    bool overran_ = false;
};

// The loop of a test that drives a runner itself, without events: its
// intervals back to back as they come due, to the run's end, within the
// same bound. False, and the test fails, when the run had not ended by then.
inline bool advanceToEnd(run::Runner& runner, uint64_t turns = BoundedHost::kTurns) {
    for (uint64_t turn = 0; const std::optional<uint64_t> due = runner.nextDue(); ++turn) {
        if (turn == turns) {
            ADD_FAILURE() << "the run was still going after " << turns << " turns of its loop: it would not have ended";
            return false;
        }
        runner.advance(*due);
    }
    return true;
}

}  // namespace hb::test
