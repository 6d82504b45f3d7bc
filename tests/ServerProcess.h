// The real online-table server for the tests: started on loopback at a
// port the system picks, with a store in a fresh folder, ended by the test
// (or, if the test process dies, by the system). And a small HTTP/1.1
// client on plain sockets, every wait bounded, that can also send what no
// well-behaved client would.
#pragma once

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace hb::test {

// The longest a test waits for any one thing from the server (its start,
// an answer, a verification): far more than any needs, so that a fault is
// a failure in a minute rather than a hang.
inline constexpr int kServerWaitSeconds = 60;

inline std::string readWhole(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

class ServerProcess {
public:
    // `dir` holds the store (dir/data) and the server's output; `args` are
    // added to --listen 127.0.0.1:0 --data dir/data.
    ServerProcess(const std::filesystem::path& dir, const std::vector<std::string>& args) : dir_(dir) {
        std::filesystem::create_directories(dir);
        std::vector<std::string> argv = {HB_SERVER_EXE, "--listen", "127.0.0.1:0", "--data", (dir / "data").string()};
        argv.insert(argv.end(), args.begin(), args.end());
        const std::string out = (dir / "server.out").string(), err = (dir / "server.err").string();
        // Not the port of a server before this one in the same folder.
        std::filesystem::remove(dir / "server.out");
        pid_ = fork();
        if (pid_ == 0) {
            // The server ends with the test process, however that ends.
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            const int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            const int e = open(err.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
            if (o < 0 || e < 0) _exit(127);
            dup2(o, 1);
            dup2(e, 2);
            std::vector<char*> cargs;
            for (std::string& a : argv) cargs.push_back(a.data());
            cargs.push_back(nullptr);
            execv(cargs[0], cargs.data());
            _exit(127);
        }
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(kServerWaitSeconds);
        while (std::chrono::steady_clock::now() < until) {
            const std::string said = readWhole(dir / "server.out");
            const size_t at = said.find("http://127.0.0.1:");
            if (at != std::string::npos && said.find('\n', at) != std::string::npos) {
                port_ = std::stoi(said.substr(at + 17));
                return;
            }
            int status = 0;
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                ADD_FAILURE() << "the server ended as it started: " << readWhole(dir / "server.err");
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ADD_FAILURE() << "the server did not say where it listens";
    }
    ~ServerProcess() { kill(SIGKILL); }
    ServerProcess(const ServerProcess&) = delete;
    ServerProcess& operator=(const ServerProcess&) = delete;

    int port() const { return port_; }
    bool running() const { return pid_ > 0 && port_ > 0; }
    // What it wrote to standard error (its log).
    std::string log() const { return readWhole(dir_ / "server.err"); }

    // Sends the signal and waits for the end; the exit status, or -1.
    int kill(int signal) {
        if (pid_ <= 0) return -1;
        ::kill(pid_, signal);
        int status = 0;
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(kServerWaitSeconds);
        while (waitpid(pid_, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > until) {
                ::kill(pid_, SIGKILL);
                waitpid(pid_, &status, 0);
                ADD_FAILURE() << "the server did not end on signal " << signal;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

private:
    std::filesystem::path dir_;
    pid_t pid_ = -1;
    int port_ = 0;
};

struct HttpReply {
    int status = 0;  // 0: no answer
    std::map<std::string, std::string> headers;  // names in lower case
    std::string body;
    std::string header(const std::string& name) const {
        const auto it = headers.find(name);
        return it == headers.end() ? std::string() : it->second;
    }
};

// A connection to the server, every read and write bounded in time.
class Connection {
public:
    explicit Connection(int port, const char* from = "127.0.0.1") {
        fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        timeval tv{kServerWaitSeconds, 0};
        setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
        setsockopt(fd_, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
        sockaddr_in local{};
        local.sin_family = AF_INET;
        inet_pton(AF_INET, from, &local.sin_addr);
        bind(fd_, reinterpret_cast<sockaddr*>(&local), sizeof local);
        sockaddr_in at{};
        at.sin_family = AF_INET;
        at.sin_port = htons(static_cast<uint16_t>(port));
        inet_pton(AF_INET, "127.0.0.1", &at.sin_addr);
        connected_ = connect(fd_, reinterpret_cast<sockaddr*>(&at), sizeof at) == 0;
    }
    ~Connection() {
        if (fd_ >= 0) close(fd_);
    }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    bool connected() const { return connected_; }

    // Sends bytes; false when the server would not take them all.
    bool send(const std::string& bytes) {
        size_t sent = 0;
        while (sent < bytes.size()) {
            const ssize_t n = ::send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
            if (n <= 0) return false;
            sent += static_cast<size_t>(n);
        }
        return true;
    }

    // Reads one answer (its body by Content-Length, or to the end).
    HttpReply read() {
        HttpReply r;
        size_t end;
        while ((end = buffer_.find("\r\n\r\n")) == std::string::npos)
            if (!more()) return r;
        std::istringstream head(buffer_.substr(0, end));
        buffer_.erase(0, end + 4);
        std::string line;
        std::getline(head, line);
        if (line.rfind("HTTP/1.", 0) != 0 || line.size() < 12) return r;
        r.status = std::stoi(line.substr(9, 3));
        while (std::getline(head, line)) {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            const size_t colon = line.find(':');
            if (colon == std::string::npos) continue;
            std::string name = line.substr(0, colon);
            std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
            r.headers[name] = line.substr(line.find_first_not_of(' ', colon + 1));
        }
        if (r.headers.count("content-length")) {
            const size_t length = std::stoul(r.headers["content-length"]);
            while (buffer_.size() < length)
                if (!more()) break;
            r.body = buffer_.substr(0, length);
            buffer_.erase(0, std::min(length, buffer_.size()));
        } else if (r.status != 304 && r.status != 204 && r.status >= 200) {
            while (more()) {
            }
            r.body = std::move(buffer_);
            buffer_.clear();
        }
        return r;
    }

    // Whether the server closed the connection (rather than letting the
    // wait run out): what it still sent is dropped.
    bool closedByServer() {
        char c[4096];
        while (true) {
            const ssize_t n = recv(fd_, c, sizeof c, 0);
            if (n == 0) return true;
            if (n < 0) return errno == ECONNRESET;
        }
    }

private:
    bool more() {
        char chunk[16384];
        const ssize_t n = recv(fd_, chunk, sizeof chunk, 0);
        if (n <= 0) return false;
        buffer_.append(chunk, static_cast<size_t>(n));
        return true;
    }

    int fd_ = -1;
    bool connected_ = false;
    std::string buffer_;
};

// One request on a connection of its own ("Connection: close"), with more
// header lines when given ("Name: value\r\n" each).
inline HttpReply request(int port, const std::string& method, const std::string& target, const std::string& body = "",
                         const std::string& headers = "", const char* from = "127.0.0.1") {
    Connection c(port, from);
    if (!c.connected()) return {};
    std::string text = method + " " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n" + headers;
    if (!body.empty() || method == "POST" || method == "PATCH") text += "Content-Length: " + std::to_string(body.size()) + "\r\n";
    text += "\r\n" + body;
    c.send(text);
    return c.read();
}

}  // namespace hb::test
