#include "tests/support/fake_upstream.hpp"

#include <zlib.h>

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <map>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace test_support {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

// ---------------------------------------------------------------- helpers

namespace {

bool same_name(std::string_view a, std::string_view b) {
    return beast::iequals(beast::string_view(a.data(), a.size()), beast::string_view(b.data(), b.size()));
}

std::string hex(std::size_t n) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%zx", n);
    return buffer;
}

// The bytes of an answer on the wire, misbehaviour included.
std::string wire_bytes(const upstream_answer& answer) {
    std::string body = answer.gzip ? gzip(answer.body) : answer.body;
    std::string out = "HTTP/1.1 " + std::to_string(answer.status) + " " +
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
    out += "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n";
    out += answer.how == misbehaviour::cut_short ? body.substr(0, body.size() / 2) : body;
    return out;
}

}  // namespace

std::string gzip(std::string_view data) {
    z_stream zs{};
    if (deflateInit2(&zs, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
        throw std::runtime_error("deflateInit2 failed");
    }
    std::string out(deflateBound(&zs, data.size()), '\0');
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    zs.avail_in = static_cast<uInt>(data.size());
    zs.next_out = reinterpret_cast<Bytef*>(out.data());
    zs.avail_out = static_cast<uInt>(out.size());
    int result = deflate(&zs, Z_FINISH);
    out.resize(zs.total_out);
    deflateEnd(&zs);
    if (result != Z_STREAM_END) {
        throw std::runtime_error("deflate failed");
    }
    return out;
}

upstream_answer redirect_to(std::string location) {
    upstream_answer answer;
    answer.status = 302;
    answer.headers = {{"Location", std::move(location)}};
    return answer;
}

std::string upstream_request::header(std::string_view name) const {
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
        std::lock_guard lock(mutex);
        return connections++;
    }

    std::vector<upstream_request> recorded() const {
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
        path = path.substr(0, path.find('?'));
        auto found = routes.find(path);
        requests.push_back(std::move(request));
        if (found == routes.end()) {
            upstream_answer missing;
            missing.status = 404;
            return missing;
        }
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
    asio::io_context io;
    tcp::acceptor acceptor{io, tcp::endpoint(asio::ip::address_v4::loopback(), 0)};
    std::thread thread;

    void accept();
};

namespace {

// One connection: reads requests one after another and answers each.
class session : public std::enable_shared_from_this<session> {
public:
    session(tcp::socket socket, answer_book& book, std::size_t id)
        : socket_(std::move(socket)), timer_(socket_.get_executor()), book_(book), id_(id) {}

    void read() {
        request_ = {};
        http::async_read(socket_, buffer_, request_,
                         [self = shared_from_this()](beast::error_code ec, std::size_t) {
                             if (!ec) {
                                 self->on_request();
                             }
                         });
    }

private:
    void on_request() {
        upstream_request seen{id_, std::string(request_.method_string()), std::string(request_.target()), {}};
        for (const auto& field : request_.base()) {
            seen.headers.emplace_back(std::string(field.name_string()), std::string(field.value()));
        }
        answer_ = book_.take(std::move(seen));
        keep_alive_ = request_.keep_alive() && answer_.how == misbehaviour::none;
        timer_.expires_after(answer_.delay);
        timer_.async_wait([self = shared_from_this()](beast::error_code ec) {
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
        default:
            break;
        }
        out_ = wire_bytes(answer_);
        asio::async_write(socket_, asio::buffer(out_), [self = shared_from_this()](beast::error_code ec, std::size_t) {
            if (!ec && self->keep_alive_) {
                self->read();
            } else {
                self->close();
            }
        });
    }

    void close() {
        beast::error_code ignored;
        socket_.shutdown(tcp::socket::shutdown_both, ignored);
        socket_.close(ignored);
    }

    tcp::socket socket_;
    asio::steady_timer timer_;
    beast::flat_buffer buffer_;
    http::request<http::string_body> request_;
    answer_book& book_;
    std::size_t id_;
    upstream_answer answer_;
    std::string out_;
    bool keep_alive_ = false;
};

}  // namespace

void fake_upstream::impl::accept() {
    acceptor.async_accept([this](beast::error_code ec, tcp::socket socket) {
        if (ec) {
            return;
        }
        std::make_shared<session>(std::move(socket), book, book.next_connection())->read();
        accept();
    });
}

fake_upstream::fake_upstream() : impl_(std::make_unique<impl>()) {
    impl_->accept();
    impl_->thread = std::thread([this] { impl_->io.run(); });
}

fake_upstream::~fake_upstream() {
    impl_->io.stop();
    impl_->thread.join();
}

void fake_upstream::route(std::string path, upstream_answer answer) {
    impl_->book.add_route(std::move(path), std::move(answer));
}

unsigned short fake_upstream::port() const { return impl_->acceptor.local_endpoint().port(); }

std::string fake_upstream::url(std::string_view path) const {
    return "http://127.0.0.1:" + std::to_string(port()) + std::string(path);
}

std::vector<upstream_request> fake_upstream::requests() const {
    return impl_->book.recorded();
}

std::size_t fake_upstream::connections() const {
    return impl_->book.connection_count();
}

std::string fake_upstream::refused_url() {
    asio::io_context io;
    tcp::acceptor bound(io, tcp::endpoint(asio::ip::address_v4::loopback(), 0));
    unsigned short port = bound.local_endpoint().port();
    bound.close();
    return "http://127.0.0.1:" + std::to_string(port) + "/";
}

}  // namespace test_support
