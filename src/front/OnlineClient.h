// The desktop's client of the online table: --submit sends a record's
// replay to the table's server and follows it until the server has
// replayed it; --online prints the board of all time. The exchanges go
// through the platform's own HTTP client (OnlineClientPosix.cpp: libcurl;
// OnlineClientWindows.cpp: WinHTTP), each bounded in time and size; the
// page, which talks to its own origin through the browser, has none of
// this (OnlineClientWeb.cpp).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "run/CommandLine.h"

namespace hb::front {

// The address of a table's server: http or https, a host name or an IP
// address (IPv6 in brackets), an optional port and an optional path the
// API stands under ("https://example.org/borvale" serves
// /borvale/api/v1/...).
struct ServerUrl {
    bool https = false;
    std::string host;   // as written, without an IPv6 address's brackets, letters in lower case
    bool ipv6 = false;
    uint16_t port = 80;
    std::string base;   // "" or a path starting with '/', without a '/' at its end
    // "http://host:port" (the port only when it is not the scheme's own),
    // and that with the base: "http://host:port/base".
    std::string origin() const;
    std::string text() const { return origin() + base; }
};
// The address in `text`; none, with why, for one that is not an http or
// https address of a server (another scheme, a user name, a query or a
// fragment, a character a URL does not hold, a port out of range).
std::optional<ServerUrl> parseServerUrl(std::string_view text, std::string& why);
// `text` percent-encoded for a query's value: every byte but letters,
// digits and - . _ ~ written as %XX.
std::string queryEscaped(std::string_view text);
// Whether `id` is a run's id as the table writes it: 64 lowercase hex
// digits (the only text the client puts into a path it was handed).
bool isRunId(std::string_view id);

// One exchange with the server, and its answer.
struct HttpExchange {
    std::string method = "GET";  // GET or POST
    std::string target;          // the whole path (the base's too) and the query, "/base/api/v1/runs?name=..."
    std::string body;            // POST's body, sent as application/octet-stream
};
struct HttpAnswer {
    int status = 0;
    std::string body;
    std::string retryAfter;  // the Retry-After header's value, when the answer has one
};
// Every exchange's bounds: the connection made within kConnectSeconds, the
// whole exchange over within kExchangeSeconds, and an answer's body of at
// most kMaxAnswerBytes (a longer one is a failure, never cut short).
constexpr long kConnectSeconds = 5;
constexpr long kExchangeSeconds = 15;
constexpr size_t kMaxAnswerBytes = 1024 * 1024;
// Makes the exchange through the platform's client, following no
// redirect and asking for no compressed answer. True when an answer came
// (of any status); false with a message when none did (no server there,
// no such host, too slow, too large, a secure connection that failed).
bool exchange(const ServerUrl& server, const HttpExchange& request, HttpAnswer& answer, std::string& error);

// Why an exchange brought no answer, as every platform's client tells it,
// and the words for it (`detail`: the client library's own, in brackets).
enum class Unanswered { NoServer, NoHost, TooSlow, TooLarge, Unreadable, NotSecure, Closed, Other };
std::string unansweredText(Unanswered why, const ServerUrl& server, const std::string& detail);

// What the server's answers hold. Each reader is false, with why, for a
// body that is not the answer it reads (not JSON, not an object, a field
// missing or of the wrong type, an id that is not a run's).
struct SentAnswer {             // POST /api/v1/runs
    std::string id;
    std::string status;          // "pending", "verified" or "refused"
    std::string claim;           // the token that renames or withdraws the run; "" when not handed out
};
struct RunAnswer {               // GET /api/v1/runs/{id}
    std::string id;
    std::string status;
    std::string name;
    uint32_t score = 0;
    uint32_t phase = 0;
    std::string date;
    bool assisted = false;
    std::string reason;
    std::optional<uint64_t> place;  // when the server tells it
    bool hidden = false;            // a moderator took it off the boards
};
struct BoardEntry {
    uint64_t place = 0;
    std::string id;
    std::string name;
    uint32_t score = 0;
    uint32_t phase = 0;
    std::string date;
    bool assisted = false;
};
struct BoardAnswer {             // GET /api/v1/boards/...
    std::vector<BoardEntry> runs;
    std::optional<std::string> next;
};
bool readSentAnswer(std::string_view body, SentAnswer& out, std::string& why);
bool readRunAnswer(std::string_view body, RunAnswer& out, std::string& why);
bool readBoardAnswer(std::string_view body, BoardAnswer& out, std::string& why);
// What an answer that is not a success says, in a sentence: its status,
// and the server's own words (the answer's "error", or its text when it
// is short and plain); a 429's wait from its Retry-After.
std::string refusalText(const HttpAnswer& answer);

// The board's rows as --online prints them, a line each: place, score,
// phase, date, marks and name (its control bytes written out).
std::string formatBoard(const std::vector<BoardEntry>& runs);

// --submit N --server URL [--name NICK]: sends record N's replay, prints
// the run's id, then follows it for a minute at most and prints its place
// once the server has verified it (or why it refused it). The exit status:
// 0 when it was sent and is verified or still pending, 1 for a failure
// (said on standard error; nothing of the local table changes), 2 for an
// address that is not a server's.
int submitRecord(const Options& options);
// --online URL: prints the board of all time; the same statuses.
int printOnlineBoard(const Options& options);

}  // namespace hb::front
