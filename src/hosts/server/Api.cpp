/*
 * Answers the HTTP requests of the run table and of its web page, turning each parsed request into
 * a complete response. handle() splits the target at the question mark, sends it to api() or
 * page(), turns what they throw into a 503 or 500, and adds the common headers last. A submitted
 * replay is brought to one canonical text, from which its id is made, and is stored as pending
 * with the hash of a claim; that claim is what later renames or withdraws it. Board answers are
 * kept as finished JSON in a cache shared between requests under a mutex, and are dropped when the
 * store's version changes.
 */
#include "hosts/server/Api.h"

#include <sys/random.h>

#include <cerrno>
#include <charconv>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "online/DailySeed.h"
#include "online/Runs.h"
#include "run/Replay.h"
#include "run/ShareLink.h"

namespace hb::server {

using nlohmann::json;

namespace {

// Has no trailing slash: handle() looks at the character after it, and submit() puts it in front
// of "/runs/" for the Location header.
constexpr std::string_view kApi = "/api/v1";

// Leaves the content type at Response's default. The body is written compact, on one line.
Response jsonResponse(unsigned status, const json& body) {
    Response r;
    r.status = status;
    // Replacement characters rather than an exception for text that is
    // not UTF-8 (a store's names always are; this is the last guard).
    r.body = body.dump(-1, ' ', false, json::error_handler_t::replace);
    return r;
}

Response failure(unsigned status, const std::string& why) { return jsonResponse(status, json{{"error", why}}); }

// HTTP requires a 405 to name the methods that would work, so each caller passes the list for its
// own address.
Response notAllowed(const char* allow) {
    Response r = failure(405, "this method is not one of this address's");
    r.headers.emplace_back("Allow", allow);
    return r;
}

// Takes exactly 64 lowercase hex digits; capitals are refused. An id that passes holds no quote or
// slash, which lets api() put its first 12 characters into a quoted file name in a header.
bool isId(std::string_view s) {
    if (s.size() != 64) return false;
    for (char c : s)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

// Writes UTC, whatever the server's time zone: 0 gives 1970-01-01T00:00:00Z. gmtime_r fills the
// caller's own tm, so requests on several threads do not share one.
std::string dateText(std::time_t when) {
    std::tm tm{};
    gmtime_r(&when, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", &tm);
    return buf;
}

// The first of several equal keys wins. The pointer leads into `pairs`, so it holds only while
// that vector lives unchanged. Null means the key was absent, which differs from a key given with
// an empty value.
const std::string* queryValue(const std::vector<std::pair<std::string, std::string>>& pairs, std::string_view key) {
    for (const auto& [k, v] : pairs)
        if (k == key) return &v;
    return nullptr;
}

// The same keys are present whatever the status, with null where a value does not apply: score,
// phase and ticks until the run is verified, and the reason unless it was refused. `assisted` is
// the exception, being false rather than null for a run that is not verified.
json runJson(const online::StoredRun& r, std::optional<size_t> place) {
    const bool verified = r.status == online::RunStatus::Verified;
    const bool refused = r.status == online::RunStatus::Refused;
    json j = {
        {"id", r.id},
        {"status", online::statusName(r.status)},
        {"name", r.name},
        {"score", verified ? json(r.score) : json(nullptr)},
        {"phase", verified ? json(r.phase) : json(nullptr)},
        {"ticks", verified ? json(r.ticks) : json(nullptr)},
        {"date", r.date},
        {"day", r.day},
        {"daily", r.daily},
        {"assisted", verified && r.assisted},
        {"reason", refused ? json(r.reason) : json(nullptr)},
        {"place", place ? json(*place) : json(nullptr)},
        {"hidden", r.hidden},
    };
    return j;
}

}  // namespace

// The page's policy lets it load from its own origin and compile WebAssembly; the other one, for
// API answers and refusals, lets a browser load nothing at all. Both forbid showing the answer in
// a frame.
std::vector<std::pair<std::string, std::string>> securityHeaders(bool page) {
    return {
        {"X-Content-Type-Options", "nosniff"},
        {"X-Frame-Options", "DENY"},
        {"Referrer-Policy", "no-referrer"},
        {"Cross-Origin-Opener-Policy", "same-origin"},
        {"Cross-Origin-Resource-Policy", "same-origin"},
        {"Permissions-Policy", "camera=(), microphone=(), geolocation=(), payment=()"},
        {"Content-Security-Policy",
         page ? "default-src 'self'; script-src 'self' 'wasm-unsafe-eval'; style-src 'self'; img-src 'self'; "
                "connect-src 'self'; worker-src 'self'; manifest-src 'self'; object-src 'none'; base-uri 'self'; "
                "frame-ancestors 'none'; form-action 'none'"
              : "default-src 'none'; frame-ancestors 'none'"},
    };
}

// Adds for itself the headers handle() gives a JSON answer, so its result is ready to send; passed
// through handle() as well, it would carry them twice.
Response refusal(unsigned status, const std::string& why) {
    Response r = failure(status, why);
    r.headers.emplace_back("Cache-Control", "no-store");
    for (auto& h : securityHeaders(false)) r.headers.push_back(std::move(h));
    return r;
}

// Splits at & and = before decoding, so an encoded %26 or %3D stays part of its key or value.
// Order and duplicates are kept: "a=1&&b" gives (a, 1) and (b, empty). On false, `out` may already
// hold the pairs ahead of the broken one.
bool parseQuery(std::string_view query, std::vector<std::pair<std::string, std::string>>& out) {
    out.clear();
    auto decode = [](std::string_view in, std::string& s) {
        s.clear();
        for (size_t i = 0; i < in.size(); ++i) {
            const char c = in[i];
            if (c == '+') {
                s += ' ';
            } else if (c == '%') {
                // Both digits must be there: with "%4" at the end, i + 2 equals the size and the
                // text is refused.
                if (i + 2 >= in.size()) return false;
                unsigned v = 0;
                const auto [end, ec] = std::from_chars(in.data() + i + 1, in.data() + i + 3, v, 16);
                // from_chars stops without an error at the first character that is no hex digit,
                // so "%4G" would pass as 4; comparing the end shows that only one digit was read.
                if (ec != std::errc() || end != in.data() + i + 3) return false;
                s += static_cast<char>(v);
                i += 2;
            } else {
                s += c;
            }
        }
        return true;
    };
    while (!query.empty()) {
        const size_t amp = query.find('&');
        const std::string_view pair = query.substr(0, amp);
        // The last pair has no & after it. npos + 1 wraps to 0, which would remove nothing and
        // keep the loop running for ever, so that case takes the whole rest.
        query.remove_prefix(amp == std::string_view::npos ? query.size() : amp + 1);
        if (pair.empty()) continue;
        const size_t eq = pair.find('=');
        std::string k, v;
        // Without an = the position is npos and substr takes the whole pair as the key; the value
        // stays empty.
        if (!decode(pair.substr(0, eq), k)) return false;
        if (eq != std::string_view::npos && !decode(pair.substr(eq + 1), v)) return false;
        out.emplace_back(std::move(k), std::move(v));
    }
    return true;
}

// Makes 32 random bytes into 64 hex digits. A failure throws instead of falling back to something
// weaker; submit() calls this before it stores anything, so handle() then answers 500 and no run
// is added.
std::string newClaim() {
    unsigned char bytes[32];
    size_t got = 0;
    while (got < sizeof bytes) {
        // The call may give fewer bytes than asked for, or be interrupted by a signal, so the loop
        // goes on from `got` until the array is full.
        const ssize_t n = getrandom(bytes + got, sizeof bytes - got, 0);
        if (n < 0) {
            if (errno == EINTR) continue;
            throw std::runtime_error("the system gave no random bytes");
        }
        got += static_cast<size_t>(n);
    }
    static const char* kHex = "0123456789abcdef";
    std::string s;
    for (unsigned char b : bytes) {
        s += kHex[b >> 4];
        s += kHex[b & 15];
    }
    return s;
}

Api::Api(online::Store& store, const PageFiles& page, RateLimiter& limiter, Settings settings)
    : store_(store), page_(page), limiter_(limiter), settings_(std::move(settings)) {
    // From here on settings_.now can be called without a check. settings_.added gets no such
    // default and is tested where it is used.
    if (!settings_.now) settings_.now = [] { return std::time(nullptr); };
}

Response Api::handle(const Request& request) {
    const std::string_view target = request.target;
    const size_t q = target.find('?');
    const std::string_view path = target.substr(0, q);
    const std::string_view query = q == std::string_view::npos ? std::string_view() : target.substr(q + 1);
    // The prefix must end the path or be followed by a slash; "/api/v10" is therefore looked up as
    // a page file. The size test comes first, as it keeps the index within the path.
    const bool isApi = path == kApi || (path.size() > kApi.size() && path.substr(0, kApi.size()) == kApi &&
                                        path[kApi.size()] == '/');
    Response r;
    // The store's own error is caught ahead of the general one, so that it answers 503 with a time
    // to retry. Either handler replaces `r` whole, and the headers below are added to failures
    // too.
    try {
        r = isApi ? api(request, path.substr(kApi.size()), query) : page(request, path);
    } catch (const online::StoreError& e) {
        r = failure(503, std::string("the table cannot answer now: ") + e.what());
        r.headers.emplace_back("Retry-After", "5");
    } catch (const std::exception& e) {
        r = failure(500, std::string("the server failed: ") + e.what());
    }
    // The replay text is covered because its address is the API's, and a failure from page()
    // because it is JSON. A 304 has had its type cleared, so it keeps the no-cache that page()
    // gave it.
    if (isApi || r.contentType == "application/json") r.headers.emplace_back("Cache-Control", "no-store");
    for (auto& h : securityHeaders(!isApi)) r.headers.push_back(std::move(h));
    return r;
}

// `path` comes without the /api/v1 prefix. Each known address checks its own method and answers
// 405; 404 is left for addresses and ids that do not exist. HEAD takes the same way as GET, body
// included.
Response Api::api(const Request& request, std::string_view path, std::string_view query) {
    const bool get = request.method == "GET" || request.method == "HEAD";
    if (path.empty() || path == "/") {
        if (!get) return notAllowed("GET, HEAD");
        const online::Day today = online::utcDay(settings_.now());
        return jsonResponse(200, json{{"server", "highway-borvale"},
                                      {"api", 1},
                                      {"version", settings_.version},
                                      {"today", online::dayText(today)},
                                      {"seed", online::dailySeed(today)},
                                      {"maxReplayBytes", online::kMaxReplayBytes}});
    }
    if (path == "/runs") {
        if (request.method != "POST") return notAllowed("POST");
        return submit(request, query);
    }
    constexpr std::string_view kRuns = "/runs/";
    if (path.substr(0, kRuns.size()) == kRuns) {
        std::string_view rest = path.substr(kRuns.size());
        const size_t slash = rest.find('/');
        // Without a slash the position is npos and the whole rest is the id.
        const std::string id(rest.substr(0, slash));
        if (!isId(id)) return failure(404, "no run has that id");
        if (slash == std::string_view::npos) {
            if (get) return run(id);
            if (request.method == "PATCH" || request.method == "DELETE") return changeRun(request, id, query);
            return notAllowed("GET, HEAD, PATCH, DELETE");
        }
        if (rest.substr(slash) == "/replay") {
            if (!get) return notAllowed("GET, HEAD");
            const std::optional<std::string> bytes = store_.replay(id);
            if (!bytes) return failure(404, "no run has that id");
            Response r;
            r.contentType = "text/plain; charset=utf-8";
            r.body = *bytes;
            r.headers.emplace_back("Content-Disposition", "attachment; filename=\"" + id.substr(0, 12) + ".replay\"");
            return r;
        }
        return failure(404, "no such address in the API");
    }
    if (path == "/boards/all") {
        if (!get) return notAllowed("GET, HEAD");
        return board(std::nullopt, query);
    }
    constexpr std::string_view kDay = "/boards/day/";
    if (path.substr(0, kDay.size()) == kDay) {
        if (!get) return notAllowed("GET, HEAD");
        const std::optional<online::Day> day = online::parseDay(path.substr(kDay.size()));
        if (!day) return failure(400, "the day is not a date YYYY-MM-DD from 2000-01-01 to 9999-12-31");
        // The parsed day is written out again, so the query and the cache key hold dayText's form
        // of it.
        return board(online::dayText(*day), query);
    }
    return failure(404, "no such address in the API");
}

// The checks run from cheap to costly. A wrong encoding or size is refused before the limiter is
// asked, while a bad name or a broken replay has already used up a turn by the time it is found.
Response Api::submit(const Request& request, std::string_view query) {
    if (!request.contentEncoding.empty() && request.contentEncoding != "identity")
        return failure(415, "a run is sent as the replay's own bytes, not encoded (no Content-Encoding)");
    if (request.body.size() > online::kMaxReplayBytes)
        return failure(413, "a run is at most " + std::to_string(online::kMaxReplayBytes / 1024) + " KiB");
    const std::string address = clientAddress(request.peer, request.forwardedFor, settings_.trustedProxies);
    // Zero lets the run through; a positive number is the seconds to wait, given both in the
    // message and in Retry-After.
    if (const int64_t wait = limiter_.take(address); wait > 0) {
        Response r = failure(429, "too many runs sent from this address: try again in " + std::to_string(wait) + " s");
        r.headers.emplace_back("Retry-After", std::to_string(wait));
        return r;
    }
    std::vector<std::pair<std::string, std::string>> pairs;
    if (!parseQuery(query, pairs)) return failure(400, "the query is not written right (a broken %XX)");
    const std::string* given = queryValue(pairs, "name");
    std::string name, why;
    // A missing name goes through nickname() as an empty one, so the rule for it lies there. What
    // is stored is the `name` it hands back, not the text that was sent.
    if (!online::nickname(given ? *given : std::string(), name, why)) return failure(400, "the name: " + why);

    // The body is a replay, or a shared link that carries one.
    std::string canonical, error;
    if (!online::canonicalReplay(request.body, canonical, error)) {
        std::string_view text = request.body;
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.remove_suffix(1);
        while (!text.empty() && (text.front() == ' ' || text.front() == '\n' || text.front() == '\r')) text.remove_prefix(1);
        // `error` still holds the reason from the first attempt, which is the one to report when
        // the body is no link either.
        if (!run::looksLikeShareLink(text)) return failure(400, "not a replay: " + error);
        run::SharedRun shared;
        run::ShareFailure why2 = run::ShareFailure::None;
        if (!run::readShareLink(text, shared, why2, error)) return failure(400, error);
        // The replay out of a link goes through the same step as one sent directly, so the same
        // canonical text gets the same id either way.
        if (!online::canonicalReplay(shared.text, canonical, error)) return failure(400, "not a replay: " + error);
    }
    replay::Replay parsed;
    if (!replay::parse(canonical, "replay", parsed, error)) return failure(400, "not a replay: " + error);

    // The clock is read once, so that date, day and daily seed agree even when midnight UTC passes
    // during the request.
    const std::time_t now = settings_.now();
    const online::Day today = online::utcDay(now);
    const std::string claim = newClaim();
    online::Submission s;
    // The id has to be made before the next line moves the text away.
    s.id = online::runId(canonical);
    s.replay = std::move(canonical);
    s.name = name;
    // Only the hash goes to the store. The claim itself is sent once, in the 202 below, and cannot
    // be had again from here.
    s.claimHash = online::sha256Hex(claim);
    s.date = dateText(now);
    s.day = online::dayText(today);
    s.seed = parsed.seed;
    // Counts by the day of arrival: a run on yesterday's seed that arrives after midnight UTC is
    // compared with the new day's seed.
    s.daily = parsed.seed == online::dailySeed(today);
    online::StoredRun existing;
    Response r;
    // False means the store has this run already and `existing` describes it. The sender then gets
    // 200 with its present status and no claim, so sending a run again gives no right to rename
    // it, and settings_.added is not called.
    if (store_.add(s, existing)) {
        r = jsonResponse(202, json{{"id", s.id}, {"status", "pending"}, {"claim", claim}});
        if (settings_.added) settings_.added();
    } else {
        r = jsonResponse(200, json{{"id", existing.id}, {"status", online::statusName(existing.status)}});
    }
    r.headers.emplace_back("Location", std::string(kApi) + "/runs/" + s.id);
    return r;
}

Response Api::run(const std::string& id) {
    const std::optional<online::StoredRun> found = store_.find(id);
    if (!found) return failure(404, "no run has that id");
    std::optional<size_t> place;
    // Only a verified run that is not hidden is asked for its place; for the others the answer
    // says null.
    if (found->status == online::RunStatus::Verified && !found->hidden) place = store_.place(id);
    return jsonResponse(200, runJson(*found, place));
}

Response Api::changeRun(const Request& request, const std::string& id, std::string_view query) {
    if (request.claim.empty()) return failure(403, "renaming or withdrawing a run needs its claim (X-Run-Claim)");
    // Looked up first so that an unknown id gets 404; a false from withdraw() or rename() below is
    // then reported as a claim that does not match.
    if (!store_.find(id)) return failure(404, "no run has that id");
    const std::string claimHash = online::sha256Hex(request.claim);
    if (request.method == "DELETE") {
        if (!store_.withdraw(id, claimHash)) return failure(403, "the claim is not this run's");
        return jsonResponse(200, json{{"id", id}, {"withdrawn", true}});
    }
    std::vector<std::pair<std::string, std::string>> pairs;
    if (!parseQuery(query, pairs)) return failure(400, "the query is not written right (a broken %XX)");
    const std::string* given = queryValue(pairs, "name");
    if (!given) return failure(400, "renaming a run needs ?name=NICK");
    std::string name, why;
    if (!online::nickname(*given, name, why)) return failure(400, "the name: " + why);
    if (!store_.rename(id, claimHash, name)) return failure(403, "the claim is not this run's");
    // Reads the run again, so the answer shows what the store now holds.
    return run(id);
}

Response Api::board(std::optional<std::string> day, std::string_view query) {
    std::vector<std::pair<std::string, std::string>> pairs;
    if (!parseQuery(query, pairs)) return failure(400, "the query is not written right (a broken %XX)");
    online::BoardQuery q;
    q.day = day;
    if (const std::string* limit = queryValue(pairs, "limit")) {
        size_t n = 0;
        const auto [end, ec] = std::from_chars(limit->data(), limit->data() + limit->size(), n);
        // The whole text must be a number: "10x" stops short of the end, an empty value or one too
        // large for size_t sets `ec`, and 0 and 101 are out of range. With no limit given,
        // BoardQuery's own default stands.
        if (ec != std::errc() || end != limit->data() + limit->size() || n < 1 || n > 100)
            return failure(400, "limit is a number from 1 to 100");
        q.limit = n;
    }
    if (const std::string* after = queryValue(pairs, "after")) {
        if (!online::parseCursor(*after)) return failure(400, "after is not a cursor this server gave");
        q.after = *after;
    }
    return readBoard(q);
}

Response Api::readBoard(const online::BoardQuery& q) {
    constexpr size_t kMostCached = 256;
    // Day, limit and cursor together name one answer: the board of all days with a limit of 20 and
    // no cursor is "|20|". Neither day nor limit contains a bar, so two queries cannot share a
    // key.
    const std::string key = q.day.value_or("") + "|" + std::to_string(q.limit) + "|" + q.after.value_or("");
    // The version is read before the board: a change that comes between
    // them makes the next read's version another, and that read reads
    // again.
    const uint64_t version = store_.version();
    {
        std::lock_guard lock(boards_.mutex);
        // One version covers the whole cache, so any change in the store drops every kept board.
        if (boards_.version != version) {
            boards_.bodies.clear();
            boards_.version = version;
        }
        if (const auto found = boards_.bodies.find(key); found != boards_.bodies.end()) {
            Response r;
            r.body = found->second;
            return r;
        }
    }
    const std::optional<std::string>& day = q.day;
    // Read without the lock, so a slow store does not hold up requests the cache can answer. Two
    // requests may build the same board at once; emplace then keeps the first.
    const online::BoardPage page = store_.board(q);
    json runs = json::array();
    for (const online::BoardRow& row : page.rows)
        runs.push_back(json{{"place", row.place},
                            {"id", row.run.id},
                            {"name", row.run.name},
                            {"score", row.run.score},
                            {"phase", row.run.phase},
                            {"date", row.run.date},
                            {"assisted", row.run.assisted}});
    json body = {{"runs", std::move(runs)}, {"next", page.next ? json(*page.next) : json(nullptr)}};
    if (day) {
        body["day"] = *day;
        // Dereferenced unchecked: board() passes a day that dayText wrote from a parsed one. A new
        // caller must do likewise.
        body["seed"] = online::dailySeed(*online::parseDay(*day));
    }
    Response answer = jsonResponse(200, body);
    std::lock_guard lock(boards_.mutex);
    // If another request has moved the cache to a different version meanwhile, this body is still
    // sent but not kept, as it would be filed under a version it was not read for.
    if (boards_.version == version) {
        // Bounds the memory: at 256 bodies the cache is emptied and starts again with this one.
        if (boards_.bodies.size() >= kMostCached) boards_.bodies.clear();
        boards_.bodies.emplace(key, answer.body);
    }
    return answer;
}

Response Api::page(const Request& request, std::string_view path) {
    if (request.method != "GET" && request.method != "HEAD") return notAllowed("GET, HEAD");
    PageFiles::File file;
    switch (page_.find(path, file)) {
        case PageFiles::Found::Ok: break;
        case PageFiles::Found::NotFound: return failure(404, "no such file");
        case PageFiles::Found::Refused: return failure(403, "not a file of the page");
    }
    Response r;
    r.headers.emplace_back("ETag", file.etag);
    // no-cache lets a browser keep the file but makes it ask each time; the ETag comparison below
    // then spares sending an unchanged body.
    r.headers.emplace_back("Cache-Control", "no-cache");
    if (!request.ifNoneMatch.empty() && request.ifNoneMatch == file.etag) {
        r.status = 304;
        r.contentType.clear();
        return r;
    }
    r.contentType = file.type;
    r.body = std::move(file.body);
    return r;
}

}  // namespace hb::server
