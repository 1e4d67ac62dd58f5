#include "tests/reliability/client.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <sstream>
#include <utility>

#include <boost/asio/buffer.hpp>
#include <boost/beast/http.hpp>

namespace reliability {

namespace http = boost::beast::http;
using std::chrono::milliseconds;
using std::chrono::steady_clock;

namespace {
constexpr milliseconds connect_limit{5000};
constexpr std::size_t read_size = 16384;
}  // namespace

const char* name_of(ending end) {
    switch (end) {
    case ending::answered: return "answered";
    case ending::closed_before_answer: return "closed before an answer";
    case ending::cut_short: return "cut short";
    case ending::timed_out: return "timed out";
    }
    return "?";
}

std::optional<client_socket> client_socket::connect(unsigned short port) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return std::nullopt;
    }
    // From here on `made` owns the descriptor, so each early return closes it.
    client_socket made(fd);
    const int on = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    sockaddr_in server{};
    server.sin_family = AF_INET;
    server.sin_port = htons(port);
    server.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&server), sizeof server) == 0) {
        return made;
    }
    if (errno != EINPROGRESS || !made.wait_for(POLLOUT, steady_clock::now() + connect_limit)) {
        return std::nullopt;
    }
    // poll also reports a refused connection as ready for writing; only SO_ERROR tells whether it
    // was made.
    int error = 0;
    socklen_t length = sizeof error;
    getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length);
    if (error != 0) {
        return std::nullopt;
    }
    return made;
}

// The moved-from socket is left with -1, so its destructor does not close the descriptor a second
// time.
client_socket::client_socket(client_socket&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), pending_(std::move(other.pending_)) {}

client_socket& client_socket::operator=(client_socket&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) {
            close(fd_);
        }
        fd_ = std::exchange(other.fd_, -1);
        pending_ = std::move(other.pending_);
    }
    return *this;
}

client_socket::~client_socket() {
    if (fd_ >= 0) {
        close(fd_);
    }
}

bool client_socket::wait_for(short events, steady_clock::time_point deadline) const {
    for (;;) {
        // The time left is worked out anew in each round, so a wait interrupted by a signal does
        // not extend the deadline.
        const auto left = std::chrono::duration_cast<milliseconds>(deadline - steady_clock::now());
        if (left.count() < 0) {
            return false;
        }
        pollfd ready{fd_, events, 0};
        const int result = poll(&ready, 1, static_cast<int>(left.count()));
        if (result > 0) {
            // An error or hang-up also counts as ready here; the caller's next send or recv then
            // finds out which it was.
            return true;
        }
        if (result == 0) {
            return false;
        }
        if (errno != EINTR) {
            return false;
        }
    }
}

bool client_socket::send(std::string_view bytes) {
    const steady_clock::time_point deadline = steady_clock::now() + connect_limit;
    while (!bytes.empty()) {
        // Without MSG_NOSIGNAL, writing to a connection the server has closed would raise SIGPIPE
        // and end the test program.
        const ssize_t sent = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (sent > 0) {
            bytes.remove_prefix(static_cast<std::size_t>(sent));
        } else if (errno == EAGAIN || errno == EINTR) {
            if (!wait_for(POLLOUT, deadline)) {
                return false;
            }
        } else {
            return false;
        }
    }
    return true;
}

response_read client_socket::read_response(milliseconds limit, bool head) {
    const steady_clock::time_point deadline = steady_clock::now() + limit;
    http::response_parser<http::string_body> parser;
    parser.body_limit(64 * 1024 * 1024);
    // An answer to HEAD may give a Content-Length with no body after it. Unless told to skip the
    // body, the parser would wait for it until the deadline.
    parser.skip(head);
    response_read read;
    std::string taken;  // the bytes of this response that the parser took
    for (;;) {
        if (!pending_.empty()) {
            boost::beast::error_code ec;
            const std::size_t used = parser.put(boost::asio::buffer(pending_.data(), pending_.size()), ec);
            taken.append(pending_, 0, used);
            pending_.erase(0, used);
            if (parser.is_done()) {
                read.end = ending::answered;
                read.status = static_cast<int>(parser.get().result_int());
                read.head = taken.substr(0, taken.find("\r\n\r\n") + 4);
                read.keep_alive = parser.get().keep_alive();
                read.body = std::move(parser.get().body());
                return read;
            }
            if (ec && ec != http::error::need_more) {
                read.end = ending::cut_short;
                return read;
            }
            // The parser may stop after the header and leave the body in pending_, so it is called
            // again as long as it takes something. Only when it takes nothing is more read from
            // the socket.
            if (used > 0) {
                continue;
            }
        }
        if (!wait_for(POLLIN, deadline)) {
            read.end = ending::timed_out;
            return read;
        }
        char chunk[read_size];
        const ssize_t got = recv(fd_, chunk, sizeof chunk, 0);
        if (got > 0) {
            pending_.append(chunk, static_cast<std::size_t>(got));
        } else if (got == 0 || (errno != EAGAIN && errno != EINTR)) {
            // A close counts as cut short as soon as one byte of this response has come, whether
            // the parser took it or it still waits in pending_.
            read.end = taken.empty() && pending_.empty() ? ending::closed_before_answer : ending::cut_short;
            return read;
        }
    }
}

bool client_socket::closed_by_server(milliseconds limit) {
    // Bytes left over from the last response mean that the server did send more, so the answer is
    // false without waiting.
    if (!pending_.empty() || !wait_for(POLLIN, steady_clock::now() + limit)) {
        return false;
    }
    char byte;
    const ssize_t got = recv(fd_, &byte, 1, 0);
    return got == 0 || (got < 0 && errno == ECONNRESET);
}

response_read exchange(unsigned short port, std::string_view request, milliseconds limit) {
    std::optional<client_socket> connection = client_socket::connect(port);
    if (!connection || !connection->send(request)) {
        return {};
    }
    return connection->read_response(limit, request.starts_with("HEAD "));
}

unsigned short free_port() {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // The port in the address is 0, so the system picks one, and getsockname then tells which.
    bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    close(fd);
    return ntohs(address.sin_port);
}

std::string get_request(std::string_view target) {
    return "GET " + std::string(target) + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
}

bool allow_open_files(std::size_t wanted) {
    rlimit files{};
    getrlimit(RLIMIT_NOFILE, &files);
    if (files.rlim_cur >= wanted) {
        return true;
    }
    if (files.rlim_max < wanted) {
        return false;
    }
    files.rlim_cur = wanted;
    return setrlimit(RLIMIT_NOFILE, &files) == 0;
}

double value_of(const std::string& metrics, const std::string& series) {
    std::istringstream lines(metrics);
    for (std::string line; std::getline(lines, line);) {
        if (line.starts_with(series + " ")) {
            return std::stod(line.substr(series.size() + 1));
        }
    }
    return 0;
}

}  // namespace reliability
