#include "platform/upstream/exchange.hpp"

#include <openssl/evp.h>

#include <algorithm>
#include <optional>
#include <utility>

#include <boost/asio/connect.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/http/read.hpp>

#include "platform/text/percent.hpp"
#include "platform/upstream/answer.hpp"
#include "platform/upstream/content_coding.hpp"

namespace platform {

namespace asio = boost::asio;
namespace ssl = asio::ssl;
namespace http = boost::beast::http;
using tcp = asio::ip::tcp;
using clock = std::chrono::steady_clock;
using error_code = boost::system::error_code;
using endpoint_list = name_cache::endpoint_list;

namespace {

constexpr int most_redirects = 5;
constexpr std::uint32_t most_header_bytes = 64 * 1024;

std::string base64(std::string_view text) {
    std::string out(4 * ((text.size() + 2) / 3) + 1, '\0');
    const int length = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                       reinterpret_cast<const unsigned char*>(text.data()),
                                       static_cast<int>(text.size()));
    out.resize(static_cast<std::size_t>(length));
    return out;
}

// The user and password an address holds, as they are sent.
std::string user_info(std::string_view escaped) {
    std::string out;
    percent_decode(escaped, percent_mode::address, out);
    return out;
}

bool is_redirect(unsigned status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// A fetch from its start to its outcome, as exchange.hpp tells it.
class exchange final : public listed_fetch, public std::enable_shared_from_this<exchange> {
public:
    exchange(std::shared_ptr<upstream_client::state> client, upstream_request request,
             upstream_client::completion done)
        : client_(std::move(client)),
          request_(std::move(request)),
          done_(std::move(done)),
          deadline_(client_->io.get_executor()) {}

    void start();
    void abandon() override;

private:
    void begin_attempt(bool may_reuse);
    void look_up();
    void connect(const endpoint_list& endpoints);
    void on_connected(error_code ec);
    void on_handshake(error_code ec);
    void connected();
    void send_request();
    void on_sent(error_code ec);
    void read_answer();
    void on_head(error_code ec, std::size_t bytes);
    void read_announced_body(std::size_t length);
    void on_body(error_code ec);
    void fail_reading(error_code ec);
    void answer_read(bytes body);
    bool retry_on_fresh_connection(std::size_t bytes);
    void fail(fetch_fault fault, std::string reason);
    void fail_to_connect(std::string reason);
    void finish(upstream_result result);
    void tell(upstream_result result);
    void close_connection();
    void cancel_connect_deadline();
    void take_credentials();

    std::shared_ptr<upstream_client::state> client_;
    upstream_request request_;
    upstream_client::completion done_;
    std::optional<upstream_url> url_;
    std::string credentials_;       // an Authorization value, or ""
    std::string credentials_host_;  // where it may go
    int redirects_ = 0;
    loop_timer deadline_;
    // Made for the first new connection: a fetch on a kept one needs none,
    // and each timer made asks the loop's services for its own under a lock.
    std::optional<loop_timer> connect_deadline_;
    std::optional<loop_resolver> resolver_;
    std::unique_ptr<upstream_connection> connection_;
    bool reused_ = false;  // the connection served an earlier request
    bool retried_ = false;
    std::optional<upstream_answer_parser> parser_;
    bytes body_;  // a body of announced length, read past the parser
    bool timed_out_ = false;
    bool connect_timed_out_ = false;
    unsigned connects_ = 0;  // the connect under way, by number
    bool finished_ = false;
    bool starting_ = false;  // within start(), where no completion may run
};

void exchange::start() {
    client_->under_way.push_back(*this);
    starting_ = true;
    struct started {
        bool& starting;
        ~started() { starting = false; }
    } done_starting{starting_};
    url_ = upstream_url::parse(std::move(request_.url));
    if (!url_) {
        fail(fetch_fault::bad_address, "not an http or https address");
        return;
    }
    take_credentials();
    deadline_.expires_after(request_.timeout);
    deadline_.async_wait([self = shared_from_this()](error_code ec) {
        if (ec || self->finished_) {
            return;
        }
        self->timed_out_ = true;
        self->close_connection();
    });
    begin_attempt(true);
}

void exchange::abandon() {
    finished_ = true;
    done_ = nullptr;
    close_connection();
    deadline_.cancel();
    cancel_connect_deadline();
}

void exchange::begin_attempt(bool may_reuse) {
    connection_ = may_reuse ? client_->pool->take(*url_, request_.tls_verify, clock::now()) : nullptr;
    reused_ = connection_ != nullptr;
    if (reused_) {
        send_request();
        return;
    }
    connection_ = std::make_unique<upstream_connection>(client_->io, url_->tls() ? &client_->tls.context() : nullptr);
    connect_timed_out_ = false;
    if (!connect_deadline_) {
        connect_deadline_.emplace(client_->io.get_executor());
    }
    connect_deadline_->expires_after(request_.connect_timeout);
    // A deadline that ran out as its connect ended, or an earlier one's,
    // finds another connect number and lets the connection be.
    connect_deadline_->async_wait([self = shared_from_this(), connect = ++connects_](error_code ec) {
        if (ec || self->finished_ || connect != self->connects_) {
            return;
        }
        self->connect_timed_out_ = true;
        self->close_connection();
    });
    look_up();
}

// Addresses in numbers and names looked up a moment ago need no lookup;
// the others are looked up off the loop.
void exchange::look_up() {
    if (const endpoint_list* endpoints = client_->names.known(url_->host(), url_->port(), clock::now())) {
        connect(*endpoints);
        return;
    }
    const std::string host(url_->host());
    const std::string port(url_->port());
    error_code not_literal;
    const asio::ip::address literal = asio::ip::make_address(host, not_literal);
    if (!not_literal) {
        const endpoint_list endpoints = endpoint_list::create(
            tcp::endpoint(literal, static_cast<unsigned short>(std::stoul(port))), host, port);
        client_->names.learn(url_->host(), url_->port(), endpoints, clock::now());
        connect(endpoints);
        return;
    }
    resolver_.emplace(client_->io.get_executor());
    resolver_->async_resolve(
        host, port, loop_resolver::numeric_service,
        [self = shared_from_this()](error_code ec, endpoint_list endpoints) {
            if (self->finished_) {
                return;
            }
            if (ec) {
                self->fail_to_connect("cannot find " + std::string(self->url_->host()) + ": " + ec.message());
                return;
            }
            self->client_->names.learn(self->url_->host(), self->url_->port(), endpoints, clock::now());
            self->connect(endpoints);
        });
}

void exchange::connect(const endpoint_list& endpoints) {
    asio::async_connect(connection_->socket, endpoints,
                        [self = shared_from_this()](error_code ec, const tcp::endpoint&) { self->on_connected(ec); });
}

void exchange::on_connected(error_code ec) {
    if (finished_) {
        return;
    }
    if (ec) {
        fail_to_connect("cannot connect to " + std::string(url_->authority()) + ": " + ec.message());
        return;
    }
    if (!connection_->secure) {
        connected();
        return;
    }
    upstream_tls::prepare(*connection_->secure, std::string(url_->host()), request_.tls_verify);
    connection_->secure->async_handshake(ssl::stream_base::client,
                                         [self = shared_from_this()](error_code ec) { self->on_handshake(ec); });
}

void exchange::on_handshake(error_code ec) {
    if (finished_) {
        return;
    }
    if (ec) {
        fail_to_connect("TLS with " + std::string(url_->authority()) + " failed: " + ec.message());
        return;
    }
    connected();
}

void exchange::connected() {
    ++connects_;
    cancel_connect_deadline();
    // A write that would wait says so instead, and goes on the loop.
    error_code ignored;
    connection_->socket.non_blocking(true, ignored);
    send_request();
}

// Credentials go with the request to the host that the page asked for,
// never to a host that a redirect names: those the page gives, else those
// in the address.
void exchange::take_credentials() {
    if (!request_.user.empty() || !request_.password.empty()) {
        credentials_ = "Basic " + base64(request_.user + ":" + request_.password);
    } else if (!url_->user_info().empty()) {
        credentials_ = "Basic " + base64(user_info(url_->user_info()));
    } else {
        return;
    }
    credentials_host_ = url_->authority();
}

void exchange::send_request() {
    std::string& head = connection_->request;
    head.clear();
    head.append("GET ").append(url_->target()).append(" HTTP/1.1\r\nHost: ").append(url_->authority());
    head.append("\r\nAccept: */*\r\nAccept-Encoding: gzip, deflate\r\n");
    if (!credentials_.empty() && url_->authority() == credentials_host_) {
        head.append("Authorization: ").append(credentials_).append("\r\n");
    }
    head.append("\r\n");
    // A request fits the socket's send room: written at once, it goes on
    // to the answer without a trip through the loop's queue.
    std::size_t written = 0;
    if (!connection_->secure) {
        error_code ec;
        written = connection_->socket.write_some(asio::buffer(head), ec);
        if (ec && ec != asio::error::would_block) {
            on_sent(ec);
            return;
        }
        if (written == head.size()) {
            read_answer();
            return;
        }
    }
    connection_->with_stream([&](auto& stream) {
        asio::async_write(
            stream, asio::buffer(head) + written,
            in_handler_memory(connection_->memory, [self = shared_from_this()](error_code ec, std::size_t) {
                self->on_sent(ec);
            }));
    });
}

void exchange::on_sent(error_code ec) {
    if (finished_) {
        return;
    }
    if (ec) {
        if (!retry_on_fresh_connection(0)) {
            fail(timed_out_ ? fetch_fault::timeout : fetch_fault::broken_transfer, "sending failed: " + ec.message());
        }
        return;
    }
    read_answer();
}

void exchange::read_answer() {
    parser_.emplace();
    parser_->header_limit(most_header_bytes);
    parser_->body_limit(request_.max_bytes);
    connection_->with_stream([&](auto& stream) {
        http::async_read_header(stream, connection_->buffer, *parser_,
                                in_handler_memory(connection_->memory,
                                                  [self = shared_from_this()](error_code ec, std::size_t bytes) {
                                                      self->on_head(ec, bytes);
                                                  }));
    });
}

// A kept connection that the upstream closed while it was idle fails
// before a byte of the answer: the request goes once more, on a new one.
bool exchange::retry_on_fresh_connection(std::size_t bytes) {
    if (!reused_ || retried_ || bytes > 0 || connection_->buffer.size() > 0 || timed_out_) {
        return false;
    }
    retried_ = true;
    close_connection();
    begin_attempt(false);
    return true;
}

void exchange::on_head(error_code ec, std::size_t bytes) {
    if (finished_) {
        return;
    }
    if (ec) {
        if (!retry_on_fresh_connection(bytes)) {
            fail_reading(ec);
        }
        return;
    }
    const unsigned status = parser_->status();
    // Three digits that are no HTTP status (000 to 099) make no answer.
    if (status < 100) {
        fail(fetch_fault::broken_transfer, "status " + std::to_string(status) + " is no HTTP status");
        return;
    }
    // An interim answer ("100 Continue", "103 Early Hints") comes before
    // the real one. Any other 1xx to a plain GET (a protocol switched, a
    // status no server sends) leaves the bytes after it unframed: they
    // would be read as an answer.
    if (status == 100 || status == 103) {
        read_answer();
        return;
    }
    if (status < 200) {
        fail(fetch_fault::broken_transfer, "interim status " + std::to_string(status) + " to a GET");
        return;
    }
    // The parser reads an announced length past its limit as a body to
    // come when the head ends a read; refused here, before a byte of it.
    if (parser_->content_length().value_or(0) > request_.max_bytes) {
        fail_reading(http::error::body_limit);
        return;
    }
    if (parser_->is_done()) {
        answer_read({});
        return;
    }
    if (const boost::optional<std::uint64_t> length = parser_->content_length()) {
        read_announced_body(static_cast<std::size_t>(*length));
        return;
    }
    connection_->with_stream([&](auto& stream) {
        http::async_read(
            stream, connection_->buffer, *parser_,
            in_handler_memory(connection_->memory, [self = shared_from_this()](error_code ec, std::size_t) {
                self->on_body(ec);
            }));
    });
}

// A body of announced length goes straight to its place, in as few reads
// as the upstream's sends allow; the parser reads the others (chunked, or
// to the end of the connection) through the connection's buffer.
void exchange::read_announced_body(std::size_t length) {
    body_.resize(length);
    boost::beast::flat_buffer& buffered = connection_->buffer;
    const std::size_t have = std::min(buffered.size(), length);
    asio::buffer_copy(asio::buffer(body_.data(), have), buffered.data());
    buffered.consume(have);
    if (have == length) {
        answer_read(std::move(body_));
        return;
    }
    connection_->with_stream([&](auto& stream) {
        asio::async_read(stream, asio::buffer(body_.data() + have, length - have),
                         in_handler_memory(connection_->memory,
                                           [self = shared_from_this()](error_code ec, std::size_t) {
                                               if (self->finished_) {
                                                   return;
                                               }
                                               if (ec) {
                                                   self->fail_reading(ec);
                                                   return;
                                               }
                                               self->answer_read(std::move(self->body_));
                                           }));
    });
}

void exchange::on_body(error_code ec) {
    if (finished_) {
        return;
    }
    // A TLS upstream that ends a body read to the end of the connection
    // often skips TLS's own closing.
    if (ec == ssl::error::stream_truncated && parser_->need_eof()) {
        parser_->put_eof(ec);
    }
    if (ec) {
        fail_reading(ec);
        return;
    }
    answer_read(std::move(parser_->body()));
}

void exchange::fail_reading(error_code ec) {
    if (timed_out_) {
        fail(fetch_fault::timeout, "no whole answer in time");
    } else if (ec == http::error::body_limit) {
        fail(fetch_fault::too_large, "the body is over " + std::to_string(request_.max_bytes) + " bytes");
    } else {
        fail(fetch_fault::broken_transfer, "reading the answer failed: " + ec.message());
    }
}

void exchange::answer_read(bytes body) {
    const unsigned status = parser_->status();
    if (parser_->keep_alive() && connection_->nothing_buffered()) {
        client_->pool->keep(*url_, request_.tls_verify, std::move(connection_), clock::now());
    } else {
        close_connection();
    }
    const std::string& location = parser_->location();
    if (is_redirect(status) && !location.empty()) {
        if (++redirects_ > most_redirects) {
            fail(fetch_fault::redirect_refused, "more than " + std::to_string(most_redirects) + " redirects");
            return;
        }
        std::optional<upstream_url> next = url_->resolve(location);
        if (!next) {
            fail(fetch_fault::redirect_refused, "a redirect to " + location + " is not followed");
            return;
        }
        url_ = std::move(next);
        begin_attempt(true);
        return;
    }
    const std::string& codings = parser_->codings();
    switch (undo_content_codings(codings, body, request_.max_bytes)) {
        case decoding_outcome::too_large:
            fail(fetch_fault::too_large, "the decoded body is over " + std::to_string(request_.max_bytes) + " bytes");
            return;
        case decoding_outcome::bad_encoding:
            fail(fetch_fault::bad_encoding, "the body's coding \"" + codings + "\" cannot be undone");
            return;
        case decoding_outcome::done:
            break;
    }
    // An empty body is none, which costs no allocation.
    shared_bytes shared = body.empty() ? nullptr : std::make_shared<const bytes>(std::move(body));
    finish({fetch_fault::none, {}, static_cast<std::int32_t>(status), std::move(shared)});
}

void exchange::fail(fetch_fault fault, std::string reason) {
    close_connection();
    finish({fault, std::move(reason), 0, nullptr});
}

// A connect or handshake that its deadline (or the fetch's) cut short
// says so.
void exchange::fail_to_connect(std::string reason) {
    if (timed_out_) {
        fail(fetch_fault::timeout, "no connection in time");
    } else if (connect_timed_out_) {
        fail(fetch_fault::connect_timeout,
             "no connection to " + std::string(url_->authority()) + " within " +
                 std::to_string(request_.connect_timeout.count()) + " ms");
    } else {
        fail(fetch_fault::refused, std::move(reason));
    }
}

void exchange::finish(upstream_result result) {
    if (finished_) {
        return;
    }
    finished_ = true;
    deadline_.cancel();
    cancel_connect_deadline();
    // An outcome known before get() returns (a bad address, a write that
    // failed at once) is told from the loop all the same: the caller is
    // not yet ready for it (a page has not yet left its stack).
    if (starting_) {
        asio::post(client_->io, [self = shared_from_this(), result = std::move(result)]() mutable {
            self->tell(std::move(result));
        });
        return;
    }
    tell(std::move(result));
}

// A fetch that its client abandoned meanwhile has no completion left.
void exchange::tell(upstream_result result) {
    if (!done_) {
        return;
    }
    unlink();
    upstream_client::completion done = std::move(done_);
    done(std::move(result));
}

void exchange::cancel_connect_deadline() {
    if (connect_deadline_) {
        connect_deadline_->cancel();
    }
}

// The connection object stays until the exchange goes: an operation under
// way on it ends as aborted and still refers to it.
void exchange::close_connection() {
    if (resolver_) {
        resolver_->cancel();
    }
    if (connection_) {
        error_code ignored;
        connection_->socket.close(ignored);
    }
}

}  // namespace

void start_fetch(std::shared_ptr<upstream_client::state> client, upstream_request request,
                 upstream_client::completion done) {
    std::make_shared<exchange>(std::move(client), std::move(request), std::move(done))->start();
}

}  // namespace platform
