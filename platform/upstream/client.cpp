#include "platform/upstream/client.hpp"

#include <openssl/evp.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <sys/socket.h>

#include <cerrno>

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

#include <boost/asio/basic_waitable_timer.hpp>
#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/intrusive/list.hpp>

#include "platform/io/handler_memory.hpp"
#include "platform/text/percent.hpp"
#include "platform/upstream/answer.hpp"
#include "platform/upstream/content_coding.hpp"
#include "platform/upstream/url.hpp"

namespace platform {

namespace asio = boost::asio;
namespace ssl = asio::ssl;
namespace http = boost::beast::http;
using tcp = asio::ip::tcp;
using clock = std::chrono::steady_clock;
using error_code = boost::system::error_code;
// Sockets, timers and lookups bound to the thread's own loop, not to a
// type-erased executor that each operation would copy and ask again.
using loop_executor = asio::io_context::executor_type;
using loop_socket = asio::basic_stream_socket<tcp, loop_executor>;
using loop_timer = asio::basic_waitable_timer<clock, asio::wait_traits<clock>, loop_executor>;
using loop_resolver = asio::ip::basic_resolver<tcp, loop_executor>;
using endpoint_list = tcp::resolver::results_type;

namespace {

constexpr int most_redirects = 5;
constexpr std::uint32_t most_header_bytes = 64 * 1024;
constexpr std::size_t head_read_bytes = 4096;
// Names are looked up again after this, so that a moved upstream is found.
constexpr std::chrono::seconds name_lifetime{10};
// Upstreams close idle connections after a minute or so; one kept longer
// would only fail its next request.
constexpr std::chrono::seconds idle_lifetime{60};

// ---------------------------------------------------------------- connections

// One connection to an upstream host: its socket, with TLS on top for an
// https host, and the bytes read past the last answer.
struct connection {
    connection(asio::io_context& io, ssl::context* tls) : socket(io.get_executor()) {
        if (tls) {
            secure.emplace(socket, *tls);
        }
        // The parser reads no more than the room it finds: an answer's head
        // and a small body come in one read.
        buffer.reserve(head_read_bytes);
    }

    // Reads and writes go through TLS where the host has it.
    template <class Use>
    void with_stream(Use&& use) {
        if (secure) {
            use(*secure);
        } else {
            use(socket);
        }
    }

    // Before the socket, whose reads and writes may use it until it closes;
    // kept with the connection, which serves many fetches.
    handler_memory memory;
    loop_socket socket;
    std::optional<ssl::stream<loop_socket&>> secure;
    boost::beast::flat_buffer buffer;
    std::string request;  // kept, so that its room serves the next request
    clock::time_point idle_since;
    char peeked;  // where the idle watch peeks
};

// Bytes past the last answer are an answer to no request of ours (a late
// one, an idle timeout's 408, another protocol) and would be read as the
// next request's answer. These two look for them: in the connection's own
// buffers, and in the kernel's (where the upstream's close shows too).
bool nothing_buffered(connection& kept) {
    if (kept.buffer.size() > 0) {
        return false;
    }
    if (kept.secure) {
        SSL* tls = kept.secure->native_handle();
        return !SSL_has_pending(tls) && BIO_pending(SSL_get_rbio(tls)) == 0;
    }
    return true;
}

bool nothing_received(connection& kept) {
    char byte;
    const ssize_t peeked = ::recv(kept.socket.native_handle(), &byte, 1, MSG_PEEK | MSG_DONTWAIT);
    return peeked < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
}

// Where connections are kept: one upstream host as the fetches reach it.
struct origin {
    bool tls;
    bool verify;
    std::string host;
    std::string port;
    std::vector<std::unique_ptr<connection>> idle;  // the most recently used last

    bool is(const upstream_url& url, bool tls_verify) const {
        return tls == url.tls() && verify == tls_verify && host == url.host() && port == url.port();
    }
};

struct known_name {
    std::string host;
    std::string port;
    endpoint_list endpoints;
    clock::time_point until;
};

bool is_ip_literal(std::string_view host) {
    error_code ec;
    asio::ip::make_address(std::string(host), ec);
    return !ec;
}

std::string base64(std::string_view text) {
    std::string out(4 * ((text.size() + 2) / 3) + 1, '\0');
    const int length = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                       reinterpret_cast<const unsigned char*>(text.data()),
                                       static_cast<int>(text.size()));
    out.resize(static_cast<std::size_t>(length));
    return out;
}

std::string percent_decoded(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (std::optional<char> escaped = percent_escape_at(text, i)) {
            out.push_back(*escaped);
            i += 2;
        } else {
            out.push_back(text[i]);
        }
    }
    return out;
}

bool is_redirect(unsigned status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// A fetch under way as its client knows it: listed, without an allocation,
// so that a client that goes can drop those still in flight.
class listed_fetch
    : public boost::intrusive::list_base_hook<boost::intrusive::link_mode<boost::intrusive::auto_unlink>> {
public:
    virtual void abandon() = 0;

protected:
    ~listed_fetch() = default;
};

using fetch_list = boost::intrusive::list<listed_fetch, boost::intrusive::constant_time_size<false>>;

}  // namespace

// ---------------------------------------------------------------- the client's state

// Shared by the client and its fetches under way, so that a fetch that
// outlives the client (its loop stopped with it in flight) still finds it.
struct upstream_client::state : std::enable_shared_from_this<state> {
    state(asio::io_context& io, std::size_t kept) : io(io), kept(kept) {}

    ssl::context& tls();

    std::unique_ptr<connection> take_idle(const upstream_url& url, bool verify);
    void keep_idle(const upstream_url& url, bool verify, std::unique_ptr<connection> kept_connection);
    void watch_idle(connection& watched);
    void drop_idle(const connection* dropped);
    void drop_oldest_idle();
    const endpoint_list* known(const upstream_url& url);
    void learn(const upstream_url& url, endpoint_list endpoints);

    asio::io_context& io;
    const std::size_t kept;
    std::size_t idle_count = 0;
    std::vector<origin> origins;  // one per upstream host: few
    std::vector<known_name> names;
    std::optional<ssl::context> tls_context;
    fetch_list under_way;
};

// Made at the first https fetch: reading the system's certificate store
// costs each thread milliseconds that a site on http upstreams need not spend.
ssl::context& upstream_client::state::tls() {
    if (!tls_context) {
        tls_context.emplace(ssl::context::tls_client);
        tls_context->set_default_verify_paths();
        tls_context->set_options(ssl::context::default_workarounds | ssl::context::no_sslv2 |
                                 ssl::context::no_sslv3);
    }
    return *tls_context;
}

// A kept connection is taken only while nothing waits on it: bytes that
// came since its watch last ran, or its close, make it go.
std::unique_ptr<connection> upstream_client::state::take_idle(const upstream_url& url, bool verify) {
    for (origin& host : origins) {
        if (!host.is(url, verify)) {
            continue;
        }
        while (!host.idle.empty()) {
            std::unique_ptr<connection> taken = std::move(host.idle.back());
            host.idle.pop_back();
            --idle_count;
            error_code ignored;
            taken->socket.cancel(ignored);
            if (clock::now() - taken->idle_since < idle_lifetime && nothing_received(*taken)) {
                return taken;
            }
        }
        return nullptr;
    }
    return nullptr;
}

// Only a connection with nothing buffered past its answer is kept; its
// watch looks at what the kernel holds.
void upstream_client::state::keep_idle(const upstream_url& url, bool verify,
                                        std::unique_ptr<connection> kept_connection) {
    if (kept == 0) {
        return;
    }
    if (idle_count >= kept) {
        drop_oldest_idle();
    }
    auto host = std::find_if(origins.begin(), origins.end(), [&](const origin& o) { return o.is(url, verify); });
    if (host == origins.end()) {
        origins.push_back({url.tls(), verify, std::string(url.host()), std::string(url.port()), {}});
        host = origins.end() - 1;
    }
    kept_connection->idle_since = clock::now();
    watch_idle(*kept_connection);
    host->idle.push_back(std::move(kept_connection));
    ++idle_count;
}

// An idle connection that becomes readable is closed at once: whatever
// came (bytes or the upstream's close) answers no request of ours. The
// watch is a peeking read, so that what it finds stays for the peek when
// the connection is taken. It is the check that nothing came after the
// answer, too: the reactor tries it at once (one recv) unless the
// answer's last read already found the socket drained, and either way
// queues it without a change to the socket's registration, which a plain
// wait for readability would cost. A watch cancelled as the connection is
// taken, or ended by its close, finds nothing to do; its memory is the
// loop's own, as the connection may be gone when it ends.
void upstream_client::state::watch_idle(connection& watched) {
    watched.socket.async_receive(asio::buffer(&watched.peeked, 1), loop_socket::message_peek,
                                 [owner = weak_from_this(), watched = &watched](error_code ec, std::size_t) {
                                     if (ec == asio::error::operation_aborted) {
                                         return;
                                     }
                                     if (std::shared_ptr<state> client = owner.lock()) {
                                         client->drop_idle(watched);
                                     }
                                 });
}

// A connection taken while its watch's end was on the way is no longer
// here, and stays with the fetch that took it (which looked at it again);
// at worst a new connection made at the same address goes, and the next
// fetch connects again.
void upstream_client::state::drop_idle(const connection* dropped) {
    for (origin& host : origins) {
        auto found = std::find_if(host.idle.begin(), host.idle.end(),
                                  [&](const std::unique_ptr<connection>& kept) { return kept.get() == dropped; });
        if (found != host.idle.end()) {
            host.idle.erase(found);
            --idle_count;
            std::erase_if(origins, [](const origin& o) { return o.idle.empty(); });
            return;
        }
    }
}

// A full pool makes room for the newest connection: the one idle longest
// goes, and with it the hosts that no longer have any, so that neither a
// host the pages stopped asking for nor the list of hosts holds on.
void upstream_client::state::drop_oldest_idle() {
    auto oldest = origins.end();
    for (auto host = origins.begin(); host != origins.end(); ++host) {
        if (!host->idle.empty() &&
            (oldest == origins.end() || host->idle.front()->idle_since < oldest->idle.front()->idle_since)) {
            oldest = host;
        }
    }
    if (oldest != origins.end()) {
        oldest->idle.erase(oldest->idle.begin());
        --idle_count;
    }
    std::erase_if(origins, [](const origin& host) { return host.idle.empty(); });
}

const endpoint_list* upstream_client::state::known(const upstream_url& url) {
    for (const known_name& name : names) {
        if (name.host == url.host() && name.port == url.port() && clock::now() < name.until) {
            return &name.endpoints;
        }
    }
    return nullptr;
}

// Names past their lifetime go as a new one comes, so that the list holds
// only what was looked up a moment ago.
void upstream_client::state::learn(const upstream_url& url, endpoint_list endpoints) {
    const clock::time_point now = clock::now();
    const clock::time_point until = now + name_lifetime;
    std::erase_if(names, [&](const known_name& name) { return name.until <= now; });
    for (known_name& name : names) {
        if (name.host == url.host() && name.port == url.port()) {
            name.endpoints = std::move(endpoints);
            name.until = until;
            return;
        }
    }
    names.push_back({std::string(url.host()), std::string(url.port()), std::move(endpoints), until});
}

// ---------------------------------------------------------------- one fetch

namespace {

// One GET with its redirects: connect (or take a kept connection), send the
// request, read the answer, follow a redirect or hand the body over. The
// whole fetch has one deadline, and each new connection one more for its
// connect and TLS handshake.
class exchange final : public listed_fetch, public std::enable_shared_from_this<exchange> {
public:
    exchange(std::shared_ptr<upstream_client::state> client, upstream_request request,
             upstream_client::completion done)
        : client_(std::move(client)),
          request_(std::move(request)),
          done_(std::move(done)),
          deadline_(client_->io.get_executor()) {}

    void start();
    // The client goes: the completion is never called.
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
    std::unique_ptr<connection> connection_;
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
    connection_ = may_reuse ? client_->take_idle(*url_, request_.tls_verify) : nullptr;
    reused_ = connection_ != nullptr;
    if (reused_) {
        send_request();
        return;
    }
    connection_ = std::make_unique<connection>(client_->io, url_->tls() ? &client_->tls() : nullptr);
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
    if (const endpoint_list* endpoints = client_->known(*url_)) {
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
        client_->learn(*url_, endpoints);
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
            self->client_->learn(*self->url_, endpoints);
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
    SSL* tls = connection_->secure->native_handle();
    const std::string host(url_->host());
    const bool literal = is_ip_literal(host);
    if (!literal) {
        SSL_set_tlsext_host_name(tls, host.c_str());
    }
    if (request_.tls_verify) {
        connection_->secure->set_verify_mode(ssl::verify_peer);
        X509_VERIFY_PARAM* wanted = SSL_get0_param(tls);
        if (literal) {
            X509_VERIFY_PARAM_set1_ip_asc(wanted, host.c_str());
        } else {
            X509_VERIFY_PARAM_set_hostflags(wanted, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
            X509_VERIFY_PARAM_set1_host(wanted, host.c_str(), host.size());
        }
    } else {
        connection_->secure->set_verify_mode(ssl::verify_none);
    }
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
        credentials_ = "Basic " + base64(percent_decoded(url_->user_info()));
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
    if (parser_->keep_alive() && nothing_buffered(*connection_)) {
        client_->keep_idle(*url_, request_.tls_verify, std::move(connection_));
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
    finish({fetch_fault::none, {}, static_cast<std::int32_t>(status), variant(std::move(body))});
}

void exchange::fail(fetch_fault fault, std::string reason) {
    close_connection();
    finish({fault, std::move(reason), 0, variant(bytes{})});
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

// ---------------------------------------------------------------- the client

upstream_client::upstream_client(asio::io_context& io, std::size_t kept_connections)
    : state_(std::make_shared<state>(io, kept_connections)) {}

upstream_client::~upstream_client() {
    while (!state_->under_way.empty()) {
        listed_fetch& fetch = state_->under_way.front();
        fetch.unlink();
        fetch.abandon();
    }
}

void upstream_client::get(upstream_request request, completion done) {
    std::make_shared<exchange>(state_, std::move(request), std::move(done))->start();
}

}  // namespace platform
