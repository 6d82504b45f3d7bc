// The server's answers, apart from how they travel: a request as the HTTP
// front read it, and the response it writes. Everything under /api/v1 is
// the table's API (JSON); every other path is a file of the page.
//
//   GET    /api/v1/                         {"server":"highway-borvale","api":1,"version":...}
//   POST   /api/v1/runs?name=NICK           the body a replay (or a shared link): 202 new, 200 known
//   GET    /api/v1/runs/{id}                the run
//   GET    /api/v1/runs/{id}/replay         its replay
//   PATCH  /api/v1/runs/{id}?name=NICK      renames it         (X-Run-Claim: the claim)
//   DELETE /api/v1/runs/{id}                withdraws it       (X-Run-Claim: the claim)
//   GET    /api/v1/boards/all               the all-time board  (?limit=N&after=CURSOR)
//   GET    /api/v1/boards/day/YYYY-MM-DD    the day's challenge (?limit=N&after=CURSOR)
#pragma once

#include <cstdint>
#include <ctime>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "hosts/server/PageFiles.h"
#include "hosts/server/RateLimit.h"
#include "online/Store.h"

namespace hb::server {

struct Request {
    std::string method;  // "GET", "HEAD", "POST"...
    std::string target;  // the path and its query, as sent
    std::string body;
    std::string peer;            // the address of the other end
    std::string forwardedFor;    // X-Forwarded-For
    std::string claim;           // X-Run-Claim
    std::string contentEncoding; // Content-Encoding
    std::string ifNoneMatch;     // If-None-Match
};

struct Response {
    unsigned status = 200;
    std::string contentType = "application/json";
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers;  // beside the ones every response has
};

// The headers every response carries: no sniffing, no framing, no
// referrer, and a policy that lets a page load its own files only (and an
// answer of the API nothing at all).
std::vector<std::pair<std::string, std::string>> securityHeaders(bool page);

class Api {
public:
    struct Settings {
        std::vector<std::string> trustedProxies;
        std::string version = "0";
        // What time it is (the run's date and day); the clock when unset.
        std::function<std::time_t()> now;
        // Told after a run is added, pending (the verifiers' wake-up).
        std::function<void()> added;
    };
    Api(online::Store& store, const PageFiles& page, RateLimiter& limiter, Settings settings);

    Response handle(const Request& request);

private:
    Response api(const Request& request, std::string_view path, std::string_view query);
    Response submit(const Request& request, std::string_view query);
    Response run(const std::string& id);
    Response changeRun(const Request& request, const std::string& id, std::string_view query);
    Response board(std::optional<std::string> day, std::string_view query);
    Response readBoard(const online::BoardQuery& q);
    Response page(const Request& request, std::string_view path);

    online::Store& store_;
    const PageFiles& page_;
    RateLimiter& limiter_;
    Settings settings_;
    // The boards' answers as last read, while the store's version stays
    // what it was when they were read: a board is read far more often than
    // the table changes. A few hundred at most (a page a query).
    struct CachedBoards {
        std::mutex mutex;
        uint64_t version = 0;
        std::map<std::string, std::string> bodies;  // by day, limit and cursor
    };
    CachedBoards boards_;
};

// Reads a query ("a=1&b=x%20y"): its pairs, with %XX and '+' read; false
// for an escape that is broken.
bool parseQuery(std::string_view query, std::vector<std::pair<std::string, std::string>>& out);

// An answer of the server's own (a request it would not read): the error
// as JSON, with the headers every answer has.
Response refusal(unsigned status, const std::string& why);

// A fresh claim: 32 random bytes from the system, as 64 hex digits.
std::string newClaim();

}  // namespace hb::server
