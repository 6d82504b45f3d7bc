/*
 * Turns a typed server address, the table's HTTP API and its JSON answers into the printed results
 * of --submit and --online. Both commands first parse the address into a ServerUrl, then build
 * request targets from its base, send them through ask, and hand the body to a reader that checks
 * it before anything is printed. submitRecord posts a replay, polls the run by the id it got back,
 * and searches the board's pages if the run's own answer gives no place. Failures come back as
 * false with a text in `why`, which ask and badAnswer put on standard error; the commands turn
 * them into exit statuses.
 */
#include "front/OnlineClient.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <limits>
#include <cstdio>
#include <thread>
#include <utility>

#include <nlohmann/json.hpp>

#include "front/Players.h"
#include "run/Message.h"
#include "run/Words.h"

namespace hb::front {

namespace {

using Json = nlohmann::json;

bool lowerHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }
// The ranges are compared by hand, so the result does not change with the locale as std::isalnum's
// can, and a negative char is simply not a letter.
bool asciiLetterOrDigit(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }
char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool startsWithNoCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i)
        if (lower(text[i]) != prefix[i]) return false;
    return true;
}

// Sets the reason and gives the empty result in one expression, so each check in parseServerUrl
// can refuse in a single return.
std::optional<ServerUrl> notAServer(std::string& why, std::string text) {
    why = std::move(text);
    return std::nullopt;
}

// A character a URL's path may hold as it is: the unreserved ones, the
// sub-delimiters, ':', '@', '/' and a '%' (of an escape, checked apart).
bool pathCharacter(char c) {
    return asciiLetterOrDigit(c) || std::string_view("-._~!$&'()*+,;=:@/%").find(c) != std::string_view::npos;
}

// The answer's body as a JSON object; false with why.
bool jsonObject(std::string_view body, Json& out, std::string& why) {
    // The last argument turns parse exceptions off: bad text gives a discarded value, which has to
    // be tested before any other use of `out`.
    out = Json::parse(body, nullptr, false);
    if (out.is_discarded()) {
        why = "it is not JSON";
        return false;
    }
    // A bare list, string or number is valid JSON too, but the readers look members up by name and
    // need an object.
    if (!out.is_object()) {
        why = "it is not a JSON object";
        return false;
    }
    return true;
}

// The members of an answer's object, each read with its type checked. A
// member that is absent (or null) is a fault when it is required, and
// leaves `out` as it is otherwise; one of another type is a fault.
class Fields {
public:
    // Keeps references only, so the object and `why` must outlive it. Its readers return false
    // after the first fault, and callers chain them with || so that `why` names that first fault.
    Fields(const Json& object, std::string& why) : object_(object), why_(why) {}

    bool text(const char* name, std::string& out, bool required) {
        const Json* v = nullptr;
        if (!member(name, required, v)) return false;
        // member succeeded yet found nothing: the member is optional and absent, so `out` keeps
        // the default its struct gave it.
        if (v == nullptr) return true;
        if (!v->is_string()) return fault(name, "is not a string");
        out = v->get<std::string>();
        return true;
    }
    template <typename T>
    bool number(const char* name, T& out, bool required) {
        const Json* v = nullptr;
        if (!member(name, required, v)) return false;
        if (v == nullptr) return true;
        // The library marks only non-negative integers as unsigned, so -1 and 3.0 are refused
        // here. The value is then compared at 64 bits, before the cast: for a uint32_t, 4294967295
        // passes and 4294967296 is a fault instead of wrapping to 0.
        if (!v->is_number_unsigned() || v->get<uint64_t>() > std::numeric_limits<T>::max())
            return fault(name, "is not a whole number in range");
        out = static_cast<T>(v->get<uint64_t>());
        return true;
    }
    bool flag(const char* name, bool& out, bool required) {
        const Json* v = nullptr;
        if (!member(name, required, v)) return false;
        if (v == nullptr) return true;
        if (!v->is_boolean()) return fault(name, "is not true or false");
        out = v->get<bool>();
        return true;
    }
    bool runId(std::string& out) {
        if (!text("id", out, true)) return false;
        // fault always returns false, so the right side of || both records the reason and gives
        // the result.
        return isRunId(out) || fault("id", "is not a run's id");
    }
    // Lets only the three known words through, so a caller that has dealt with "pending" and
    // "refused" may take what remains as "verified".
    bool status(std::string& out) {
        if (!text("status", out, true)) return false;
        return out == "pending" || out == "verified" || out == "refused" || fault("status", "is none of pending, verified, refused");
    }
    // Tells an absent member from one whose value equals the default, which the optional readers
    // cannot: they return true in both cases.
    bool has(const char* name) const {
        const auto it = object_.find(name);
        return it != object_.end() && !it->is_null();
    }

private:
    // The member, or null when it is absent; false when it is required.
    bool member(const char* name, bool required, const Json*& v) {
        // Three outcomes: found (true, `v` set), absent but optional (true, `v` null), absent but
        // required (false, with the reason set). A JSON null counts as absent.
        const auto it = object_.find(name);
        v = it == object_.end() || it->is_null() ? nullptr : &*it;
        return v != nullptr || !required || fault(name, "is missing");
    }
    // Builds texts such as: its "score" is missing. badAnswer puts these after "the server's
    // answer is not a run's: ".
    bool fault(const char* name, const char* what) {
        why_ = std::string("its \"") + name + "\" " + what;
        return false;
    }

    const Json& object_;
    std::string& why_;
};

// --- The exchanges of --submit and --online --------------------------------

// The seconds between the looks at a run being verified, the first ones
// sooner (a short run is replayed in a moment), and the longest the client
// follows it.
constexpr int kLookSeconds[] = {1, 2, 3};
// Compared with the sum of the pauses between looks; the time the exchanges themselves take is not
// added to it.
constexpr int kFollowSeconds = 60;
// The board's pages looked through for a run's place when the run's own
// answer does not give it.
constexpr size_t kBoardPage = 100;
// With 100 runs a page, the search covers the first 1000 places and costs at most 10 requests.
constexpr size_t kBoardPagesSearched = 10;

// An exchange whose answer must be a success: 200, or 202 too for a run
// sent. False after telling why on standard error.
bool ask(const std::string& option, const ServerUrl& server, const HttpExchange& request, HttpAnswer& answer) {
    // Two kinds of failure end here: no answer at all, worded by exchange, and an answer with
    // another status, worded by refusalText. `answer` is for the caller to read only when this
    // returns true.
    std::string error;
    if (!exchange(server, request, answer, error)) {
        run::tell(option + ": " + error);
        return false;
    }
    // 202 counts as success for a POST alone; a GET answered with 202 is reported as a refusal.
    const bool sent = request.method == "POST" && (answer.status == 200 || answer.status == 202);
    if (!sent && answer.status != 200) {
        run::tell(option + ": " + refusalText(answer));
        return false;
    }
    return true;
}

// The status of an answer that is not the one asked for, told.
int badAnswer(const std::string& option, const std::string& what, const std::string& why) {
    // Returns the exit status 1, so a command can tell the fault and leave in one return.
    run::tell(option + ": the server's answer is not " + what + ": " + why);
    return 1;
}

// The run's place on the board of all time: its answer's, or found on the
// board's first pages. None when it is not there.
std::optional<uint64_t> placeOf(const ServerUrl& server, const RunAnswer& run, bool& failed) {
    // A run with a place needs no search, and a hidden one is off the boards, so paging for it
    // would find nothing. `failed` is only ever set to true here, so the caller must start it at
    // false; it separates a failed request from a run that is simply not on the pages read.
    if (run.place || run.hidden) return run.place;
    std::optional<std::string> after;
    for (size_t page = 0; page < kBoardPagesSearched; ++page) {
        HttpExchange request;
        request.target = server.base + "/api/v1/boards/all?limit=" + std::to_string(kBoardPage);
        // The cursor is whatever text the server sent as "next". Escaping it keeps a character
        // such as & or + in it from changing the query.
        if (after) request.target += "&after=" + queryEscaped(*after);
        HttpAnswer answer;
        BoardAnswer board;
        std::string why;
        if (!ask("--submit", server, request, answer)) {
            failed = true;
            return std::nullopt;
        }
        if (!readBoardAnswer(answer.body, board, why)) {
            // badAnswer returns 1, so this sets `failed` to true while also telling the reason.
            failed = badAnswer("--submit", "a board", why) != 0;
            return std::nullopt;
        }
        for (const BoardEntry& e : board.runs)
            if (e.id == run.id) return e.place;
        // No cursor means the last page. An empty page ends the search as well, even if it carries
        // a cursor, so such answers do not use up the remaining requests.
        if (!board.next || board.runs.empty()) break;
        after = board.next;
    }
    return std::nullopt;
}

std::string scoreText(uint32_t score, uint32_t phase, bool assisted) {
    return std::to_string(score) + " points in phase " + std::to_string(phase) + (assisted ? " (assisted)" : "");
}

}  // namespace

std::string unansweredText(Unanswered why, const ServerUrl& server, const std::string& detail) {
    const std::string where = server.text();
    // Empty when there is no detail, so the sentences can append it without leaving empty
    // brackets. The two cases about limits leave it out and give the limit itself.
    const std::string more = detail.empty() ? std::string() : " (" + detail + ")";
    switch (why) {
        case Unanswered::NoServer: return "no server answers at " + where + more;
        case Unanswered::NoHost: return "there is no host " + server.host + " (its name is not known)" + more;
        case Unanswered::TooSlow:
            return "the server at " + where + " did not answer in time (" + std::to_string(kConnectSeconds) + " s to connect, " +
                   std::to_string(kExchangeSeconds) + " s in all)";
        case Unanswered::TooLarge:
            return "the server's answer is larger than the " + std::to_string(kMaxAnswerBytes / 1024) + " KiB an answer may have";
        case Unanswered::Unreadable: return "the server's answer could not be read" + more;
        case Unanswered::NotSecure: return "no secure connection to " + where + more;
        case Unanswered::Closed: return "the server at " + where + " closed the connection without an answer" + more;
        case Unanswered::Other: break;
    }
    return "no answer from " + where + more;
}

std::string ServerUrl::origin() const {
    std::string out = https ? "https://" : "http://";
    out += ipv6 ? "[" + host + "]" : host;
    if (port != (https ? 443 : 80)) out += ":" + std::to_string(port);
    return out;
}

std::optional<ServerUrl> parseServerUrl(std::string_view text, std::string& why) {
    ServerUrl url;
    if (startsWithNoCase(text, "https://")) {
        url.https = true;
        url.port = 443;
        text.remove_prefix(8);
    } else if (startsWithNoCase(text, "http://")) {
        text.remove_prefix(7);
    } else {
        return notAServer(why, "a server's address starts with http:// or https://");
    }
    // find_first_of gives npos when nothing follows the host; min turns that into the text's
    // length, so the path becomes an empty view rather than substr throwing.
    const size_t authorityEnd = std::min(text.find_first_of("/?#"), text.size());
    std::string_view authority = text.substr(0, authorityEnd);
    std::string_view path = text.substr(authorityEnd);
    // Must come before the split at the colon: in "user:secret@host" the first colon would
    // otherwise make "user" the host.
    if (authority.find('@') != std::string_view::npos) return notAServer(why, "a server's address has no user name or password");
    std::string_view port;
    if (!authority.empty() && authority.front() == '[') {
        const size_t close = authority.find(']');
        if (close == std::string_view::npos) return notAServer(why, "its IPv6 address has no closing ]");
        const std::string_view address = authority.substr(1, close - 1);
        if (address.empty() || address.find_first_not_of("0123456789abcdefABCDEF:.") != std::string_view::npos ||
            address.find(':') == std::string_view::npos)
            return notAServer(why, "its IPv6 address is not one");
        url.ipv6 = true;
        url.host = address;
        const std::string_view rest = authority.substr(close + 1);
        if (!rest.empty() && rest.front() != ':') return notAServer(why, "its IPv6 address is followed by something other than a port");
        if (!rest.empty()) port = rest.substr(1);
        // A lone ":" leaves `port` empty, which further down means "keep the scheme's port"; it
        // has to be refused here to tell the two apart.
        if (rest.size() == 1) return notAServer(why, "its port is empty");
    } else {
        const size_t colon = authority.find(':');
        // Without a colon the count is npos, and substr then takes the whole authority as the
        // host.
        url.host = authority.substr(0, colon);
        if (colon != std::string_view::npos) {
            port = authority.substr(colon + 1);
            if (port.empty()) return notAServer(why, "its port is empty");
        }
        if (url.host.empty()) return notAServer(why, "it names no host");
        // A host name's letters, digits, '-', '.' and '_' (and an IPv4
        // address's digits and dots); a name of other letters is written
        // in its ASCII form (xn--...).
        for (char c : url.host)
            if (!asciiLetterOrDigit(c) && c != '-' && c != '.' && c != '_')
                return notAServer(why, "its host name holds a character a host name does not");
    }
    std::transform(url.host.begin(), url.host.end(), url.host.begin(), lower);
    // An empty `port` now only means that none was written, so the 80 or 443 set with the scheme
    // stays.
    if (!port.empty()) {
        unsigned n = 0;
        if (!run::wholeNumber(port, n) || n < 1 || n > 65535) return notAServer(why, "its port is not a number from 1 to 65535");
        // The cast loses nothing, as n was just held to 1 to 65535.
        url.port = static_cast<uint16_t>(n);
    }
    // The API's path is appended to the base later; after a ? or # it would become part of the
    // query or fragment instead of the path.
    if (path.find_first_of("?#") != std::string_view::npos) return notAServer(why, "a server's address has no query (?) or fragment (#)");
    for (size_t i = 0; i < path.size(); ++i) {
        if (!pathCharacter(path[i])) return notAServer(why, "its path holds a character a URL does not (write it %-escaped)");
        // The length is tested first, so the two characters after the % are read only when they
        // exist: "/a%2" is refused and "/a%2F" accepted. The casts are needed because
        // std::isxdigit is undefined for negative values.
        if (path[i] == '%' && (i + 2 >= path.size() || !std::isxdigit(static_cast<unsigned char>(path[i + 1])) ||
                               !std::isxdigit(static_cast<unsigned char>(path[i + 2]))))
            return notAServer(why, "its path has a % that is not an escape (%XX)");
    }
    while (!path.empty() && path.back() == '/') path.remove_suffix(1);
    // Requests append "/api/v1/...", so the slashes at the end were taken off to avoid a double
    // one. An address ending in a single "/" gives the same empty base as one with no path.
    url.base = path;
    return url;
}

// Works byte by byte, so a UTF-8 letter becomes several escapes: the bytes C3 A9 give %C3%A9, and
// a space gives %20, not +.
std::string queryEscaped(std::string_view text) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (const char c : text) {
        if (asciiLetterOrDigit(c) || c == '-' || c == '.' || c == '_' || c == '~') {
            out += c;
        } else {
            // char may be signed; without the cast a byte above 127 would shift to a negative
            // index into kHex.
            const auto b = static_cast<unsigned char>(c);
            out += '%';
            out += kHex[b >> 4];
            out += kHex[b & 15];
        }
    }
    return out;
}

bool isRunId(std::string_view id) { return id.size() == 64 && std::all_of(id.begin(), id.end(), lowerHexDigit); }

bool readSentAnswer(std::string_view body, SentAnswer& out, std::string& why) {
    Json j;
    if (!jsonObject(body, j, why)) return false;
    // Filled apart and moved to `out` only once every field has passed, so a failed read leaves
    // the caller's value as it was. The two readers below do the same.
    SentAnswer a;
    Fields f(j, why);
    if (!f.runId(a.id) || !f.status(a.status) || !f.text("claim", a.claim, false)) return false;
    out = std::move(a);
    return true;
}

bool readRunAnswer(std::string_view body, RunAnswer& out, std::string& why) {
    Json j;
    if (!jsonObject(body, j, why)) return false;
    // Starting from a fresh value also matters to submitRecord, which reads into the same
    // RunAnswer at every look: a field missing from the newest answer does not keep an older one's
    // value.
    RunAnswer a;
    Fields f(j, why);
    if (!f.runId(a.id) || !f.status(a.status) || !f.text("name", a.name, false) || !f.text("date", a.date, false) ||
        !f.flag("assisted", a.assisted, false) || !f.text("reason", a.reason, false) || !f.flag("hidden", a.hidden, false))
        return false;
    // A verified run's score and phase are what it is about; a pending or
    // refused one has none.
    const bool verified = a.status == "verified";
    if (!f.number("score", a.score, verified) || !f.number("phase", a.phase, verified)) return false;
    uint64_t place = 0;
    if (!f.number("place", place, false)) return false;
    // number leaves 0 when the member is absent, so has decides whether there is a place at all;
    // without it every unplaced run would seem to have place 0.
    if (f.has("place")) a.place = place;
    out = std::move(a);
    return true;
}

bool readBoardAnswer(std::string_view body, BoardAnswer& out, std::string& why) {
    Json j;
    if (!jsonObject(body, j, why)) return false;
    const auto runs = j.find("runs");
    if (runs == j.end() || !runs->is_array()) {
        why = "it has no \"runs\" list";
        return false;
    }
    BoardAnswer a;
    for (const Json& row : *runs) {
        if (!row.is_object()) {
            why = "a row of its \"runs\" is not an object";
            return false;
        }
        BoardEntry e;
        // Bound to this row, not to the whole answer. One bad row fails the whole board, so a
        // board is never shown with rows left out.
        Fields f(row, why);
        if (!f.number("place", e.place, true) || !f.runId(e.id) || !f.text("name", e.name, true) || !f.number("score", e.score, true) ||
            !f.number("phase", e.phase, true) || !f.text("date", e.date, true) || !f.flag("assisted", e.assisted, false))
            return false;
        a.runs.push_back(std::move(e));
    }
    std::string next;
    Fields f(j, why);
    if (!f.text("next", next, false)) return false;
    // An empty "next" is treated like an absent one: there are no more pages.
    if (!next.empty()) a.next = std::move(next);
    out = std::move(a);
    return true;
}

std::string refusalText(const HttpAnswer& answer) {
    struct Named {
        int status;
        const char* name;
    };
    static const Named kNames[] = {{400, "bad request"},          {403, "forbidden"},
                                   {404, "not found"},            {405, "method not allowed"},
                                   {408, "request timeout"},      {413, "content too large"},
                                   {414, "URI too long"},         {429, "too many requests"},
                                   {431, "header fields too large"}, {500, "internal server error"},
                                   {502, "bad gateway"},          {503, "service unavailable"},
                                   {504, "gateway timeout"}};
    std::string out = "the server answered " + std::to_string(answer.status);
    for (const Named& n : kNames)
        if (n.status == answer.status) out += std::string(" (") + n.name + ")";
    // The server's own words: its JSON's "error" (or "reason"), or a short
    // plain text.
    std::string words;
    // The body of a refusal may be anything, such as a proxy's page, so a failed parse is not an
    // error here and only decides where the words come from.
    Json j = Json::parse(answer.body, nullptr, false);
    if (!j.is_discarded() && j.is_object()) {
        for (const char* key : {"error", "reason", "message"}) {
            // The first key that holds a string wins, in the order listed; an "error" that is an
            // object is passed over and "reason" is tried next.
            const auto it = j.find(key);
            if (it != j.end() && it->is_string()) {
                words = it->get<std::string>();
                break;
            }
        }
    } else if (j.is_discarded() && answer.body.size() <= 200 && answer.body.find('<') == std::string::npos) {
        // Reached only for a body that is not JSON, is at most 200 bytes and has no '<', which
        // keeps HTML pages out of the message. The line ends are trimmed because more text may
        // follow.
        words = answer.body;
        while (!words.empty() && (words.back() == '\n' || words.back() == '\r' || words.back() == ' ')) words.pop_back();
    }
    // Only the JSON's words can be this long, as plain text was already limited to 200 bytes.
    if (words.size() > 200) words = words.substr(0, 200) + "...";
    if (!words.empty()) out += ": " + words;
    if (answer.status == 429) {
        // Retry-After may be a number of seconds or a date. "30" gives "in 30 seconds", a date is
        // repeated as it came, and a missing header gives "later".
        std::string_view wait = answer.retryAfter;
        unsigned seconds = 0;
        if (run::wholeNumber(wait, seconds))
            out += "; it takes no more runs from this address for now: try again in " + std::to_string(seconds) + (seconds == 1 ? " second" : " seconds");
        else if (!wait.empty())
            out += "; it takes no more runs from this address for now: try again after " + std::string(wait);
        else
            out += "; it takes no more runs from this address for now: try again later";
    }
    return out;
}

std::string formatBoard(const std::vector<BoardEntry>& runs) {
    std::string out;
    char line[160];
    for (const BoardEntry& e : runs) {
        // snprintf cuts the row at 159 characters, so a long date from the server cannot run past
        // `line`. The name is appended to the string separately and so is not cut by that limit.
        std::snprintf(line, sizeof line, "%4llu. %10u points  phase %3u  %-20s  %-8s  ", static_cast<unsigned long long>(e.place), e.score,
                      e.phase, run::printable(e.date).c_str(), e.assisted ? "assisted" : "-");
        out += line;
        out += run::printable(e.name);
        out += "\n";
    }
    return out;
}

int submitRecord(const Options& options) {
    const std::string option = "--submit";
    std::string why;
    // The address is checked before the record is touched, so a mistyped one ends with status 2
    // and nothing is sent.
    const std::optional<ServerUrl> server = parseServerUrl(options.serverUrl, why);
    if (!server) {
        run::tell("--server " + options.serverUrl + ": " + why);
        return 2;
    }
    HttpExchange send;
    send.method = "POST";
    if (!sentReplay(options, options.submit, option, send.body)) return 1;
    send.target = server->base + "/api/v1/runs";
    if (!options.nickname.empty()) send.target += "?name=" + queryEscaped(options.nickname);
    HttpAnswer answer;
    SentAnswer sent;
    if (!ask(option, *server, send, answer)) return 1;
    if (!readSentAnswer(answer.body, sent, why)) return badAnswer(option, "a run's", why);
    // 200 means the table already held this run and 202 that it was newly taken; ask lets no other
    // status through for a POST.
    std::printf("sent: run %s%s\n", sent.id.c_str(), answer.status == 200 ? " (the table had it already)" : "");
    if (!sent.claim.empty())
        std::printf("claim: %s (keep it: it renames or withdraws the run)\n", run::printable(sent.claim).c_str());
    // Output to a pipe or file is usually held back until its buffer fills. Flushing shows the id
    // and the claim before the wait, and they stay printed if a later look fails.
    std::fflush(stdout);

    // Followed until the server has replayed it, for a minute at most.
    HttpExchange look;
    // The id can go into the path unescaped because readSentAnswer accepted it only as 64
    // lowercase hex digits.
    look.target = server->base + "/api/v1/runs/" + sent.id;
    RunAnswer run;
    int waited = 0;
    for (size_t looks = 0;; ++looks) {
        if (!ask(option, *server, look, answer)) return 1;
        if (!readRunAnswer(answer.body, run, why)) return badAnswer(option, "a run's", why);
        if (run.id != sent.id) return badAnswer(option, "this run's", "it is about another run");
        // The index stops at the last entry, so the pauses run 1, 2, 3, 3 and so on.
        const int pause = kLookSeconds[std::min(looks, std::size(kLookSeconds) - 1)];
        // The next pause is counted before it is taken. The sums run 1, 3, 6, 9 up to 60; at 57
        // the test is 60 > 60, so one more pause is taken, and at 60 it is 63 > 60, which ends the
        // loop after a last look.
        if (run.status != "pending" || waited + pause > kFollowSeconds) break;
        std::this_thread::sleep_for(std::chrono::seconds(pause));
        waited += pause;
    }
    if (run.status == "pending") {
        std::printf("pending: not verified within %d seconds; the server replays it in turn (see %s%s)\n", kFollowSeconds,
                    server->text().c_str(), ("/api/v1/runs/" + run.id).c_str());
        // Still pending is a success: the server has the run, and following it further is left to
        // the user.
        return 0;
    }
    if (run.status == "refused") {
        run::tell(option + ": the server refused the run: " + (run.reason.empty() ? std::string("it gave no reason") : run.reason));
        return 1;
    }
    // Only "verified" gets this far, and readRunAnswer required a score and a phase for it, so
    // both come from the server and are not defaults.
    bool failed = false;
    const std::optional<uint64_t> place = placeOf(*server, run, failed);
    // Without this check a failed board request would be printed as a run that is not among the
    // first places.
    if (failed) return 1;
    std::printf("verified: %s", scoreText(run.score, run.phase, run.assisted).c_str());
    if (place)
        std::printf(", place %llu on the board of all time\n", static_cast<unsigned long long>(*place));
    else if (run.hidden)
        std::printf(", kept off the boards by the table's moderator\n");
    else
        std::printf(", not among the board's first %zu places\n", kBoardPage * kBoardPagesSearched);
    return 0;
}

int printOnlineBoard(const Options& options) {
    std::string why;
    const std::optional<ServerUrl> server = parseServerUrl(options.onlineUrl, why);
    if (!server) {
        run::tell("--online " + options.onlineUrl + ": " + why);
        return 2;
    }
    HttpExchange request;
    // Asks for the first page only; unlike placeOf, this command does not follow the board's
    // cursor.
    request.target = server->base + "/api/v1/boards/all?limit=" + std::to_string(kBoardPage);
    HttpAnswer answer;
    BoardAnswer board;
    if (!ask("--online", *server, request, answer)) return 1;
    if (!readBoardAnswer(answer.body, board, why)) return badAnswer("--online", "a board", why);
    if (board.runs.empty()) {
        std::printf("No runs on the board of all time of %s yet.\n", server->text().c_str());
        return 0;
    }
    std::printf("The board of all time of %s:\n%s", server->text().c_str(), formatBoard(board.runs).c_str());
    // Gives the number of rows received rather than the 100 asked for, since the server may send
    // fewer and still have more to follow.
    if (board.next) std::printf("(the best %zu; more follow)\n", board.runs.size());
    return 0;
}

}  // namespace hb::front
