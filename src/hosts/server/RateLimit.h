// Who may submit how often: a token bucket for each address, and the rule
// that decides which address a request comes from.
//
// An address's bucket holds `burst` submissions and earns back `perMinute`
// of them a minute. A bucket that has filled up again says nothing an
// absent one would not, so it is dropped: no address is kept longer than
// it takes its bucket to fill (burst / perMinute minutes), the rate's own
// window.
#pragma once

#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace hb::server {

class RateLimiter {
public:
    using Clock = std::chrono::steady_clock;

    RateLimiter(double perMinute, double burst) : perSecond_(perMinute / 60.0), burst_(burst) {}

    // Takes one submission from the address's bucket: 0 when it may go,
    // otherwise the whole seconds until it may (a Retry-After).
    int64_t take(const std::string& address, Clock::time_point now = Clock::now());

    // Addresses held now (for the tests of the rule above).
    size_t held(Clock::time_point now = Clock::now());

private:
    struct Bucket {
        double tokens = 0;
        Clock::time_point at;
    };
    double level(const Bucket& b, Clock::time_point now) const;
    void prune(Clock::time_point now);

    std::mutex mutex_;
    double perSecond_;
    double burst_;
    std::unordered_map<std::string, Bucket> buckets_;
    Clock::time_point lastPrune_{};
};

// The address a request is counted against: the peer's own, unless the
// peer is one of the trusted proxies, in which case the X-Forwarded-For
// header's right-most address that is not itself a trusted proxy (what the
// proxy nearest the server saw). A header that is not a list of addresses
// is ignored; the peer's address stands.
std::string clientAddress(const std::string& peer, const std::string& forwardedFor,
                          const std::vector<std::string>& trustedProxies);

// An IP address written the one way (inet_ntop's), or empty for a text
// that is none; an IPv4 address mapped into IPv6 is written as IPv4.
std::string normalAddress(const std::string& text);

}  // namespace hb::server
