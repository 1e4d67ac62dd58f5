#include "server/admin/listener.hpp"

#include <chrono>
#include <optional>
#include <string_view>
#include <thread>

#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/intrusive/list.hpp>

#include "server/admin/metrics_text.hpp"
#include "server/http/answer.hpp"

namespace server {

namespace asio = boost::asio;
namespace beast = boost::beast;
using tcp = asio::ip::tcp;

namespace {

// A scraper or a health check sends its short request at once and reads a
// short answer; anything slower or larger is no operator's tool.
constexpr std::chrono::seconds request_limit{2};
constexpr std::chrono::seconds answer_limit{10};
constexpr std::uint32_t most_header_bytes = 8192;
constexpr std::uint64_t most_body_bytes = 4096;
// Far more than the scrapers and probers of one instance hold. A new
// connection past these takes the place of the one idle longest, so that
// connections held open by anyone never keep a probe out.
constexpr std::size_t most_connections = 512;
constexpr std::chrono::milliseconds accept_retry{100};

using admin_request = http::request<http::string_body>;
using admin_response = http::response<http::string_body>;

admin_response plain_answer(http::status status, std::string body) {
    admin_response res{status, 11};
    res.set(http::field::content_type, "text/plain; charset=utf-8");
    res.body() = std::move(body);
    return res;
}

// ---------------------------------------------------------------- endpoints

admin_response healthz(const web_server&) { return plain_answer(http::status::ok, "ok\n"); }

admin_response readyz(const web_server& site) {
    return site.accepting() ? plain_answer(http::status::ok, "ready\n")
                            : plain_answer(http::status::service_unavailable, "stopping\n");
}

admin_response metrics(const web_server& site) {
    admin_response res = plain_answer(http::status::ok, metrics_text(site.open_connections(), site.live_updates()));
    res.set(http::field::content_type, metrics_content_type);
    return res;
}

struct endpoint {
    std::string_view path;
    admin_response (*answer)(const web_server&);
};

constexpr endpoint endpoints[] = {
    {"/healthz", healthz},
    {"/readyz", readyz},
    {"/metrics", metrics},
};

admin_response answer_for(const admin_request& req, const web_server& site) {
    if (req.method() != http::verb::get && req.method() != http::verb::head) {
        admin_response res = plain_answer(http::status::method_not_allowed, "405 Method Not Allowed\n");
        res.set(http::field::allow, "GET, HEAD");
        return res;
    }
    const std::string_view target = std_view(req.target());
    const std::string_view path = target.substr(0, target.find('?'));
    for (const endpoint& e : endpoints) {
        if (e.path == path) {
            return e.answer(site);
        }
    }
    return plain_answer(http::status::not_found, "404 Not Found\n");
}

// ---------------------------------------------------------------- one connection

class admin_session;
using idle_order = boost::intrusive::list<admin_session, boost::intrusive::constant_time_size<false>>;

// Each open connection is listed, the one idle longest first: since its
// last answer, or since it came when it has had none.
class admin_session
    : public std::enable_shared_from_this<admin_session>,
      public boost::intrusive::list_base_hook<boost::intrusive::link_mode<boost::intrusive::auto_unlink>> {
public:
    admin_session(tcp::socket socket, const web_server& site, idle_order& open)
        : stream_(std::move(socket)), site_(site), open_(open) {
        open_.push_back(*this);
    }

    // Taken off the list at once, so that the place it held is free for
    // the connection that pushed it out.
    void push_out() {
        unlink();
        stream_.close();
    }

    void read() {
        parser_.emplace();
        parser_->header_limit(most_header_bytes);
        parser_->body_limit(most_body_bytes);
        stream_.expires_after(request_limit);
        http::async_read(stream_, buffer_, *parser_,
                         [self = shared_from_this()](beast::error_code ec, std::size_t) { self->on_read(ec); });
    }

private:
    void on_read(beast::error_code ec) {
        if (ec) {
            return;  // closed, timed out, or no request worth an answer
        }
        const admin_request& req = parser_->get();
        response_ = answer_for(req, site_);
        response_.keep_alive(req.keep_alive());
        response_.prepare_payload();
        const bool head = req.method() == http::verb::head;
        stream_.expires_after(answer_limit);
        serializer_.emplace(response_);
        if (head) {
            // The head says the body's length; the body stays home.
            http::async_write_header(stream_, *serializer_,
                                     [self = shared_from_this()](beast::error_code ec, std::size_t) {
                                         self->on_sent(ec);
                                     });
            return;
        }
        http::async_write(stream_, *serializer_,
                          [self = shared_from_this()](beast::error_code ec, std::size_t) { self->on_sent(ec); });
    }

    void on_sent(beast::error_code ec) {
        serializer_.reset();
        if (ec || !response_.keep_alive()) {
            beast::error_code ignored;
            stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
            return;
        }
        if (is_linked()) {
            unlink();
            open_.push_back(*this);
        }
        read();
    }

    beast::tcp_stream stream_;
    beast::flat_buffer buffer_;
    std::optional<http::request_parser<http::string_body>> parser_;
    admin_response response_;
    std::optional<http::response_serializer<http::string_body>> serializer_;
    const web_server& site_;
    idle_order& open_;
};

}  // namespace

// ---------------------------------------------------------------- the listener

struct admin_listener::parts {
    parts(const tcp::endpoint& endpoint, const web_server& served) : acceptor(io), retry(io), site(served) {
        acceptor.open(endpoint.protocol());
        acceptor.set_option(asio::socket_base::reuse_address(true));
        acceptor.bind(endpoint);
        acceptor.listen();
        port = acceptor.local_endpoint().port();
    }

    void accept() {
        acceptor.async_accept([this](beast::error_code ec, tcp::socket socket) {
            if (ec == asio::error::operation_aborted) {
                return;
            }
            if (ec) {
                // Out of descriptors, accepting again at once would only spin.
                retry.expires_after(accept_retry);
                retry.async_wait([this](beast::error_code waited) {
                    if (!waited) {
                        accept();
                    }
                });
                return;
            }
            if (open.size() >= most_connections) {
                open.front().push_out();
            }
            std::make_shared<admin_session>(std::move(socket), site, open)->read();
            accept();
        });
    }

    // Before the loop, whose end drops the sessions listed in it.
    idle_order open;  // on the admin thread only
    asio::io_context io{1};
    tcp::acceptor acceptor;
    asio::steady_timer retry;
    const web_server& site;
    unsigned short port = 0;
    std::thread thread;
};

admin_listener::admin_listener(const tcp::endpoint& endpoint, const web_server& site)
    : parts_(std::make_unique<parts>(endpoint, site)) {
    parts_->accept();
    parts_->thread = std::thread([p = parts_.get()] { p->io.run(); });
}

// Connections still open go with the loop.
admin_listener::~admin_listener() {
    parts_->io.stop();
    parts_->thread.join();
}

unsigned short admin_listener::port() const { return parts_->port; }

}  // namespace server
