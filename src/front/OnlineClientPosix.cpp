// The online table's exchanges through libcurl.
#include <curl/curl.h>

#include <memory>
#include <mutex>
#include <string>

#include "front/OnlineClient.h"

namespace hb::front {

namespace {

// What the transfer gathers: the body, up to its bound, and the one header
// the client reads.
struct Gathered {
    std::string body;
    std::string retryAfter;
    // Set only when takeBody refuses a piece; it lets failureText tell an oversized body from
    // another cause of CURLE_WRITE_ERROR.
    bool tooLarge = false;
};

// curl calls this once for each piece of the body, so the bound is checked against the running
// total before appending. A body of exactly kMaxAnswerBytes still passes.
size_t takeBody(char* data, size_t size, size_t count, void* user) {
    auto* g = static_cast<Gathered*>(user);
    const size_t n = size * count;
    if (g->body.size() + n > kMaxAnswerBytes) {
        g->tooLarge = true;
        return 0;  // curl ends the transfer with CURLE_WRITE_ERROR
    }
    g->body.append(data, n);
    return n;
}

size_t takeHeader(char* data, size_t size, size_t count, void* user) {
    auto* g = static_cast<Gathered*>(user);
    // curl's header data carries no terminating zero, so n is its only length.
    const size_t n = size * count;
    const std::string_view line(data, n);
    constexpr std::string_view kName = "retry-after:";
    // The name has 12 characters; a line longer than that keeps line[i] in range below. Lines of
    // 200 bytes or more are passed over.
    if (line.size() > kName.size() && line.size() < 200) {
        bool named = true;
        // Header names ignore case, so the line is lowered letter by letter: "Retry-After:
        // 120\r\n" matches, and the trimming leaves "120". If the header comes twice, the last one
        // stays.
        for (size_t i = 0; i < kName.size() && named; ++i)
            named = (line[i] >= 'A' && line[i] <= 'Z' ? line[i] - 'A' + 'a' : line[i]) == kName[i];
        if (named) {
            std::string_view value = line.substr(kName.size());
            while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
            while (!value.empty() && (value.back() == '\r' || value.back() == '\n' || value.back() == ' ')) value.remove_suffix(1);
            g->retryAfter = value;
        }
    }
    // Any other count than n would make curl abort the transfer, so lines of no interest are
    // reported as taken too.
    return n;
}

struct EasyDeleter {
    void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
struct ListDeleter {
    void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};

// The words for a transfer that brought no answer.
std::string failureText(CURLcode code, const ServerUrl& server, const Gathered& g, const char* detail) {
    // detail is the buffer given as CURLOPT_ERRORBUFFER. curl may leave it empty, and then the
    // general text for the code serves.
    const std::string more = detail[0] != '\0' ? detail : curl_easy_strerror(code);
    switch (code) {
    case CURLE_COULDNT_CONNECT: return unansweredText(Unanswered::NoServer, server, more);
    case CURLE_COULDNT_RESOLVE_HOST: return unansweredText(Unanswered::NoHost, server, more);
    case CURLE_OPERATION_TIMEDOUT: return unansweredText(Unanswered::TooSlow, server, more);
    case CURLE_WRITE_ERROR:
    case CURLE_FILESIZE_EXCEEDED:
        return unansweredText(g.tooLarge || code == CURLE_FILESIZE_EXCEEDED ? Unanswered::TooLarge : Unanswered::Unreadable, server,
                              more);
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_CERTPROBLEM: return unansweredText(Unanswered::NotSecure, server, more);
    case CURLE_GOT_NOTHING:
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR: return unansweredText(Unanswered::Closed, server, more);
    default: return unansweredText(Unanswered::Other, server, more);
    }
}

}  // namespace

// Blocks until the transfer ends. True means that an HTTP answer came, whatever its status: a 404
// or 500 is for the caller to judge. On false, error holds the words and answer is left as it was.
bool exchange(const ServerUrl& server, const HttpExchange& request, HttpAnswer& answer, std::string& error) {
    static std::once_flag started;
    // Static, so that a failed global start is reported by every later call too, though call_once
    // runs the start only once.
    static CURLcode global = CURLE_OK;
    std::call_once(started, [] { global = curl_global_init(CURL_GLOBAL_DEFAULT); });
    if (global != CURLE_OK) {
        error = std::string("the HTTP client cannot start (") + curl_easy_strerror(global) + ")";
        return false;
    }
    std::unique_ptr<CURL, EasyDeleter> curl(curl_easy_init());
    std::unique_ptr<curl_slist, ListDeleter> headers;
    if (!curl) {
        error = "the HTTP client cannot start";
        return false;
    }
    CURL* c = curl.get();
    Gathered g;
    char detail[CURL_ERROR_SIZE] = {};
    const std::string url = server.origin() + request.target;
    curl_easy_setopt(c, CURLOPT_URL, url.c_str());
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    // A redirect is thus an answer like others, handed back with its 3xx status.
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
    // Keeps curl from using signals for its timeouts, which would be unsound in a program with
    // several threads.
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, kConnectSeconds);
    // This limit covers the whole transfer, connecting included.
    curl_easy_setopt(c, CURLOPT_TIMEOUT, kExchangeSeconds);
    // Stops early when the server declares a longer body; takeBody enforces the same bound when no
    // length is declared.
    curl_easy_setopt(c, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(kMaxAnswerBytes));
    curl_easy_setopt(c, CURLOPT_USERAGENT, "highway-borvale");
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, detail);
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, takeBody);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &g);
    curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, takeHeader);
    curl_easy_setopt(c, CURLOPT_HEADERDATA, &g);
    if (request.method == "POST") {
        curl_slist* list = curl_slist_append(nullptr, "Content-Type: application/octet-stream");
        // The body is sent at once: no wait for a "100 Continue" first.
        if (list != nullptr) list = curl_slist_append(list, "Expect:");
        // curl doesn't copy the list, so headers owns it until after curl_easy_perform.
        headers.reset(list);
        curl_easy_setopt(c, CURLOPT_POST, 1L);
        // curl keeps only this pointer; request.body must stay unchanged until the transfer ends.
        // The size set next lets the body hold zero bytes, where curl would otherwise stop at the
        // first.
        curl_easy_setopt(c, CURLOPT_POSTFIELDS, request.body.data());
        curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
        curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());
    } else {
        curl_easy_setopt(c, CURLOPT_HTTPGET, 1L);
    }
    const CURLcode code = curl_easy_perform(c);
    if (code != CURLE_OK) {
        error = failureText(code, server, g, detail);
        return false;
    }
    long status = 0;
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
    answer.status = static_cast<int>(status);
    answer.body = std::move(g.body);
    answer.retryAfter = std::move(g.retryAfter);
    return true;
}

}  // namespace hb::front
