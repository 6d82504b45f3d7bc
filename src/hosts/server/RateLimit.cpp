/*
 * Keeps a token bucket per address and works out which address a request counts against. A bucket
 * stores its tokens and the time they were counted; level computes the refill when asked, so no
 * timer runs. take and held hold the mutex around prune and the map. clientAddress and
 * normalAddress share no state with the limiter, and reduce the spellings of an address to one.
 */
#include "hosts/server/RateLimit.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace hb::server {

// With a burst of 10 and 2 tokens a second, a bucket left at 3 has 7 after two seconds and 10, not
// 13, after five. A time before b.at adds nothing.
double RateLimiter::level(const Bucket& b, Clock::time_point now) const {
    const double seconds = std::chrono::duration<double>(now - b.at).count();
    return std::min(burst_, b.tokens + std::max(0.0, seconds) * perSecond_);
}

// Drops full buckets: take treats an unknown address as having a full one, so nothing is lost. The
// caller holds mutex_.
void RateLimiter::prune(Clock::time_point now) {
    // At most once a second: a sweep is linear in the addresses held.
    if (now - lastPrune_ < std::chrono::seconds(1)) return;
    lastPrune_ = now;
    for (auto it = buckets_.begin(); it != buckets_.end();) {
        if (level(it->second, now) >= burst_)
            it = buckets_.erase(it);
        else
            ++it;
    }
}

// Returns 0 when a token was taken, else the whole seconds to wait.
int64_t RateLimiter::take(const std::string& address, Clock::time_point now) {
    std::lock_guard lock(mutex_);
    prune(now);
    auto it = buckets_.find(address);
    double tokens = it == buckets_.end() ? burst_ : level(it->second, now);
    if (tokens >= 1.0) {
        tokens -= 1.0;
        buckets_[address] = Bucket{tokens, now};
        return 0;
    }
    // Not taken: the bucket stays as it was (a refused try earns nothing
    // back and costs nothing).
    const double wait = (1.0 - tokens) / perSecond_;
    return std::max<int64_t>(1, static_cast<int64_t>(std::ceil(wait)));
}

size_t RateLimiter::held(Clock::time_point now) {
    std::lock_guard lock(mutex_);
    // Resetting the time gets past prune's once-a-second limit, so full buckets are not counted.
    lastPrune_ = {};
    prune(now);
    return buckets_.size();
}

std::string normalAddress(const std::string& text) {
    unsigned char buf[16];
    char out[INET6_ADDRSTRLEN];
    if (inet_pton(AF_INET, text.c_str(), buf) == 1) return inet_ntop(AF_INET, buf, out, sizeof out) ? out : "";
    if (inet_pton(AF_INET6, text.c_str(), buf) != 1) return {};
    static const unsigned char mapped[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
    if (std::memcmp(buf, mapped, 12) == 0) return inet_ntop(AF_INET, buf + 12, out, sizeof out) ? out : "";
    return inet_ntop(AF_INET6, buf, out, sizeof out) ? out : "";
}

namespace {

// Expects an address already in normal form; only the proxies are normalized here.
bool trusted(const std::string& address, const std::vector<std::string>& proxies) {
    for (const std::string& p : proxies)
        if (normalAddress(p) == address) return true;
    return false;
}

std::string trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return std::string(s);
}

}  // namespace

std::string clientAddress(const std::string& peer, const std::string& forwardedFor,
                          const std::vector<std::string>& trustedProxies) {
    const std::string self = normalAddress(peer).empty() ? peer : normalAddress(peer);
    if (forwardedFor.empty() || !trusted(self, trustedProxies)) return self;
    // Every entry must be an address, or the header is not believed at all.
    std::vector<std::string> hops;
    std::string_view rest = forwardedFor;
    while (true) {
        const size_t comma = rest.find(',');
        const std::string hop = normalAddress(trim(rest.substr(0, comma)));
        if (hop.empty()) return self;
        hops.push_back(hop);
        if (comma == std::string_view::npos) break;
        rest.remove_prefix(comma + 1);
    }
    for (auto it = hops.rbegin(); it != hops.rend(); ++it)
        if (!trusted(*it, trustedProxies)) return *it;
    return hops.front();
}

}  // namespace hb::server
