/*
 * A pool of worker threads passes run ids through a shared queue, refilled from the store by one
 * thread at a time. Each worker loops: take() hands it an id, verify() plays that run in slices
 * and has outcomeOf() turn the verdict into a table outcome, then the id leaves taken_. The queue,
 * taken_ and the flags are shared under mutex_, which is released during store calls and while a
 * run plays. The store must outlive this object, which holds only a reference to it.
 */
#include "hosts/server/Verifiers.h"

#include <time.h>

#include <chrono>

namespace hb::server {

namespace {

// How often the verifiers look in the store unasked (for runs another
// process added, and after a failed look).
constexpr auto kLookEvery = std::chrono::seconds(2);
// How many intervals a verification runs between two looks at its CPU time.
constexpr uint64_t kSlice = 20000;

// CPU time of the calling thread alone, so other workers and time spent waiting do not count; 2 s
// and 500000000 ns give 2.5.
double threadCpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

}  // namespace

bool outcomeOf(const run::Verdict& verdict, bool cpuBound, online::Outcome& out) {
    out = online::Outcome{};
    out.status = online::RunStatus::Refused;
    // Tested before the verdict, because a run cut off by its CPU limit has not finished.
    if (cpuBound) {
        out.reason = "too long";
        return true;
    }
    switch (verdict.status) {
        case run::VerifyStatus::CannotRun: return false;
        case run::VerifyStatus::NotAReplay: out.reason = "not a replay"; return true;
        default: break;
    }
    if (verdict.status == run::VerifyStatus::CheatLife) {
        out.reason = "the cheat life";
        return true;
    }
    // The cheat checks come before Counts, so a cheated run is refused even if its score holds. An
    // unset cheatFile counts as no cheat.
    if (verdict.cheatFile.value_or(false)) {
        out.reason = "the cheat file";
        return true;
    }
    switch (verdict.status) {
        case run::VerifyStatus::Counts:
            out.status = online::RunStatus::Verified;
            out.score = verdict.score;
            out.phase = verdict.phase;
            out.ticks = verdict.ticks;
            out.assisted = verdict.speed.has_value();
            return true;
        case run::VerifyStatus::TooLong: out.reason = "too long"; return true;
        case run::VerifyStatus::NoGameEnded:
        case run::VerifyStatus::NotTheClaim:
        default: out.reason = "no game ended"; return true;
    }
}

Verifiers::Verifiers(online::Store& store, Settings settings) : store_(store), settings_(std::move(settings)) {}

Verifiers::~Verifiers() { stop(); }

void Verifiers::start() {
    for (int i = 0; i < settings_.threads; ++i) threads_.emplace_back([this] { work(); });
}

void Verifiers::wake() {
    {
        std::lock_guard lock(mutex_);
        dirty_ = true;
    }
    cv_.notify_one();
}

void Verifiers::stop() {
    {
        // Set under the lock so that a worker about to wait cannot miss it.
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    cv_.notify_all();
    for (std::thread& t : threads_)
        if (t.joinable()) t.join();
    // Emptied so that the destructor's stop() after an explicit one has nothing left to join.
    threads_.clear();
}

bool Verifiers::take(std::string& id) {
    std::unique_lock lock(mutex_);
    while (!stop_) {
        if (!queue_.empty()) {
            id = std::move(queue_.front());
            queue_.pop_front();
            return true;
        }
        const auto now = std::chrono::steady_clock::now();
        // One thread looks at a time; the others wait for its notify or their timeout.
        if (!looking_ && (dirty_ || now - lastLook_ >= kLookEvery)) {
            looking_ = true;
            // Cleared before the store is asked, so a wake() during the look sets it again and
            // leads to another look.
            dirty_ = false;
            lastLook_ = now;
            // The answer may include runs already taken, so their number is added: with 4 threads
            // and 3 runs being verified, 3 + 32 = 35 leaves room for 32 new ones.
            const size_t most = taken_.size() + static_cast<size_t>(settings_.threads) * 8;
            lock.unlock();
            std::vector<std::string> ids;
            try {
                ids = store_.pending(most);
            } catch (const std::exception& e) {
                if (settings_.log) settings_.log(std::string("verifiers: the store did not answer: ") + e.what());
            }
            lock.lock();
            looking_ = false;
            // A full batch: more are waiting, and the next look comes as
            // soon as this batch is taken, not at the next round.
            if (ids.size() >= most) dirty_ = true;
            for (std::string& found : ids)
                if (taken_.insert(found).second) queue_.push_back(std::move(found));
            if (!queue_.empty()) cv_.notify_all();
            continue;
        }
        cv_.wait_for(lock, kLookEvery);
    }
    return false;
}

void Verifiers::verify(run::Verifier& verifier, const std::string& id) {
    std::optional<std::string> bytes;
    try {
        const std::optional<online::StoredRun> run = store_.find(id);
        // An id can be queued from a list read just before another worker concluded it, hence this
        // second look at the status.
        if (run && run->status == online::RunStatus::Pending) bytes = store_.replay(id);
    } catch (const std::exception& e) {
        if (settings_.log) settings_.log("run " + id + ": the store did not answer: " + e.what());
        return;
    }
    if (!bytes) return;  // concluded meanwhile, or withdrawn

    run::VerifyRequest request;
    request.budget = settings_.budget;
    request.firstGame = true;
    verifier.begin(*bytes, request);
    const double start = threadCpuSeconds();
    bool cpuBound = false;
    while (!verifier.run(kSlice)) {
        {
            // Checked between slices, so stop() need not wait for a whole run.
            std::lock_guard lock(mutex_);
            if (stop_) return;  // stays pending: the next start verifies it
        }
        if (threadCpuSeconds() - start > settings_.cpuSeconds) {
            cpuBound = true;
            break;
        }
    }
    online::Outcome outcome;
    if (!outcomeOf(verifier.verdict(), cpuBound, outcome)) {
        if (settings_.log) settings_.log("run " + id + " cannot be verified: " + verifier.verdict().why);
        return;
    }
    try {
        if (!store_.conclude(id, outcome)) return;
    } catch (const std::exception& e) {
        if (settings_.log) settings_.log("run " + id + ": its outcome was not written: " + e.what());
        return;
    }
    if (!settings_.log) return;
    if (outcome.status == online::RunStatus::Verified)
        settings_.log("run " + id + " verified: " + std::to_string(outcome.score) + " points, phase " +
                      std::to_string(outcome.phase) + (outcome.assisted ? ", assisted" : ""));
    else
        settings_.log("run " + id + " refused: " + outcome.reason);
}

void Verifiers::work() {
    run::Verifier verifier;
    std::string id;
    while (take(id)) {
        verify(verifier, id);
        std::lock_guard lock(mutex_);
        // Erased only after verify() returns, or another worker could queue the same run
        // meanwhile. A run left pending can then be found again by a later look.
        taken_.erase(id);
    }
}

}  // namespace hb::server
