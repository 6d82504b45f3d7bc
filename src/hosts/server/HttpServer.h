// The HTTP/1.1 front (Boost.Beast on asio, a few threads): keep-alive,
// and every limit a client meets before the API sees its request: the
// header's size (431), the URL's (414), the body's (413), the time a
// request may take to arrive (a slow client is dropped), and how many
// connections may be open at once (503 to the ones over).
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "hosts/server/Api.h"

namespace hb::server {

struct HttpLimits {
    size_t headerBytes = 8 * 1024;  // the request line and the headers
    size_t targetBytes = 2 * 1024;  // the URL's path and query
    size_t bodyBytes = 64 * 1024;
    int readTimeoutSeconds = 10;    // a request, from its first byte to its last
    int maxConnections = 512;
};

class HttpServer {
public:
    HttpServer(Api& api, HttpLimits limits, int threads);
    ~HttpServer();
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    // Binds and listens; false with a message.
    bool listen(const std::string& address, uint16_t port, std::string& error);
    // The port it listens on (the one the system gave for port 0).
    uint16_t port() const;
    // Answers until stop (from another thread, or SIGINT / SIGTERM).
    void run();
    void stop();

    class Impl;

private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace hb::server
