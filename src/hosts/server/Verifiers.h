// The verifiers: threads that take pending runs from the store, play each
// with the one verification call, and write its outcome. The store is
// their queue, so that a restart resumes what was pending, and a run that
// was being verified when the server stopped is verified again (its
// outcome is written once: the store takes an outcome only while the run
// is pending).
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "online/Store.h"
#include "run/Verify.h"

namespace hb::server {

// What a verdict means for the table: a verified run with its score, or
// a refusal with its reason ("not a replay", "no game ended", "the cheat
// file", "the cheat life", "too long"). `cpuBound` says the run's CPU time
// ran out before it finished. A run played slowed ("speed N") is assisted.
// False when the verdict says nothing of the run (its pictures could not
// be loaded): the run stays pending.
bool outcomeOf(const run::Verdict& verdict, bool cpuBound, online::Outcome& out);

class Verifiers {
public:
    struct Settings {
        int threads = 1;
        double cpuSeconds = 60;                     // the CPU time one run may take
        uint64_t budget = run::kDefaultVerifyBudget;  // the timer intervals it may take
        // A line for the server's log for every outcome written.
        std::function<void(const std::string&)> log;
    };
    Verifiers(online::Store& store, Settings settings);
    ~Verifiers();
    Verifiers(const Verifiers&) = delete;
    Verifiers& operator=(const Verifiers&) = delete;

    void start();
    // A run was added: look in the store now rather than at the next look.
    void wake();
    // Stops every thread; a run being verified stays pending.
    void stop();

private:
    void work();
    bool take(std::string& id);
    void verify(run::Verifier& verifier, const std::string& id);

    online::Store& store_;
    Settings settings_;
    std::mutex mutex_;
    std::condition_variable cv_;
    std::deque<std::string> queue_;
    std::set<std::string> taken_;  // queued or being verified
    bool looking_ = false;         // a thread is asking the store
    bool dirty_ = true;            // the store may hold runs not in the queue
    bool stop_ = false;
    std::chrono::steady_clock::time_point lastLook_{};
    std::vector<std::thread> threads_;
};

}  // namespace hb::server
