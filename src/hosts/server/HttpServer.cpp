/*
 * Runs the accept loop and drives one state machine per client on a shared io_context. Connection
 * reads the header, then the body, hands the request to Api::handle, writes the answer and goes
 * back to reading, or lingers and closes. Limits and parse errors leave that path through failed
 * and refuse, which answer and then close. The pending handlers own the connection, and the count
 * of open ones is kept in Impl. Call listen before run; stop ends run by stopping the io_context.
 */
#include "hosts/server/HttpServer.h"

#include <array>
#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <chrono>
#include <optional>
#include <thread>
#include <vector>

namespace hb::server {

namespace beast = boost::beast;
namespace http = beast::http;
namespace asio = boost::asio;
using tcp = asio::ip::tcp;

// The state that the acceptor and the connections share. Connections keep a plain reference to it,
// so it must outlive them.
class HttpServer::Impl {
public:
    // The signal set takes over SIGINT and SIGTERM here, at construction, but nothing reacts to
    // them until run starts its wait.
    Impl(Api& api, HttpLimits limits, int threads)
        : api(api), limits(limits), threads(threads), ioc(threads), acceptor(ioc), signals(ioc, SIGINT, SIGTERM) {}

    void accept();

    Api& api;
    const HttpLimits limits;
    const int threads;
    // Before the io_context: the connections its handlers hold count
    // themselves out of it as the io_context goes.
    std::atomic<int> open{0};
    asio::io_context ioc;
    tcp::acceptor acceptor;
    asio::signal_set signals;
};

namespace {

// How long the server waits for a client that is sent its last answer to
// go, reading what it still sends (so that the answer is not lost to a
// reset), and the most it reads meanwhile.
constexpr auto kLinger = std::chrono::seconds(2);
constexpr size_t kLingerBytes = 1 << 20;

// One client, from accept to close. It has no owner but the shared pointers held by its pending
// handlers: once a step starts no new operation, the object is destroyed and its place in the
// count is freed.
class Connection : public std::enable_shared_from_this<Connection> {
public:
    // The peer's address is taken once, now; if the client has already gone, peer_ stays empty.
    Connection(tcp::socket socket, HttpServer::Impl& server) : server_(server), stream_(std::move(socket)) {
        ++server_.open;
        beast::error_code ec;
        const tcp::endpoint remote = stream_.socket().remote_endpoint(ec);
        if (!ec) peer_ = remote.address().to_string();
    }
    ~Connection() { --server_.open; }

    void start() {
        // Dispatching on the stream's executor puts the first read on the connection's strand, as
        // all later steps are. It needs shared_from_this, so it cannot be done in the constructor.
        asio::dispatch(stream_.get_executor(), beast::bind_front_handler(&Connection::readHeader, shared_from_this()));
    }

private:
    void readHeader() {
        // A parser reads a single message, so a kept-alive connection needs a new one per request.
        // buffer_ is kept, as it may already hold the start of the next request. The limits must
        // be set before the read begins.
        parser_.emplace();
        parser_->header_limit(static_cast<uint32_t>(server_.limits.headerBytes));
        parser_->body_limit(server_.limits.bodyBytes);
        // The whole request, its header and its body, within the time.
        stream_.expires_after(std::chrono::seconds(server_.limits.readTimeoutSeconds));
        http::async_read_header(stream_, buffer_, *parser_,
                                beast::bind_front_handler(&Connection::onHeader, shared_from_this()));
    }

    void onHeader(beast::error_code ec, size_t) {
        if (ec) return failed(ec);
        auto& req = parser_->get();
        // Checked before the body is read, so an overlong address costs no more than its header.
        if (req.target().size() > server_.limits.targetBytes)
            return refuse(414, "the address is longer than " + std::to_string(server_.limits.targetBytes) + " bytes");
        // Such a client holds its body back until it sees the interim answer, so reading on
        // without it would only wait. The body is read once the write is done, still under the
        // deadline set in readHeader.
        if (beast::iequals(req[http::field::expect], "100-continue")) {
            static const std::string kContinue = "HTTP/1.1 100 Continue\r\n\r\n";
            asio::async_write(stream_, asio::buffer(kContinue),
                              [self = shared_from_this()](beast::error_code e, size_t) {
                                  if (e) return self->close();
                                  self->readBody();
                              });
            return;
        }
        readBody();
    }

    void readBody() {
        http::async_read(stream_, buffer_, *parser_, beast::bind_front_handler(&Connection::onRequest, shared_from_this()));
    }

    void onRequest(beast::error_code ec, size_t) {
        if (ec) return failed(ec);
        auto& req = parser_->get();
        Request r;
        r.method = std::string(req.method_string());
        r.target = std::string(req.target());
        // The body is moved out of the parser; the version, method and keep-alive flag read below
        // are not touched by that.
        r.body = std::move(req.body());
        r.peer = peer_;
        // Every X-Forwarded-For line, in order, as one list.
        for (auto [it, end] = req.equal_range("X-Forwarded-For"); it != end; ++it) {
            if (!r.forwardedFor.empty()) r.forwardedFor += ", ";
            r.forwardedFor += std::string(it->value());
        }
        r.claim = std::string(req["X-Run-Claim"]);
        r.contentEncoding = std::string(req[http::field::content_encoding]);
        r.ifNoneMatch = std::string(req[http::field::if_none_match]);
        const bool head = req.method() == http::verb::head;
        // The API runs here on the io thread, so a slow answer keeps that thread from other
        // clients.
        send(server_.api.handle(r), req.version(), req.keep_alive(), head);
    }

    // Writes one answer and picks what follows: the next request, or the linger that ends the
    // connection.
    void send(Response out, unsigned version, bool keepAlive, bool head) {
        // Shared, because async_write only refers to the message: the handler's copy of the
        // pointer keeps it alive until the write ends.
        auto res = std::make_shared<http::response<http::string_body>>(static_cast<http::status>(out.status), version);
        res->set(http::field::server, "highway-borvale");
        if (!out.contentType.empty()) res->set(http::field::content_type, out.contentType);
        for (const auto& [name, value] : out.headers) res->set(name, value);
        res->keep_alive(keepAlive);
        // Taken before the move. A HEAD answer then states the length the body would have had,
        // though the body itself is cleared; 204 and 304 carry no length.
        const size_t size = out.body.size();
        res->body() = std::move(out.body);
        if (out.status != 304 && out.status != 204) res->content_length(size);
        if (head) res->body().clear();
        const bool close = !res->keep_alive();
        // Writing has its own deadline, replacing what was left of the reading one: 30 seconds for
        // a read timeout of 10, 60 for one of 20.
        stream_.expires_after(std::chrono::seconds(std::max(30, 3 * server_.limits.readTimeoutSeconds)));
        http::async_write(stream_, *res, [self = shared_from_this(), res, close](beast::error_code ec, size_t) {
            if (ec) return self->close();
            if (close) return self->linger();
            self->readHeader();
        });
    }

    // Sorts a failed read: an ended stream lingers, a timeout closes without an answer, a limit or
    // malformed HTTP gets a status, and other errors, such as a reset, just close.
    void failed(beast::error_code ec) {
        if (ec == http::error::end_of_stream || ec == asio::error::eof) return linger();
        // A client too slow to send its request whole: the stream closed
        // itself as the time ran out.
        if (ec == beast::error::timeout) return close();
        if (ec == http::error::header_limit || ec == http::error::buffer_overflow)
            return refuse(431, "the request's header is larger than " + std::to_string(server_.limits.headerBytes) + " bytes");
        if (ec == http::error::body_limit)
            return refuse(413, "a request's body is at most " + std::to_string(server_.limits.bodyBytes / 1024) + " KiB");
        // Compares categories, not codes, so whatever parse error was not picked out above ends up
        // as a 400.
        if (ec.category() == http::make_error_code(http::error::bad_target).category())
            return refuse(400, "not an HTTP/1.1 request: " + ec.message());
        close();
    }

    // Answers a request the server will not read, and closes.
    void refuse(unsigned status, const std::string& why) {
        // Before the header is complete the parser's version means nothing, so 1.1 is assumed.
        // Keep-alive is off because unread bytes of this request could otherwise be taken for the
        // next one.
        const unsigned version = parser_ && parser_->is_header_done() ? parser_->get().version() : 11;
        send(refusal(status, why), version, false, false);
    }

    // Closes for sending, then reads and drops what the client still
    // sends until it closes too (or the time or the bytes run out).
    void linger() {
        beast::error_code ec;
        stream_.socket().shutdown(tcp::socket::shutdown_send, ec);
        if (ec) return close();
        stream_.expires_after(kLinger);
        drainSome();
    }

    // The deadline is set once in linger and not renewed here, so a client that trickles bytes is
    // still cut off after kLinger.
    void drainSome() {
        stream_.async_read_some(asio::buffer(drain_), [self = shared_from_this()](beast::error_code ec, size_t n) {
            self->drained_ += n;
            if (ec || self->drained_ > kLingerBytes) return self->close();
            self->drainSome();
        });
    }

    // Errors are dropped, since the socket is finished either way. The count goes down later, in
    // the destructor.
    void close() {
        beast::error_code ec;
        stream_.socket().close(ec);
    }

    HttpServer::Impl& server_;
    beast::tcp_stream stream_;
    beast::flat_buffer buffer_;
    std::optional<http::request_parser<http::string_body>> parser_;
    std::string peer_;
    std::array<char, 4096> drain_{};
    size_t drained_ = 0;
};

}  // namespace

// Takes one client, then calls itself to wait for the next; the loop ends when stop closes the
// acceptor.
void HttpServer::Impl::accept() {
    // A strand per connection keeps its handlers from running at the same time, though several
    // threads run the io_context.
    acceptor.async_accept(asio::make_strand(ioc), [this](beast::error_code ec, tcp::socket socket) {
        if (ec == asio::error::operation_aborted || !acceptor.is_open()) return;
        if (!ec) {
            if (open.load() >= limits.maxConnections) {
                // Over the bound: a short answer, written at once or not at all.
                static const std::string kBusy =
                    "HTTP/1.1 503 Service Unavailable\r\nConnection: close\r\nRetry-After: 1\r\n"
                    "Content-Type: application/json\r\nContent-Length: 45\r\n\r\n"
                    "{\"error\":\"the server has too many clients\"}\r\n";
                beast::error_code e;
                // Without non-blocking mode, a client that does not read could hold up the accept
                // loop.
                socket.non_blocking(true, e);
                socket.write_some(asio::buffer(kBusy), e);
                socket.shutdown(tcp::socket::shutdown_both, e);
                socket.close(e);
            } else {
                std::make_shared<Connection>(std::move(socket), *this)->start();
            }
        }
        accept();
    });
}

// At least one thread: for zero or less, run still works on its caller's thread.
HttpServer::HttpServer(Api& api, HttpLimits limits, int threads)
    : impl_(std::make_unique<Impl>(api, limits, std::max(1, threads))) {}

HttpServer::~HttpServer() = default;

bool HttpServer::listen(const std::string& address, uint16_t port, std::string& error) {
    beast::error_code ec;
    const asio::ip::address at = asio::ip::make_address(address, ec);
    if (ec) {
        error = address + " is not an IP address";
        return false;
    }
    const tcp::endpoint endpoint(at, port);
    auto& acceptor = impl_->acceptor;
    // The comma runs the call and then tests the error code it set.
    if (acceptor.open(endpoint.protocol(), ec), ec) {
        error = "cannot open a socket: " + ec.message();
        return false;
    }
    // Must come between open and bind to have an effect; it lets a restarted server bind while old
    // connections of the port are still winding down.
    acceptor.set_option(asio::socket_base::reuse_address(true), ec);
    if (acceptor.bind(endpoint, ec), ec) {
        error = "cannot listen on " + address + ":" + std::to_string(port) + ": " + ec.message();
        return false;
    }
    if (acceptor.listen(asio::socket_base::max_listen_connections, ec), ec) {
        error = "cannot listen on " + address + ":" + std::to_string(port) + ": " + ec.message();
        return false;
    }
    return true;
}

// Gives 0 while the acceptor has no local endpoint, as before listen.
uint16_t HttpServer::port() const {
    beast::error_code ec;
    const tcp::endpoint at = impl_->acceptor.local_endpoint(ec);
    return ec ? 0 : at.port();
}

// The caller's thread is one of the workers: with 4 threads, 3 are started and the caller is the
// fourth. Returns once all have left the io_context.
void HttpServer::run() {
    impl_->signals.async_wait([this](beast::error_code ec, int) {
        if (!ec) stop();
    });
    impl_->accept();
    std::vector<std::thread> more;
    for (int i = 1; i < impl_->threads; ++i) more.emplace_back([this] { impl_->ioc.run(); });
    impl_->ioc.run();
    for (std::thread& t : more) t.join();
}

// Posted, so the work is done on a thread inside run. Stopping the io_context abandons requests
// under way; their connections go when it is destroyed.
void HttpServer::stop() {
    asio::post(impl_->ioc, [this] {
        beast::error_code ec;
        impl_->acceptor.close(ec);
        impl_->signals.cancel(ec);
        impl_->ioc.stop();
    });
}

}  // namespace hb::server
