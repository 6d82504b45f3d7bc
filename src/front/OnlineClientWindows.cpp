// The online table's exchanges through WinHTTP, Windows' own HTTP client.
#include <windows.h>
#include <winhttp.h>

#include <string>

#include "front/OnlineClient.h"

namespace hb::front {

namespace {

// The first call measures, the second fills. The length is given explicitly, so no terminator is
// counted: the three UTF-8 bytes of "/é" give two wide characters. A failed conversion gives an
// empty string.
std::wstring wide(const std::string& text) {
    // MultiByteToWideChar treats a length of zero as an error.
    if (text.empty()) return {};
    const int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring out(static_cast<size_t>(n > 0 ? n : 0), L'\0');
    if (n > 0) MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n);
    return out;
}

// text must end with a zero: the length -1 makes Windows look for it and count it. For "120" n is
// 4, and the resize drops the terminator to leave 3; n is 1 for empty text and 0 on failure.
std::string narrow(const wchar_t* text) {
    const int n = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (n <= 1) return {};
    std::string out(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), n, nullptr, nullptr);
    out.resize(static_cast<size_t>(n - 1));
    return out;
}

// A WinHTTP handle, closed with its scope.
class Handle {
public:
    explicit Handle(HINTERNET h = nullptr) : h_(h) {}
    ~Handle() {
        if (h_ != nullptr) WinHttpCloseHandle(h_);
    }
    // A copy would close the same handle twice.
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    HINTERNET get() const { return h_; }
    explicit operator bool() const { return h_ != nullptr; }

private:
    HINTERNET h_;
};

// The words for an exchange that brought no answer, from WinHTTP's error.
std::string failureText(DWORD code, const ServerUrl& server) {
    const std::string more = "WinHTTP error " + std::to_string(code);
    switch (code) {
    case ERROR_WINHTTP_CANNOT_CONNECT: return unansweredText(Unanswered::NoServer, server, more);
    case ERROR_WINHTTP_NAME_NOT_RESOLVED: return unansweredText(Unanswered::NoHost, server, more);
    case ERROR_WINHTTP_TIMEOUT: return unansweredText(Unanswered::TooSlow, server, more);
    case ERROR_WINHTTP_SECURE_FAILURE:
    case ERROR_WINHTTP_SECURE_CHANNEL_ERROR:
    case ERROR_WINHTTP_SECURE_INVALID_CERT:
    case ERROR_WINHTTP_SECURE_CERT_DATE_INVALID:
    case ERROR_WINHTTP_SECURE_CERT_CN_INVALID: return unansweredText(Unanswered::NotSecure, server, more);
    case ERROR_WINHTTP_CONNECTION_ERROR:
    case ERROR_WINHTTP_INVALID_SERVER_RESPONSE: return unansweredText(Unanswered::Closed, server, more);
    default: return unansweredText(Unanswered::Other, server, more);
    }
}

// The milliseconds left to the exchange's end, at least one.
int remaining(ULONGLONG deadline) {
    const ULONGLONG now = GetTickCount64();
    // One, not zero, once the time is up, because WinHTTP takes a timeout of 0 as no limit. With a
    // deadline of 5000, a clock at 4200 gives 800, and one at 5000 or later gives 1.
    return now >= deadline ? 1 : static_cast<int>(deadline - now);
}

}  // namespace

// True means an HTTP answer was read whole, whatever its status; on false, error holds the words
// and answer is untouched. The handles close in reverse order: request, connection, session.
bool exchange(const ServerUrl& server, const HttpExchange& request, HttpAnswer& answer, std::string& error) {
    // WinHTTP's timeouts bound single steps, not the whole exchange, so the end is fixed here and
    // the waits are later cut to what is left.
    const ULONGLONG deadline = GetTickCount64() + static_cast<ULONGLONG>(kExchangeSeconds) * 1000;
    // Reads the thread's last error, so it must run right after the call that failed, before
    // another Windows call can change it.
    const auto failed = [&] {
        error = failureText(GetLastError(), server);
        return false;
    };
    // The last argument, 0, asks for a synchronous session: the calls below block until done,
    // which the read loop relies on.
    Handle session(WinHttpOpen(L"highway-borvale", WINHTTP_ACCESS_TYPE_DEFAULT_PROXY, WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0));
    if (!session) return failed();
    const int connectMs = static_cast<int>(kConnectSeconds * 1000);
    const int wholeMs = static_cast<int>(kExchangeSeconds * 1000);
    // The order is resolve, connect, send, receive. Set before the request is opened, since a
    // request takes its timeouts from the session at that moment.
    WinHttpSetTimeouts(session.get(), connectMs, connectMs, wholeMs, wholeMs);
    Handle connection(WinHttpConnect(session.get(), wide(server.host).c_str(), server.port, 0));
    if (!connection) return failed();
    const std::wstring method = wide(request.method);
    const std::wstring target = wide(request.target);
    Handle req(WinHttpOpenRequest(connection.get(), method.c_str(), target.c_str(), nullptr, WINHTTP_NO_REFERER,
                                  WINHTTP_DEFAULT_ACCEPT_TYPES, server.https ? WINHTTP_FLAG_SECURE : 0));
    if (!req) return failed();
    // No redirect followed, no compressed answer asked for (WinHTTP asks
    // for none unless told to).
    DWORD never = WINHTTP_OPTION_REDIRECT_POLICY_NEVER;
    WinHttpSetOption(req.get(), WINHTTP_OPTION_REDIRECT_POLICY, &never, sizeof never);
    const bool post = request.method == "POST";
    const wchar_t* headers = post ? L"Content-Type: application/octet-stream\r\n" : WINHTTP_NO_ADDITIONAL_HEADERS;
    const DWORD length = static_cast<DWORD>(request.body.size());
    // The header length -1 lets WinHTTP measure the text itself. The two equal body lengths mean
    // that the whole body goes with this call; for anything but POST, request.body is ignored.
    if (!WinHttpSendRequest(req.get(), headers, post ? static_cast<DWORD>(-1L) : 0,
                            post && length > 0 ? const_cast<char*>(request.body.data()) : WINHTTP_NO_REQUEST_DATA, post ? length : 0,
                            post ? length : 0, 0))
        return failed();
    int left = remaining(deadline);
    WinHttpSetTimeouts(session.get(), connectMs, connectMs, left, left);
    WinHttpSetOption(req.get(), WINHTTP_OPTION_RECEIVE_TIMEOUT, &left, sizeof left);
    WinHttpSetOption(req.get(), WINHTTP_OPTION_RECEIVE_RESPONSE_TIMEOUT, &left, sizeof left);
    if (!WinHttpReceiveResponse(req.get(), nullptr)) return failed();

    DWORD status = 0;
    // In bytes; the number flag below makes WinHTTP write a DWORD instead of text.
    DWORD size = sizeof status;
    if (!WinHttpQueryHeaders(req.get(), WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER, WINHTTP_HEADER_NAME_BY_INDEX, &status, &size,
                             WINHTTP_NO_HEADER_INDEX))
        return failed();
    wchar_t retry[128] = {};
    // Counted in bytes: 254 of the 256, so the last character stays zero for narrow. A missing or
    // longer header makes the query fail, which merely leaves retryAfter empty.
    DWORD retrySize = sizeof retry - sizeof(wchar_t);
    std::string retryAfter;
    if (WinHttpQueryHeaders(req.get(), WINHTTP_QUERY_RETRY_AFTER, WINHTTP_HEADER_NAME_BY_INDEX, retry, &retrySize, WINHTTP_NO_HEADER_INDEX))
        retryAfter = narrow(retry);

    std::string body;
    for (;;) {
        // Checked every round, since the receive timeout starts anew with each call: a server
        // sending a few bytes at a time could otherwise outlast the deadline.
        if (GetTickCount64() >= deadline) {
            // No call failed here, so the error that failed reads is set by hand, giving the words
            // for TooSlow.
            SetLastError(ERROR_WINHTTP_TIMEOUT);
            return failed();
        }
        left = remaining(deadline);
        WinHttpSetOption(req.get(), WINHTTP_OPTION_RECEIVE_TIMEOUT, &left, sizeof left);
        DWORD available = 0;
        if (!WinHttpQueryDataAvailable(req.get(), &available)) return failed();
        // Zero bytes available marks the end of the body.
        if (available == 0) break;
        // Tested before the buffer grows, so body never exceeds the bound.
        if (body.size() + available > kMaxAnswerBytes) {
            error = "the server's answer is larger than the " + std::to_string(kMaxAnswerBytes / 1024) + " KiB an answer may have";
            return false;
        }
        const size_t at = body.size();
        // Grown for what was announced, then cut to what came: at 4096 with 1000 available and 600
        // read, the size goes to 5096 and back to 4696.
        body.resize(at + available);
        DWORD read = 0;
        if (!WinHttpReadData(req.get(), body.data() + at, available, &read)) return failed();
        body.resize(at + read);
        if (read == 0) break;
    }
    answer.status = static_cast<int>(status);
    answer.body = std::move(body);
    answer.retryAfter = std::move(retryAfter);
    return true;
}

}  // namespace hb::front
