#include "server/demo/demo_upstream.hpp"

#include <chrono>
#include <ctime>
#include <stdexcept>
#include <thread>
#include <vector>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/strand.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include "server/demo/documents.hpp"
#include "server/settings/settings_file.hpp"

namespace server::demo {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using asio::ip::tcp;

namespace {

// The pages wait on these answers, so a few threads keep them quick even
// when many pages fetch at once.
constexpr int io_threads = 2;
constexpr std::chrono::seconds read_limit{15};
constexpr std::chrono::seconds write_limit{15};

std::int64_t wall_clock_now() { return static_cast<std::int64_t>(std::time(nullptr)); }

// ---------------------------------------------------------------- session

class session : public std::enable_shared_from_this<session> {
public:
    session(tcp::socket socket, std::chrono::steady_clock::time_point started, std::string shown_host)
        : stream_(std::move(socket)), started_(started), shown_host_(std::move(shown_host)) {}

    void start() { read(); }

private:
    void read() {
        request_ = {};
        stream_.expires_after(read_limit);
        http::async_read(stream_, buffer_, request_, beast::bind_front_handler(&session::on_read, shared_from_this()));
    }

    void on_read(beast::error_code ec, std::size_t) {
        if (ec) {
            stream_.socket().shutdown(tcp::socket::shutdown_send, ec);
            return;
        }
        response_ = answer(request_);
        stream_.expires_after(write_limit);
        http::async_write(stream_, response_, beast::bind_front_handler(&session::on_write, shared_from_this()));
    }

    void on_write(beast::error_code ec, std::size_t) {
        if (ec || !response_.keep_alive()) {
            stream_.socket().shutdown(tcp::socket::shutdown_send, ec);
            return;
        }
        read();
    }

    http::response<http::string_body> answer(const http::request<http::string_body>& request) const {
        http::response<http::string_body> response;
        response.version(request.version());
        response.keep_alive(request.keep_alive());
        const std::string_view target(request.target().data(), request.target().size());
        const std::string_view path = target.substr(0, target.find('?'));
        const moment now{std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - started_).count(),
                         wall_clock_now()};
        const bool read = request.method() == http::verb::get || request.method() == http::verb::head;
        const std::optional<document> found = read ? document_for(path, now, shown_host_) : std::nullopt;
        if (!found) {
            response.result(http::status::not_found);
            response.set(http::field::content_type, "text/plain");
            response.body() = "not found\n";
        } else {
            response.result(http::status::ok);
            response.set(http::field::content_type, found->content_type);
            response.set(http::field::cache_control, "no-cache");
            response.body() = found->body;
        }
        response.prepare_payload();
        if (request.method() == http::verb::head) {
            response.body().clear();
        }
        return response;
    }

    beast::tcp_stream stream_;
    std::chrono::steady_clock::time_point started_;
    const std::string shown_host_;
    beast::flat_buffer buffer_;
    http::request<http::string_body> request_;
    http::response<http::string_body> response_;
};

}  // namespace

// ------------------------------------------------------------- upstream

struct demo_upstream::impl {
    explicit impl(std::string host) : shown_host(std::move(host)) {}

    const std::string shown_host;
    asio::io_context io;
    tcp::acceptor acceptor{asio::make_strand(io)};
    tcp::endpoint local;
    std::chrono::steady_clock::time_point started = std::chrono::steady_clock::now();
    std::vector<std::thread> threads;

    void accept() {
        acceptor.async_accept(asio::make_strand(io), [this](beast::error_code ec, tcp::socket socket) {
            if (!acceptor.is_open()) {
                return;
            }
            if (!ec) {
                std::make_shared<session>(std::move(socket), started, shown_host)->start();
            }
            accept();
        });
    }

    std::string base(std::string_view site) const {
        const std::string host = local.address().is_v6() ? "[" + local.address().to_string() + "]" : local.address().to_string();
        return "http://" + host + ":" + std::to_string(local.port()) + "/" + std::string(site) + "/";
    }
};

demo_upstream::demo_upstream(std::string shown_host, const std::string& address)
    : impl_(std::make_unique<impl>(std::move(shown_host))) {
    const std::optional<listen_address> parsed = parse_listen_address(address);
    if (!parsed) {
        throw std::invalid_argument("demo upstream address must be HOST:PORT: " + address);
    }
    const tcp::endpoint endpoint = resolve_listen_address(*parsed);
    impl_->acceptor.open(endpoint.protocol());
    impl_->acceptor.set_option(asio::socket_base::reuse_address(true));
    impl_->acceptor.bind(endpoint);
    impl_->acceptor.listen(asio::socket_base::max_listen_connections);
    impl_->local = impl_->acceptor.local_endpoint();
    impl_->accept();
    for (int i = 0; i < io_threads; ++i) {
        impl_->threads.emplace_back([this] { impl_->io.run(); });
    }
}

demo_upstream::~demo_upstream() {
    // Stopping the context drops the acceptor and every open connection.
    impl_->io.stop();
    for (std::thread& t : impl_->threads) {
        t.join();
    }
}

std::string demo_upstream::site_base(std::string_view site) const { return impl_->base(site); }

}  // namespace server::demo
