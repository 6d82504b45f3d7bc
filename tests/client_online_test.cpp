// The desktop's client of the online table: server addresses read and
// refused, query values escaped, the server's answers read (and answers
// that are not theirs refused), refusals put in words, the board's lines,
// the command line's rules for --submit, --server, --name and --online;
// the exchange's bounds against a loopback server that answers with given
// bytes (answers too large, cut off, redirects, rate limits); and through
// the program: a closed port, a rate-limited run that changes nothing of
// the local table, and the real server, which verifies a record sent and
// places it.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "ProgramRuns.h"
#include "front/OnlineClient.h"
#include "front/Records.h"
#include "run/CommandLine.h"

namespace hb::test {
namespace {

namespace fs = std::filesystem;
using front::BoardAnswer;
using front::HttpAnswer;
using front::RunAnswer;
using front::SentAnswer;

const std::string kId(64, 'a');
const std::string kOtherId = std::string(63, 'b') + "c";

// --- Addresses ---------------------------------------------------------------------

TEST(OnlineClientUrl, ReadsAServersAddress) {
    struct Case {
        const char* given;
        bool https;
        const char* host;
        bool ipv6;
        uint16_t port;
        const char* base;
        const char* text;
    };
    for (const Case& c : {
             Case{"http://127.0.0.1:8080", false, "127.0.0.1", false, 8080, "", "http://127.0.0.1:8080"},
             Case{"HTTPS://Borvale.Example/tabela/", true, "borvale.example", false, 443, "/tabela", "https://borvale.example/tabela"},
             Case{"https://borvale.example:443", true, "borvale.example", false, 443, "", "https://borvale.example"},
             Case{"http://borvale.example:443/", false, "borvale.example", false, 443, "", "http://borvale.example:443"},
             Case{"http://[::1]:9000/", false, "::1", true, 9000, "", "http://[::1]:9000"},
             Case{"http://xn--borvle-bva.example/a%20b//", false, "xn--borvle-bva.example", false, 80, "/a%20b",
                  "http://xn--borvle-bva.example/a%20b"},
         }) {
        std::string why;
        const std::optional<front::ServerUrl> url = front::parseServerUrl(c.given, why);
        ASSERT_TRUE(url) << c.given << ": " << why;
        EXPECT_EQ(url->https, c.https) << c.given;
        EXPECT_EQ(url->host, c.host) << c.given;
        EXPECT_EQ(url->ipv6, c.ipv6) << c.given;
        EXPECT_EQ(url->port, c.port) << c.given;
        EXPECT_EQ(url->base, c.base) << c.given;
        EXPECT_EQ(url->text(), c.text) << c.given;
    }
}

TEST(OnlineClientUrl, RefusesWhatIsNotAServersAddress) {
    struct Case {
        const char* given;
        const char* why;
    };
    for (const Case& c : {
             Case{"ftp://borvale.example/", "starts with http:// or https://"},
             Case{"borvale.example", "starts with http:// or https://"},
             Case{"http://", "names no host"},
             Case{"http://:8080/", "names no host"},
             Case{"http://eu:senha@borvale.example/", "no user name or password"},
             Case{"http://borvale.example:0/", "port is not a number from 1 to 65535"},
             Case{"http://borvale.example:65536/", "port is not a number from 1 to 65535"},
             Case{"http://borvale.example:80a/", "port is not a number from 1 to 65535"},
             Case{"http://borvale.example:/", "port is empty"},
             Case{"http://borvale.example/?x=1", "no query (?) or fragment (#)"},
             Case{"http://borvale.example/tabela#x", "no query (?) or fragment (#)"},
             Case{"http://borvale.example/a\"b", "a character a URL does not"},
             Case{"http://borvale.example/t\xc3\xa1", "a character a URL does not"},
             Case{"http://borvale.example/a%2", "not an escape"},
             Case{"http://borvale.example/a%zz", "not an escape"},
             Case{"http://bor\\vale.example/", "host name holds a character"},
             Case{"http://[::1/", "no closing ]"},
             Case{"http://[nada]/", "IPv6 address is not one"},
             Case{"http://[::1]x/", "followed by something other than a port"},
         }) {
        std::string why;
        EXPECT_FALSE(front::parseServerUrl(c.given, why)) << c.given;
        EXPECT_NE(why.find(c.why), std::string::npos) << c.given << ": " << why;
    }
}

TEST(OnlineClientUrl, EscapesQueryValuesAndKnowsARunsId) {
    EXPECT_EQ(front::queryEscaped("Anônimo & co/1+1=2"), "An%C3%B4nimo%20%26%20co%2F1%2B1%3D2");
    EXPECT_EQ(front::queryEscaped("a-Z_0.9~"), "a-Z_0.9~");
    EXPECT_EQ(front::queryEscaped(std::string("\0\xff", 2)), "%00%FF");
    EXPECT_TRUE(front::isRunId(kId));
    for (const std::string& notId : {std::string(63, 'a'), std::string(65, 'a'), std::string(64, 'A'), std::string(63, 'a') + "g",
                                     std::string("../") + std::string(61, 'a'), std::string()})
        EXPECT_FALSE(front::isRunId(notId)) << notId;
}

// --- Answers -------------------------------------------------------------------------

TEST(OnlineClientAnswers, ReadsTheServersAnswers) {
    SentAnswer sent;
    std::string why;
    ASSERT_TRUE(front::readSentAnswer(R"({"id":")" + kId + R"(","status":"pending","claim":"c1a1m"})", sent, why)) << why;
    EXPECT_EQ(sent.id, kId);
    EXPECT_EQ(sent.status, "pending");
    EXPECT_EQ(sent.claim, "c1a1m");
    ASSERT_TRUE(front::readSentAnswer(R"({"id":")" + kId + R"(","status":"verified"})", sent, why)) << why;
    EXPECT_EQ(sent.claim, "");

    RunAnswer run;
    ASSERT_TRUE(front::readRunAnswer(R"({"id":")" + kId +
                                         R"(","status":"verified","name":"Zé","score":408,"phase":1,"ticks":900,)"
                                         R"("date":"2027-01-04T09:30:00Z","assisted":true,"reason":null,"place":3,"hidden":false})",
                                     run, why))
        << why;
    EXPECT_EQ(run.status, "verified");
    EXPECT_EQ(run.name, "Zé");
    EXPECT_EQ(run.score, 408u);
    EXPECT_EQ(run.phase, 1u);
    EXPECT_TRUE(run.assisted);
    EXPECT_EQ(run.place, std::optional<uint64_t>(3));
    EXPECT_FALSE(run.hidden);
    ASSERT_TRUE(front::readRunAnswer(R"({"id":")" + kId + R"(","status":"pending","name":"Anônimo","score":null,"phase":null,"place":null})",
                                     run, why))
        << why;
    EXPECT_EQ(run.status, "pending");
    EXPECT_FALSE(run.place);
    ASSERT_TRUE(front::readRunAnswer(R"({"id":")" + kId + R"(","status":"refused","reason":"no game ended"})", run, why)) << why;
    EXPECT_EQ(run.reason, "no game ended");

    BoardAnswer board;
    ASSERT_TRUE(front::readBoardAnswer(R"({"runs":[{"place":1,"id":")" + kId +
                                           R"(","name":"A","score":900,"phase":2,"date":"2027-01-04T09:30:00Z","assisted":false},)"
                                           R"({"place":2,"id":")" + kOtherId +
                                           R"(","name":"B","score":408,"phase":1,"date":"2027-01-05T10:00:00Z","assisted":true}],"next":"408.1.x.y"})",
                                       board, why))
        << why;
    ASSERT_EQ(board.runs.size(), 2u);
    EXPECT_EQ(board.runs[1].place, 2u);
    EXPECT_EQ(board.runs[1].id, kOtherId);
    EXPECT_TRUE(board.runs[1].assisted);
    EXPECT_EQ(board.next, std::optional<std::string>("408.1.x.y"));
    ASSERT_TRUE(front::readBoardAnswer(R"({"runs":[],"next":null})", board, why)) << why;
    EXPECT_TRUE(board.runs.empty());
    EXPECT_FALSE(board.next);
}

TEST(OnlineClientAnswers, RefusesAnswersThatAreNotTheirs) {
    enum Reader { Sent, Run, Board };
    struct Case {
        Reader reader;
        std::string body;
        const char* why;
    };
    const std::string id = R"("id":")" + kId + R"(")";
    const std::string row = R"("place":1,"id":")" + kId + R"(","name":"A","score":1,"phase":1,"date":"d")";
    for (const Case& c : {
             Case{Sent, "<html>busy</html>", "not JSON"},
             Case{Sent, "", "not JSON"},
             Case{Sent, "[1,2]", "not a JSON object"},
             Case{Sent, std::string(100000, '[') + std::string(100000, ']'), "not a JSON object"},
             Case{Sent, R"({"status":"pending"})", "\"id\" is missing"},
             Case{Sent, R"({"id":"../../etc/passwd","status":"pending"})", "\"id\" is not a run's id"},
             Case{Sent, R"({"id":7,"status":"pending"})", "\"id\" is not a string"},
             Case{Sent, "{" + id + R"(,"status":"lost"})", "\"status\" is none of"},
             Case{Sent, "{" + id + R"(,"status":"pending","claim":1})", "\"claim\" is not a string"},
             Case{Sent, "{" + id + ",\"status\":\"pending\",\"claim\":\"\xff\"}", "not JSON"},
             Case{Run, "{" + id + R"(,"status":"verified","phase":1})", "\"score\" is missing"},
             Case{Run, "{" + id + R"(,"status":"verified","score":-5,"phase":1})", "\"score\" is not a whole number in range"},
             Case{Run, "{" + id + R"(,"status":"verified","score":4294967296,"phase":1})", "\"score\" is not a whole number in range"},
             Case{Run, "{" + id + R"(,"status":"verified","score":1.5,"phase":1})", "\"score\" is not a whole number in range"},
             Case{Run, "{" + id + R"(,"status":"verified","score":"408","phase":1})", "\"score\" is not a whole number in range"},
             Case{Run, "{" + id + R"(,"status":"pending","assisted":"no"})", "\"assisted\" is not true or false"},
             Case{Run, "{" + id + R"(,"status":"verified","score":1,"phase":1,"place":-1})", "\"place\" is not a whole number"},
             Case{Run, "{" + id + R"(,"status":"verified","score":1,"phase":1,"hidden":1})", "\"hidden\" is not true or false"},
             Case{Board, R"({"next":null})", "no \"runs\" list"},
             Case{Board, R"({"runs":{}})", "no \"runs\" list"},
             Case{Board, R"({"runs":[3]})", "a row of its \"runs\" is not an object"},
             Case{Board, R"({"runs":[{"place":1,"id":")" + kId + R"(","score":1,"phase":1,"date":"d"}]})", "\"name\" is missing"},
             Case{Board, R"({"runs":[{)" + row + R"(}],"next":5})", "\"next\" is not a string"},
         }) {
        std::string why;
        SentAnswer sent;
        RunAnswer run;
        BoardAnswer board;
        const bool read = c.reader == Sent  ? front::readSentAnswer(c.body, sent, why)
                          : c.reader == Run ? front::readRunAnswer(c.body, run, why)
                                            : front::readBoardAnswer(c.body, board, why);
        EXPECT_FALSE(read) << c.body.substr(0, 80);
        EXPECT_NE(why.find(c.why), std::string::npos) << c.body.substr(0, 80) << ": " << why;
    }
}

TEST(OnlineClientAnswers, PutsARefusalInWords) {
    struct Case {
        int status;
        std::string body;
        std::string retryAfter;
        std::vector<std::string> says;
        std::vector<std::string> saysNot;
    };
    for (const Case& c : {
             Case{429, R"({"error":"too many runs sent from this address: try again in 7 s"})", "7",
                  {"429", "try again in 7 seconds", "too many runs sent from this address"}, {}},
             Case{429, "", "Wed, 21 Oct 2037 07:28:00 GMT", {"try again after Wed, 21 Oct 2037 07:28:00 GMT"}, {}},
             Case{429, "", "", {"try again later"}, {}},
             Case{413, R"({"error":"a run is at most 64 KiB"})", "", {"413 (content too large): a run is at most 64 KiB"}, {"try again"}},
             Case{400, R"({"error":"the name: more than 24 characters"})", "", {"400 (bad request): the name: more than 24 characters"}, {}},
             Case{500, "oops\r\n", "", {"500 (internal server error): oops"}, {"\r", "\n"}},
             Case{502, "<html><body>Bad Gateway</body></html>", "", {"502 (bad gateway)"}, {"<html>"}},
             Case{418, std::string(5000, 'x'), "", {"answered 418"}, {"xxxxx"}},
         }) {
        HttpAnswer a;
        a.status = c.status;
        a.body = c.body;
        a.retryAfter = c.retryAfter;
        const std::string text = front::refusalText(a);
        for (const std::string& s : c.says) EXPECT_NE(text.find(s), std::string::npos) << c.status << ": " << text;
        for (const std::string& s : c.saysNot) EXPECT_EQ(text.find(s), std::string::npos) << c.status << ": " << text;
    }
}

TEST(OnlineClientAnswers, TheBoardsLinesWriteOutWhatATerminalWouldObey) {
    front::BoardEntry a{1, kId, "Zé", 9000, 12, "2027-01-04T09:30:00Z", false};
    front::BoardEntry b{2, kOtherId, "mau\x1b]0;titulo\x07", 408, 1, "2027-01-05T10:00:00Z", true};
    const std::string text = front::formatBoard({a, b});
    std::istringstream lines(text);
    std::string first, second;
    std::getline(lines, first);
    std::getline(lines, second);
    EXPECT_EQ(first, "   1.       9000 points  phase  12  2027-01-04T09:30:00Z  -         Zé");
    EXPECT_EQ(second, "   2.        408 points  phase   1  2027-01-05T10:00:00Z  assisted  mau\\x1b]0;titulo\\x07");
    EXPECT_EQ(text.find('\x1b'), std::string::npos);
}

// --- The command line -------------------------------------------------------------------

std::vector<std::string> words(const std::string& text) {
    std::istringstream in(text);
    std::vector<std::string> out;
    for (std::string w; in >> w;) out.push_back(w);
    return out;
}

TEST(OnlineClientCommandLine, TheOnlineCommandsStandAlone) {
    {
        Options o;
        std::string error;
        ASSERT_TRUE(parseCommandLine(words("--submit 3 --server https://borvale.example/ --name Zé --records r"), o, error)) << error;
        EXPECT_EQ(o.submit, 3u);
        EXPECT_EQ(o.serverUrl, "https://borvale.example/");
        EXPECT_EQ(o.nickname, "Zé");
        EXPECT_EQ(o.recordsDir, "r");
        ASSERT_TRUE(parseCommandLine(words("--online http://127.0.0.1:8080"), o, error)) << error;
        EXPECT_EQ(o.onlineUrl, "http://127.0.0.1:8080");
        EXPECT_EQ(o.submit, 0u);
    }
    struct Case {
        const char* args;
        const char* error;
    };
    for (const Case& c : {
             Case{"--submit 1", "--submit needs --server URL"},
             Case{"--submit 0 --server http://x/", "--submit 0: not the place of a record"},
             Case{"--submit 11 --server http://x/", "--submit 11: not the place of a record"},
             Case{"--server http://x/", "--server names the server --submit sends to"},
             Case{"--name Zé", "--name names the run --submit sends"},
             Case{"--name Zé --online http://x/", "--name names the run --submit sends"},
             Case{"--submit 1 --server http://x/ --name", "--name needs a value"},
             Case{"--submit 1 --server http://x/ --name --records", "--name needs a value, and --records is an option"},
             Case{"--submit 1 --server http://x/ --headless", "--submit sends a record and exits: --headless cannot be used with it"},
             Case{"--submit 1 --server http://x/ --share 1 --page http://y/", "--submit sends a record and exits"},
             Case{"--submit 1 --server http://x/ --online http://x/", "--submit sends a record and exits: --online cannot"},
             Case{"--submit 1 --server http://x/ --classic", "--submit sends a record and exits: --classic cannot"},
             Case{"--online http://x/ --records r", "--online prints the board and exits: --records cannot be used with it"},
             Case{"--online http://x/ --scores", "--online prints the board and exits: --scores cannot"},
             Case{"--online", "--online needs a value"},
         }) {
        Options o;
        std::string error;
        EXPECT_FALSE(parseCommandLine(words(c.args), o, error)) << c.args;
        EXPECT_NE(error.find(c.error), std::string::npos) << c.args << ": " << error;
    }
    // An address with a control character or a blank never reaches a request.
    for (const char* option : {"--online", "--server"}) {
        Options o;
        std::string error;
        std::vector<std::string> args = {option, "http://x/\r\nX-Evil: 1"};
        if (std::string(option) == "--server") args.insert(args.begin(), {"--submit", "1"});
        EXPECT_FALSE(parseCommandLine(args, o, error)) << option;
        EXPECT_NE(error.find("an address has no spaces or control characters"), std::string::npos) << error;
    }
}

// --- A loopback server that answers with given bytes -------------------------------------

// Listens on 127.0.0.1 at a port of the system's choosing and answers every
// connection with the same bytes, after reading the request (its headers
// and the body its Content-Length gives), then closes it. It keeps the
// requests it read.
class CannedServer {
public:
    explicit CannedServer(std::string answer) : answer_(std::move(answer)) {
        listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in at{};
        at.sin_family = AF_INET;
        at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof at;
        if (listener_ < 0 || bind(listener_, reinterpret_cast<sockaddr*>(&at), sizeof at) != 0 || listen(listener_, 16) != 0 ||
            getsockname(listener_, reinterpret_cast<sockaddr*>(&at), &size) != 0)
            throw std::runtime_error("the loopback server cannot listen");
        port_ = ntohs(at.sin_port);
        thread_ = std::thread([this] { serve(); });
    }
    ~CannedServer() {
        stop_ = true;
        thread_.join();
        close(listener_);
    }
    CannedServer(const CannedServer&) = delete;
    CannedServer& operator=(const CannedServer&) = delete;

    uint16_t port() const { return port_; }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }
    std::vector<std::string> requests() const {
        std::lock_guard lock(mutex_);
        return requests_;
    }

private:
    void serve() {
        while (!stop_) {
            pollfd p{listener_, POLLIN, 0};
            if (poll(&p, 1, 50) <= 0) continue;
            const int c = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (c < 0) continue;
            std::string request = readRequest(c);
            {
                std::lock_guard lock(mutex_);
                requests_.push_back(std::move(request));
            }
            for (size_t at = 0; at < answer_.size();) {
                const ssize_t n = send(c, answer_.data() + at, answer_.size() - at, MSG_NOSIGNAL);
                if (n <= 0) break;
                at += static_cast<size_t>(n);
            }
            shutdown(c, SHUT_WR);
            close(c);
        }
    }
    // The request's bytes, each read waiting at most a few seconds.
    static std::string readRequest(int c) {
        std::string in;
        char buffer[4096];
        for (;;) {
            const size_t end = in.find("\r\n\r\n");
            if (end != std::string::npos) {
                size_t length = 0;
                const size_t at = in.find("Content-Length: ");
                if (at != std::string::npos && at < end) length = std::stoul(in.substr(at + 16));
                if (in.size() >= end + 4 + length) return in;
            }
            pollfd p{c, POLLIN, 0};
            if (poll(&p, 1, 5000) <= 0) return in;
            const ssize_t n = recv(c, buffer, sizeof buffer, 0);
            if (n <= 0) return in;
            in.append(buffer, static_cast<size_t>(n));
        }
    }

    std::string answer_;
    int listener_ = -1;
    uint16_t port_ = 0;
    std::atomic<bool> stop_{false};
    std::thread thread_;
    mutable std::mutex mutex_;
    std::vector<std::string> requests_;
};

// The loopback servers are reached directly, whatever proxy the
// environment names (the program the tests start inherits this).
void noProxies() {
    for (const char* name : {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"}) unsetenv(name);
}

std::string httpAnswer(const std::string& head, const std::string& body) {
    return "HTTP/1.1 " + head + "\r\nContent-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
}

// A port of 127.0.0.1 that nothing listens on: one the system just handed
// out and that was closed again.
uint16_t closedPort() {
    const int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof at;
    bind(s, reinterpret_cast<sockaddr*>(&at), sizeof at);
    getsockname(s, reinterpret_cast<sockaddr*>(&at), &size);
    close(s);
    return ntohs(at.sin_port);
}

TEST(OnlineClientExchange, TakesAnAnswerWithinItsBoundsAndNoMore) {
    noProxies();
    const std::string big(front::kMaxAnswerBytes, 'x');
    std::string chunked = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n\r\n";
    for (int i = 0; i < 17; ++i) chunked += "10000\r\n" + std::string(0x10000, 'y') + "\r\n";
    chunked += "0\r\n\r\n";
    struct Case {
        const char* name;
        std::string answer;
        bool answered;
        int status;
        size_t bodyBytes;
        const char* retryAfter;
        const char* error;
    };
    for (const Case& c : {
             Case{"RateLimited", "HTTP/1.1 429 Too Many Requests\r\nRetry-After:  7 \r\nContent-Length: 2\r\n\r\n{}", true, 429, 2, "7", ""},
             Case{"ARedirectIsNotFollowed", "HTTP/1.1 302 Found\r\nLocation: http://127.0.0.1:1/\r\nContent-Length: 0\r\n\r\n", true, 302, 0, "",
                  ""},
             Case{"TheBoundItself", httpAnswer("200 OK", big), true, 200, big.size(), "", ""},
             Case{"OneByteOverTheBound", httpAnswer("200 OK", big + "x"), false, 0, 0, "", "larger than the 1024 KiB"},
             Case{"OverTheBoundWithoutALength", chunked, false, 0, 0, "", "larger than the 1024 KiB"},
             Case{"NothingAtAll", "", false, 0, 0, "", "closed the connection without an answer"},
             Case{"NotHttp", "hello there\r\n\r\n", false, 0, 0, "", "no answer from http://127.0.0.1:"},
         }) {
        CannedServer server(c.answer);
        std::string why, error;
        const std::optional<front::ServerUrl> url = front::parseServerUrl(server.url(), why);
        ASSERT_TRUE(url) << why;
        front::HttpExchange request;
        request.target = "/api/v1/boards/all";
        HttpAnswer answer;
        EXPECT_EQ(front::exchange(*url, request, answer, error), c.answered) << c.name << ": " << error;
        if (c.answered) {
            EXPECT_EQ(answer.status, c.status) << c.name;
            EXPECT_EQ(answer.body.size(), c.bodyBytes) << c.name;
            EXPECT_EQ(answer.retryAfter, c.retryAfter) << c.name;
        } else {
            EXPECT_NE(error.find(c.error), std::string::npos) << c.name << ": " << error;
        }
        EXPECT_EQ(server.requests().size(), 1u) << c.name << ": one request, and no second one to a redirect's address";
    }
}

TEST(OnlineClientExchange, SendsTheBodyAsItIsAndAsksForNoCompression) {
    noProxies();
    CannedServer server(httpAnswer("202 Accepted", "{}"));
    std::string why, error;
    const std::optional<front::ServerUrl> url = front::parseServerUrl(server.url() + "/base", why);
    ASSERT_TRUE(url) << why;
    front::HttpExchange request;
    request.method = "POST";
    request.target = url->base + "/api/v1/runs?name=Z%C3%A9";
    request.body = std::string("highway-replay 1\nseed 1\n") + std::string(3000, '\n');
    HttpAnswer answer;
    ASSERT_TRUE(front::exchange(*url, request, answer, error)) << error;
    EXPECT_EQ(answer.status, 202);
    const std::vector<std::string> seen = server.requests();
    ASSERT_EQ(seen.size(), 1u);
    const std::string& r = seen[0];
    EXPECT_EQ(r.rfind("POST /base/api/v1/runs?name=Z%C3%A9 HTTP/1.1\r\n", 0), 0u) << r.substr(0, 200);
    EXPECT_NE(r.find("Content-Type: application/octet-stream\r\n"), std::string::npos);
    EXPECT_EQ(r.find("Expect:"), std::string::npos) << "the body goes at once, without waiting for a 100 Continue";
    EXPECT_EQ(r.find("Accept-Encoding"), std::string::npos) << "no compressed answer is asked for";
    ASSERT_GE(r.size(), request.body.size());
    EXPECT_EQ(r.substr(r.size() - request.body.size()), request.body);
}

// --- Through the program -------------------------------------------------------------------

// Every file below `dir` with its bytes.
std::map<std::string, std::string> filesBelow(const fs::path& dir) {
    std::map<std::string, std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(dir))
        if (e.is_regular_file()) out[fs::relative(e.path(), dir).string()] = readAll(e.path());
    return out;
}

// A folder with a records table of one record (the game of
// gameOverReplay), made by the program itself.
fs::path folderWithARecord(const std::string& name) {
    const fs::path dir = workDir("client_", name);
    std::ofstream(dir / "over.replay") << gameOverReplay();
    EXPECT_EQ(runProgram(dir, "", "--headless --replay over.replay --records rec").status, 0);
    return dir;
}

TEST(OnlineClientProgram, NoServerOrARefusalFailsClearlyAndChangesNothing) {
    noProxies();
    const fs::path dir = folderWithARecord("failures");
    const std::map<std::string, std::string> before = filesBelow(dir / "rec");
    ASSERT_TRUE(before.count(front::kRecordsTable)) << "a table";
    const std::string closed = "http://127.0.0.1:" + std::to_string(closedPort());
    CannedServer limited(httpAnswer("429 Too Many Requests\r\nRetry-After: 30",
                                    R"({"error":"too many runs sent from this address: try again in 30 s"})"));
    CannedServer junk(httpAnswer("200 OK", "<html>a captive portal</html>"));
    struct Case {
        std::string args;
        const char* says;
    };
    for (const Case& c : {
             Case{"--submit 1 --records rec --server " + closed, "--submit: no server answers at " },
             Case{"--online " + closed, "--online: no server answers at "},
             Case{"--submit 1 --records rec --name Zé --server " + limited.url(), "try again in 30 seconds"},
             Case{"--submit 2 --records rec --server " + limited.url(), "--submit 2: there are 1 records"},
             Case{"--submit 1 --records rec --server " + junk.url(), "--submit: the server's answer is not a run's: it is not JSON"},
             Case{"--online " + junk.url(), "--online: the server's answer is not a board: it is not JSON"},
         }) {
        const ProgramRun r = runProgram(dir, "", c.args);
        EXPECT_EQ(r.status, 1) << c.args << ": " << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << c.args << ": " << r.err;
        EXPECT_EQ(r.out, "") << c.args;
    }
    const ProgramRun bad = runProgram(dir, "", "--online ftp://127.0.0.1/");
    EXPECT_EQ(bad.status, 2) << bad.err;
    EXPECT_NE(bad.err.find("--online ftp://127.0.0.1/: a server's address starts with http://"), std::string::npos) << bad.err;
    EXPECT_EQ(filesBelow(dir / "rec"), before) << "nothing of the local table changes";

    // The rate-limited run went out as the record's replay, byte for byte,
    // under its name.
    const std::vector<std::string> seen = limited.requests();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].rfind("POST /api/v1/runs?name=Z%C3%A9 HTTP/1.1\r\n", 0), 0u) << seen[0].substr(0, 200);
    std::string replay;
    for (const auto& [name, bytes] : before)
        if (name.size() > 7 && name.substr(name.size() - 7) == ".replay") replay = bytes;
    ASSERT_FALSE(replay.empty());
    ASSERT_GE(seen[0].size(), replay.size());
    EXPECT_EQ(seen[0].substr(seen[0].size() - replay.size()), replay);
}

// --- Against the real server ---------------------------------------------------------------

#ifdef HB_SERVER_EXE
// The table's server, started on an ephemeral port of 127.0.0.1 with a
// store of its own, and ended with the test.
class RunningServer {
public:
    explicit RunningServer(const fs::path& data) {
        int out[2];
        if (pipe2(out, O_CLOEXEC) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            dup2(out[1], 1);
            const std::string dataDir = data.string(), page = (data / "no-page").string();
            execl(HB_SERVER_EXE, HB_SERVER_EXE, "--listen", "127.0.0.1:0", "--data", dataDir.c_str(), "--page", page.c_str(),
                  "--verifiers", "1", static_cast<char*>(nullptr));
            _exit(127);
        }
        close(out[1]);
        // The line that says where it listens, within half a minute.
        std::string said;
        char buffer[512];
        for (int waits = 0; waits < 300 && said.find('\n') == std::string::npos; ++waits) {
            pollfd p{out[0], POLLIN, 0};
            if (poll(&p, 1, 100) <= 0) continue;
            const ssize_t n = read(out[0], buffer, sizeof buffer);
            if (n <= 0) break;
            said.append(buffer, static_cast<size_t>(n));
        }
        close(out[0]);
        const size_t at = said.find("http://127.0.0.1:");
        if (at != std::string::npos) url_ = said.substr(at, said.find('/', at + 17) - at);
    }
    ~RunningServer() {
        if (pid_ <= 0) return;
        kill(pid_, SIGTERM);
        for (int waits = 0; waits < 100; ++waits) {
            if (waitpid(pid_, nullptr, WNOHANG) == pid_) return;
            usleep(50000);
        }
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    RunningServer(const RunningServer&) = delete;
    RunningServer& operator=(const RunningServer&) = delete;

    // "http://127.0.0.1:PORT", or "" when it did not start.
    const std::string& url() const { return url_; }

private:
    pid_t pid_ = -1;
    std::string url_;
};
#endif

TEST(OnlineClientServer, ARecordSentIsVerifiedAndTakesItsPlace) {
#ifndef HB_SERVER_EXE
    GTEST_SKIP() << "the server is not part of this build";
#else
    noProxies();
    const fs::path dir = folderWithARecord("server");
    // A second record whose replay ends no game: the server refuses it.
    {
        std::vector<front::Record> table;
        std::string error;
        ASSERT_TRUE(front::parseTable(readAll(dir / "rec" / front::kRecordsTable), table, error)) << error;
        ASSERT_EQ(table.size(), 1u);
        front::Record endless = table[0];
        endless.score = 10;
        endless.replay = "endless.replay";
        table.push_back(endless);
        std::ofstream(dir / "rec" / "endless.replay") << "highway-replay 1\nseed 7\n300 -\n";
        std::ofstream(dir / "rec" / front::kRecordsTable, std::ios::trunc) << front::formatTable(table);
    }
    const std::map<std::string, std::string> before = filesBelow(dir / "rec");
    RunningServer server(dir / "store");
    ASSERT_FALSE(server.url().empty()) << "the server did not say where it listens";

    const ProgramRun sent = runProgram(dir, "", "--submit 1 --records rec --name Tester --server " + server.url() + "/");
    ASSERT_EQ(sent.status, 0) << sent.err;
    const size_t at = sent.out.find("sent: run ");
    ASSERT_NE(at, std::string::npos) << sent.out;
    const std::string id = sent.out.substr(at + 10, 64);
    EXPECT_TRUE(front::isRunId(id)) << sent.out;
    EXPECT_NE(sent.out.find("claim: "), std::string::npos) << sent.out;
    EXPECT_NE(sent.out.find("verified: " + std::to_string(kGameOverScore) + " points in phase 1, place 1 on the board of all time\n"),
              std::string::npos)
        << sent.out;

    const ProgramRun again = runProgram(dir, "", "--submit 1 --records rec --server " + server.url());
    ASSERT_EQ(again.status, 0) << again.err;
    EXPECT_NE(again.out.find("sent: run " + id + " (the table had it already)\n"), std::string::npos) << again.out;
    EXPECT_NE(again.out.find("place 1 on the board of all time"), std::string::npos) << again.out;

    const ProgramRun refused = runProgram(dir, "", "--submit 2 --records rec --server " + server.url());
    EXPECT_EQ(refused.status, 1) << refused.out;
    EXPECT_NE(refused.err.find("--submit: the server refused the run: "), std::string::npos) << refused.err;

    const ProgramRun board = runProgram(dir, "", "--online " + server.url());
    ASSERT_EQ(board.status, 0) << board.err;
    EXPECT_NE(board.out.find("\n   1.        " + std::to_string(kGameOverScore) + " points  phase   1  "), std::string::npos) << board.out;
    EXPECT_NE(board.out.find("  -         Tester\n"), std::string::npos) << board.out;
    EXPECT_EQ(board.out.find("   2. "), std::string::npos) << "one run, sent twice, and a refused one: one row\n" << board.out;

    // Taken off the boards by the moderator: verified, and no place.
    ASSERT_EQ(runShell("'" HB_SERVER_EXE "' --data '" + (dir / "store").string() + "' --hide " + id + " --reason teste > /dev/null"), 0);
    const ProgramRun hidden = runProgram(dir, "", "--submit 1 --records rec --server " + server.url());
    EXPECT_EQ(hidden.status, 0) << hidden.err;
    EXPECT_NE(hidden.out.find("verified: " + std::to_string(kGameOverScore) + " points in phase 1, kept off the boards by the table's moderator\n"),
              std::string::npos)
        << hidden.out;
    const ProgramRun empty = runProgram(dir, "", "--online " + server.url());
    EXPECT_EQ(empty.status, 0) << empty.err;
    EXPECT_EQ(empty.out, "No runs on the board of all time of " + server.url() + " yet.\n");
    EXPECT_EQ(filesBelow(dir / "rec"), before) << "nothing of the local table changes";
#endif
}

}  // namespace
}  // namespace hb::test
