// The HTTP client on whatever an upstream answers: status lines, headers,
// framing, chunks, codings and redirects, well-formed or not. A fake
// upstream on loopback answers the client's requests, in the order they
// come over whatever connections, with the answers of the input. The fetch
// must end within its time limits, either completed (readyState 4, a final
// status, a body within the size limit) or failed (readyState 1, no body),
// having sent only well-formed GETs, no more of them than its redirects
// and one more try each allow.
//
// The input: a first byte whose bit i closes the connection after answer
// i ("@" keeps every connection, "?" closes after each), then up to 6
// answers separated by "~~~~". The fake closes a connection after the last
// answer, and one that asks for more. A redirect to a relative address
// comes back to the fake.
//
// The process reaches the fake alone, as the answers may redirect to any
// host: no name but localhost is looked up, and a connect anywhere else is
// refused as though nothing listened there.

#include <dlfcn.h>
#include <netdb.h>
#include <netinet/in.h>
#include <strings.h>
#include <sys/socket.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include <boost/asio.hpp>

#include "platform/codec/codec.hpp"
#include "platform/components/http_client.hpp"
#include "platform/host/page_settings.hpp"

namespace {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;

constexpr std::size_t most_answers = 6;
constexpr std::string_view separator = "~~~~";
// Small limits, so that an answer that stalls costs little.
constexpr platform::fetch_settings limits{50, 150, 1024};
// What a fetch may take past its time limit in a sanitizer build on a busy
// machine.
constexpr std::chrono::milliseconds margin{2000};
// The first request and its 5 redirects, each tried at most twice.
constexpr std::size_t most_requests = 2 * 6;

std::atomic<unsigned short> fake_port{0};

void check(bool holds, const char* what, const std::string& detail = {}) {
    if (!holds) {
        std::fprintf(stderr, "upstream answer fuzz: %s\n%s\n", what, detail.c_str());
        std::abort();
    }
}

// ---------------------------------------------------------------- the input

struct script {
    std::vector<std::string> answers;
    unsigned closes = 0;  // bit i: the connection closes after answer i
};

script script_of(std::string_view input) {
    script made;
    if (input.empty()) {
        return made;
    }
    made.closes = static_cast<unsigned char>(input[0]);
    input.remove_prefix(1);
    while (made.answers.size() + 1 < most_answers) {
        const std::size_t end = input.find(separator);
        if (end == std::string_view::npos) {
            break;
        }
        made.answers.emplace_back(input.substr(0, end));
        input.remove_prefix(end + separator.size());
    }
    made.answers.emplace_back(input);
    return made;
}

// ---------------------------------------------------------------- the fake upstream

class fake_upstream;

// One connection: reads a request head, writes the next answer, and goes
// on or closes as the script says.
class connection : public std::enable_shared_from_this<connection> {
public:
    connection(tcp::socket socket, fake_upstream& fake) : socket_(std::move(socket)), fake_(fake) {}

    void read();

    void close() {
        boost::system::error_code ignored;
        socket_.shutdown(tcp::socket::shutdown_both, ignored);
        socket_.close(ignored);
    }

private:
    tcp::socket socket_;
    fake_upstream& fake_;
    std::string in_;
    std::string out_;
};

class fake_upstream {
public:
    fake_upstream() {
        accept();
        thread_ = std::thread([this] { io_.run(); });
    }

    unsigned short port() const { return acceptor_.local_endpoint().port(); }

    void play(script next) {
        const std::lock_guard lock(mutex_);
        script_ = std::move(next);
        answered_ = 0;
        heads_.clear();
    }

    // Records the request head; the answer to it and whether the
    // connection closes after it, or nothing when the answers ran out.
    std::optional<std::pair<std::string, bool>> take(std::string head) {
        const std::lock_guard lock(mutex_);
        heads_.push_back(std::move(head));
        if (answered_ == script_.answers.size()) {
            return std::nullopt;
        }
        const std::size_t i = answered_++;
        const bool closes = ((script_.closes >> i) & 1u) != 0 || answered_ == script_.answers.size();
        return std::pair(script_.answers[i], closes);
    }

    // Closes every connection, so that the next input meets none of this
    // one's; gives the request heads received.
    std::vector<std::string> close_all() {
        std::promise<void> closed;
        asio::post(io_, [&] {
            for (const std::weak_ptr<connection>& open : open_) {
                if (const std::shared_ptr<connection> c = open.lock()) {
                    c->close();
                }
            }
            open_.clear();
            closed.set_value();
        });
        closed.get_future().wait();
        const std::lock_guard lock(mutex_);
        return heads_;
    }

private:
    void accept() {
        acceptor_.async_accept([this](boost::system::error_code ec, tcp::socket socket) {
            if (ec) {
                return;
            }
            const auto made = std::make_shared<connection>(std::move(socket), *this);
            open_.push_back(made);
            made->read();
            accept();
        });
    }

    asio::io_context io_;
    tcp::acceptor acceptor_{io_, tcp::endpoint(asio::ip::address_v4::loopback(), 0)};
    std::vector<std::weak_ptr<connection>> open_;  // on the fake's thread only
    std::mutex mutex_;
    script script_;
    std::size_t answered_ = 0;
    std::vector<std::string> heads_;
    std::thread thread_;
};

void connection::read() {
    asio::async_read_until(socket_, asio::dynamic_buffer(in_, 65536), "\r\n\r\n",
                           [self = shared_from_this()](boost::system::error_code ec, std::size_t length) {
                               if (ec) {
                                   return;
                               }
                               std::string head = self->in_.substr(0, length);
                               self->in_.erase(0, length);
                               auto answer = self->fake_.take(std::move(head));
                               if (!answer) {
                                   self->close();
                                   return;
                               }
                               self->out_ = std::move(answer->first);
                               asio::async_write(self->socket_, asio::buffer(self->out_),
                                                 [self, closes = answer->second](boost::system::error_code ec,
                                                                                 std::size_t) {
                                                     if (ec || closes) {
                                                         self->close();
                                                     } else {
                                                         self->read();
                                                     }
                                                 });
                           });
}

// ---------------------------------------------------------------- the checks

// "GET TARGET HTTP/1.1" (or 1.0, to an upstream that answered so), then
// header lines; the target printable ASCII without a blank, so that no
// answer can end the request line or add a header line through a redirect.
void check_request(const std::string& head) {
    const std::size_t line_end = head.find("\r\n");
    const std::string_view line = std::string_view(head).substr(0, line_end);
    const bool version = line.ends_with(" HTTP/1.1") || line.ends_with(" HTTP/1.0");
    check(line.starts_with("GET ") && version && line.size() > 13, "a request that is no GET", head);
    for (const char c : line.substr(4, line.size() - 4 - 9)) {
        check(c > ' ' && c < 0x7f, "a request target with a byte that URLs escape", head);
    }
    std::size_t at = line_end + 2;
    while (at + 2 < head.size()) {
        const std::size_t end = head.find("\r\n", at);
        const std::string_view header = std::string_view(head).substr(at, end - at);
        check(header.find(':') != std::string_view::npos, "a request header line without a name", head);
        check(header.find_first_of("\r\n") == std::string_view::npos, "a bare line end in a request header", head);
        at = end + 2;
    }
}

}  // namespace

// ---------------------------------------------------------------- loopback only

// Names are not looked up: "localhost" is 127.0.0.1 and anything else must
// be a numeric address.
extern "C" int getaddrinfo(const char* node, const char* service, const addrinfo* hints, addrinfo** found) {
    using lookup = int (*)(const char*, const char*, const addrinfo*, addrinfo**);
    static const auto real = reinterpret_cast<lookup>(dlsym(RTLD_NEXT, "getaddrinfo"));
    addrinfo numeric = hints ? *hints : addrinfo{};
    numeric.ai_flags |= AI_NUMERICHOST;
    if (node && strcasecmp(node, "localhost") == 0) {
        node = "127.0.0.1";
    }
    return real(node, service, &numeric, found);
}

// Only the fake's address is reachable.
extern "C" int connect(int socket, const sockaddr* address, socklen_t length) {
    using connector = int (*)(int, const sockaddr*, socklen_t);
    static const auto real = reinterpret_cast<connector>(dlsym(RTLD_NEXT, "connect"));
    const auto port = htons(fake_port.load());
    bool to_fake = false;
    if (address->sa_family == AF_INET && length >= sizeof(sockaddr_in)) {
        const auto* v4 = reinterpret_cast<const sockaddr_in*>(address);
        to_fake = v4->sin_addr.s_addr == htonl(INADDR_LOOPBACK) && v4->sin_port == port;
    } else if (address->sa_family == AF_INET6 && length >= sizeof(sockaddr_in6)) {
        const auto* v6 = reinterpret_cast<const sockaddr_in6*>(address);
        static const std::uint8_t mapped_loopback[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff, 127, 0, 0, 1};
        to_fake = std::memcmp(&v6->sin6_addr, mapped_loopback, 16) == 0 && v6->sin6_port == port;
    }
    if (!to_fake) {
        errno = ECONNREFUSED;
        return -1;
    }
    return real(socket, address, length);
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    static fake_upstream& fake = []() -> fake_upstream& {
        auto* made = new fake_upstream;  // lives as long as the process
        fake_port = made->port();
        platform::set_fetch(limits);
        return *made;
    }();
    fake.play(script_of(std::string_view(reinterpret_cast<const char*>(bytes), size)));

    platform::http_client client;
    const std::u16string url = u"http://127.0.0.1:" + platform::from_utf8(std::to_string(fake.port())) + u"/0";
    const platform::variant open_args[] = {platform::variant(u"GET"), platform::variant(url),
                                           platform::variant(false), platform::variant(u""), platform::variant(u"")};
    client.call("open", open_args);
    const auto sent = std::chrono::steady_clock::now();
    std::optional<std::int32_t> failure;
    try {
        client.call("send", {});
    } catch (const platform::failure& f) {
        failure = f.number();
    }
    const auto took = std::chrono::steady_clock::now() - sent;
    const std::vector<std::string> heads = fake.close_all();

    check(took < std::chrono::milliseconds(limits.timeout_ms) + margin, "a fetch past its time limit");
    const std::int32_t ready_state = client.get("readyState").to_i32();
    const std::int32_t status = client.get("status").to_i32();
    const std::size_t body = client.get("responseBody").as_bytes().size();
    if (failure) {
        check(*failure == platform::fetch_failed_number, "a failure other than a failed fetch");
        check(ready_state == 1 && body == 0, "a failed fetch with a state past open or a body");
    } else {
        check(ready_state == 4, "a fetch that neither completed nor failed");
        // No 1xx is final: 100 and 103 come before the answer, any other
        // fails the fetch.
        check(status >= 200 && status <= 999, "a completed fetch without a final status", std::to_string(status));
        check(body <= static_cast<std::size_t>(limits.max_bytes), "a body over the size limit");
        check(!heads.empty(), "a completed fetch that asked nothing");
    }
    check(heads.size() <= most_requests, "more requests than the redirects allow",
          std::to_string(heads.size()) + " requests");
    for (const std::string& head : heads) {
        check_request(head);
    }
    return 0;
}
