#include "tests/support/fake_upstream.hpp"

#include <zlib.h>

#include <boost/asio.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <map>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <thread>
#include <type_traits>

#include "tests/support/certificates.hpp"

namespace test_support {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace ssl = asio::ssl;
using tcp = asio::ip::tcp;

// ---------------------------------------------------------------- helpers

namespace {

// Compares without regard to ASCII letter case, as HTTP field names require.
bool same_name(std::string_view a, std::string_view b) {
    return beast::iequals(beast::string_view(a.data(), a.size()), beast::string_view(b.data(), b.size()));
}

// The format must take exactly one size_t. The result is cut to 31 characters, far more than the
// 16 digits of a 64-bit size.
std::string hex(std::size_t n, const char* format = "%zx") {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, format, n);
    return buffer;
}

// The body in chunks of up to 300 bytes, their sizes in capitals with an
// extension each (one of them quoted, holding a ";"), then the last chunk
// with an extension of its own and a trailer.
std::string chunked(std::string_view body) {
    constexpr std::size_t most = 300;
    std::string out;
    // A body of 700 bytes gives chunks headed 12C;q="a;b", 12C;n=300 and 64;n=600. An empty body
    // skips the loop and consists of the last chunk and the trailer alone.
    for (std::size_t at = 0; at < body.size(); at += most) {
        const std::string_view chunk = body.substr(at, most);
        out += hex(chunk.size(), "%zX") + (at == 0 ? ";q=\"a;b\"" : ";n=" + std::to_string(at)) + "\r\n";
        out.append(chunk);
        out += "\r\n";
    }
    return out + "0;last\r\nX-Body-Check: whole\r\n\r\n";
}

// The bytes of an answer on the wire, misbehaviour included.
std::string wire_bytes(const upstream_answer& answer) {
    std::string body = answer.gzip ? gzip(answer.body) : answer.body;
    std::string out = answer.interim;
    out += "HTTP/1.1 " + std::to_string(answer.status) + " " +
           std::string(http::obsolete_reason(static_cast<http::status>(answer.status))) + "\r\n";
    for (const auto& [name, value] : answer.headers) {
        out += name + ": " + value + "\r\n";
    }
    if (answer.gzip) {
        out += "Content-Encoding: gzip\r\n";
    }
    if (answer.how == misbehaviour::broken_chunked) {
        std::size_t half = body.size() / 2;
        out += "Transfer-Encoding: chunked\r\n\r\n";
        out += hex(half) + "\r\n" + body.substr(0, half) + "\r\n";
        out += "zz\r\n" + body.substr(half) + "\r\n0\r\n\r\n";
        return out;
    }
    switch (answer.framed) {
    case framing::chunked:
        return out + "Transfer-Encoding: chunked\r\n\r\n" + chunked(body);
    case framing::until_close:
        return out + "\r\n" + body;
    case framing::content_length:
        break;
    }
    out += "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n";
    out += answer.how == misbehaviour::cut_short ? body.substr(0, body.size() / 2) : body;
    return out;
}

// zlib's deflate with `window_bits` choosing the wrapper: 15 for zlib's,
// 15 + 16 for gzip's.
std::string compressed(std::string_view data, int window_bits) {
    z_stream zs{};
    if (deflateInit2(&zs, Z_DEFAULT_COMPRESSION, Z_DEFLATED, window_bits, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
        throw std::runtime_error("deflateInit2 failed");
    }
    // deflateBound gives the largest size the output can have, so the single deflate call with
    // Z_FINISH has room to end the stream.
    std::string out(deflateBound(&zs, data.size()), '\0');
    // zlib's input pointer may be non-const, but deflate only reads through it.
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    zs.avail_in = static_cast<uInt>(data.size());
    zs.next_out = reinterpret_cast<Bytef*>(out.data());
    zs.avail_out = static_cast<uInt>(out.size());
    int result = ::deflate(&zs, Z_FINISH);
    // The real length has to be taken from zs before deflateEnd. deflateEnd in turn comes before
    // the check, so that zlib's memory is released when the throw follows.
    out.resize(zs.total_out);
    deflateEnd(&zs);
    if (result != Z_STREAM_END) {
        throw std::runtime_error("deflate failed");
    }
    return out;
}

}  // namespace

std::string gzip(std::string_view data) { return compressed(data, 15 + 16); }
std::string deflate(std::string_view data) { return compressed(data, 15); }

upstream_answer answer_then(std::string body, std::string unasked, std::chrono::milliseconds later) {
    upstream_answer answer;
    answer.body = std::move(body);
    answer.unasked = std::move(unasked);
    answer.later = later;
    return answer;
}

upstream_answer redirect_to(std::string location) {
    upstream_answer answer;
    answer.status = 302;
    answer.headers = {{"Location", std::move(location)}};
    return answer;
}

std::string upstream_request::header(std::string_view name) const {
    // Headers are kept in the order received, so the first match wins when a name is repeated.
    for (const auto& [n, v] : headers) {
        if (same_name(n, name)) {
            return v;
        }
    }
    return {};
}

// ---------------------------------------------------------------- server

namespace {

// The routes, and the record of what was asked, shared by every session.
class answer_book {
public:
    void add_route(std::string path, upstream_answer answer) {
        std::lock_guard lock(mutex);
        routes[std::move(path)] = std::move(answer);
    }

    std::size_t next_connection() {
        // Hands out the old count as the id, so ids run 0, 1, 2 while connections is already the
        // number accepted.
        std::lock_guard lock(mutex);
        return connections++;
    }

    std::vector<upstream_request> recorded() const {
        // Returns a copy made under the lock, so a test can walk it while the server goes on
        // recording.
        std::lock_guard lock(mutex);
        return requests;
    }

    std::size_t connection_count() const {
        std::lock_guard lock(mutex);
        return connections;
    }

    // Records the request and picks its answer.
    upstream_answer take(upstream_request request) {
        std::lock_guard lock(mutex);
        std::string_view path = request.target;
        // For "/a?x=1" the route looked up is "/a". Without a "?" find gives npos, and substr then
        // keeps the whole target.
        path = path.substr(0, path.find('?'));
        // The lookup must come before the move below, because path is a view into request.target.
        // The map's std::less<> lets it search by that view without building a string.
        auto found = routes.find(path);
        // Requests without a route are recorded as well, before the 404 is chosen.
        requests.push_back(std::move(request));
        if (found == routes.end()) {
            upstream_answer missing;
            missing.status = 404;
            return missing;
        }
        // A copy, so a later route call for the same path does not change an answer already being
        // sent.
        return found->second;
    }

private:
    mutable std::mutex mutex;
    std::map<std::string, upstream_answer, std::less<>> routes;
    std::vector<upstream_request> requests;
    std::size_t connections = 0;
};

}  // namespace

struct fake_upstream::impl {
    answer_book book;  // outlives the sessions, which go with the io_context
    std::optional<ssl::context> tls;  // set for an upstream over TLS
    // Members are destroyed in reverse order: pending handlers, and the sessions they hold, go
    // with io while tls and book still exist.
    asio::io_context io;
    // Port 0 lets the system pick a free port. The acceptor listens as soon as it is built, so a
    // client may connect before the thread runs.
    tcp::acceptor acceptor{io, tcp::endpoint(asio::ip::address_v4::loopback(), 0)};
    std::thread thread;

    void start() {
        // The first accept must be pending before run is called, since run returns at once when it
        // has no work.
        accept();
        thread = std::thread([this] { io.run(); });
    }
    void accept();
};

namespace {

// One connection, over a plain socket or TLS: reads requests one after
// another and answers each.
template <class Stream>
class session : public std::enable_shared_from_this<session<Stream>> {
public:
    // Takes whatever the stream is built from: the socket alone, or the socket and the TLS
    // context.
    template <class... StreamArguments>
    session(answer_book& book, std::size_t id, StreamArguments&&... stream)
        : stream_(std::forward<StreamArguments>(stream)...), timer_(stream_.get_executor()), book_(book), id_(id) {}

    // Separate from the constructor because shared_from_this works only once a shared_ptr owns the
    // session. A failed handshake starts nothing more, which drops the last reference and with it
    // the connection.
    void start() {
        if constexpr (over_tls) {
            stream_.async_handshake(ssl::stream_base::server, [self = this->shared_from_this()](beast::error_code ec) {
                if (!ec) {
                    self->read();
                }
            });
        } else {
            read();
        }
    }

private:
    static constexpr bool over_tls = !std::is_same_v<Stream, tcp::socket>;

    void read() {
        // Each request is parsed into an empty message. buffer_ is kept, as it may already hold
        // the start of the next request.
        request_ = {};
        http::async_read(stream_, buffer_, request_,
                         [self = this->shared_from_this()](beast::error_code ec, std::size_t) {
                             // An error, which includes the client closing the connection, starts
                             // no further operation and so ends the session.
                             if (!ec) {
                                 self->on_request();
                             }
                         });
    }

    void on_request() {
        upstream_request seen{id_, std::string(request_.method_string()), std::string(request_.target()), {}};
        for (const auto& field : request_.base()) {
            seen.headers.emplace_back(std::string(field.name_string()), std::string(field.value()));
        }
        answer_ = book_.take(std::move(seen));
        const bool keeps = answer_.how == misbehaviour::none || answer_.how == misbehaviour::hang_up_when_reused ||
                           answer_.how == misbehaviour::close_while_idle;
        keep_alive_ = request_.keep_alive() && keeps && answer_.framed != framing::until_close;
        timer_.expires_after(answer_.delay);
        timer_.async_wait([self = this->shared_from_this()](beast::error_code ec) {
            if (!ec) {
                self->answer();
            }
        });
    }

    void answer() {
        switch (answer_.how) {
        case misbehaviour::never_answer:
            // Waiting for a next request keeps the connection open until the
            // client gives up.
            read();
            return;
        case misbehaviour::hang_up:
            close();
            return;
        case misbehaviour::hang_up_when_reused:
            if (answered_ > 0) {
                close();
                return;
            }
            break;
        default:
            break;
        }
        out_ = wire_bytes(answer_);
        if (answer_.later.count() == 0) {
            out_ += answer_.unasked;
        }
        write_from(0);
    }

    // All the rest at once, or a byte when the answer trickles.
    void write_from(std::size_t at) {
        // With trickle set, an answer of 3 bytes is written at 0, 1 and 2 with a wait between
        // them; otherwise one write covers everything. async_write completes only when the whole
        // length is out or an error occurs, so at + length is the next offset. The bytes sit in
        // out_ because they must stay valid until the write completes.
        const std::size_t length = answer_.trickle.count() > 0 ? 1 : out_.size() - at;
        asio::async_write(stream_, asio::buffer(out_.data() + at, length),
                          [self = this->shared_from_this(), at, length](beast::error_code ec, std::size_t) {
                              if (ec) {
                                  self->close();
                              } else if (at + length < self->out_.size()) {
                                  self->timer_.expires_after(self->answer_.trickle);
                                  self->timer_.async_wait([self, next = at + length](beast::error_code ec) {
                                      if (!ec) {
                                          self->write_from(next);
                                      }
                                  });
                              } else {
                                  self->answered();
                              }
                          });
    }

    void answered() {
        ++answered_;
        if (!keep_alive_) {
            close();
            return;
        }
        if (answer_.how == misbehaviour::close_while_idle || (!answer_.unasked.empty() && answer_.later.count() > 0)) {
            after_answer();
        }
        read();
    }

    // While the connection waits for its next request.
    void after_answer() {
        later_timer_.expires_after(answer_.later);
        later_timer_.async_wait([self = this->shared_from_this(), answer = answer_](beast::error_code ec) {
            if (ec) {
                return;
            }
            if (answer.how == misbehaviour::close_while_idle) {
                self->close();
                return;
            }
            auto bytes = std::make_shared<std::string>(answer.unasked);
            asio::async_write(self->stream_, asio::buffer(*bytes), [self, bytes](beast::error_code, std::size_t) {});
        });
    }

    // Over TLS the close is announced first, as a server closing properly
    // does: a body that runs until the close needs it.
    void close() {
        if constexpr (over_tls) {
            // The result of the shutdown is ignored: the socket is closed whether or not the
            // client took part.
            stream_.async_shutdown([self = this->shared_from_this()](beast::error_code) { self->close_socket(); });
        } else {
            close_socket();
        }
    }

    void close_socket() {
        // The client may have gone already. The overloads without an error code would throw out of
        // the handler and so out of run on the server thread.
        beast::error_code ignored;
        beast::get_lowest_layer(stream_).shutdown(tcp::socket::shutdown_both, ignored);
        beast::get_lowest_layer(stream_).close(ignored);
    }

    Stream stream_;
    asio::steady_timer timer_;
    asio::steady_timer later_timer_{stream_.get_executor()};
    beast::flat_buffer buffer_;
    http::request<http::string_body> request_;
    answer_book& book_;
    std::size_t id_;
    upstream_answer answer_;
    std::string out_;
    bool keep_alive_ = false;
    std::size_t answered_ = 0;
};

}  // namespace

// Accepts one connection, then arms itself again; an error ends the loop. The raw this is valid in
// the handler because the destructor of fake_upstream joins the thread before impl goes. The id is
// taken at accept, so connections whose TLS handshake fails are counted too.
void fake_upstream::impl::accept() {
    acceptor.async_accept([this](beast::error_code ec, tcp::socket socket) {
        if (ec) {
            return;
        }
        if (tls) {
            std::make_shared<session<ssl::stream<tcp::socket>>>(book, book.next_connection(), std::move(socket), *tls)
                ->start();
        } else {
            std::make_shared<session<tcp::socket>>(book, book.next_connection(), std::move(socket))->start();
        }
        accept();
    });
}

fake_upstream::fake_upstream() : impl_(std::make_unique<impl>()) { impl_->start(); }

fake_upstream::fake_upstream(const server_identity& identity) : impl_(std::make_unique<impl>()) {
    // The context must be complete before start, since the accept handler tests tls to choose the
    // kind of session. A certificate or key that cannot be loaded throws here, while there is no
    // thread to join yet.
    ssl::context& tls = impl_->tls.emplace(ssl::context::tls_server);
    tls.use_certificate_chain_file(identity.certificate.string());
    tls.use_private_key_file(identity.key.string(), ssl::context::pem);
    impl_->start();
}

fake_upstream::~fake_upstream() {
    // stop makes run return after the handler in progress, without waiting for open connections or
    // delays. The join has to follow, because destroying a joinable std::thread ends the program.
    impl_->io.stop();
    impl_->thread.join();
}

void fake_upstream::route(std::string path, upstream_answer answer) {
    impl_->book.add_route(std::move(path), std::move(answer));
}

unsigned short fake_upstream::port() const { return impl_->acceptor.local_endpoint().port(); }

std::string fake_upstream::url(std::string_view path) const {
    return (impl_->tls ? "https" : "http") + std::string("://127.0.0.1:") + std::to_string(port()) +
           std::string(path);
}

std::vector<upstream_request> fake_upstream::requests() const {
    return impl_->book.recorded();
}

std::size_t fake_upstream::connections() const {
    return impl_->book.connection_count();
}

std::string fake_upstream::refused_url() {
    asio::io_context io;
    // The system picks a free port for the acceptor, which is closed again before the address is
    // returned.
    tcp::acceptor bound(io, tcp::endpoint(asio::ip::address_v4::loopback(), 0));
    unsigned short port = bound.local_endpoint().port();
    bound.close();
    return "http://127.0.0.1:" + std::to_string(port) + "/";
}

}  // namespace test_support
