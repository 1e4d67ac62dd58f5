#pragma once
// A client connection on a plain socket: sends bytes exactly as given
// (well-formed or hostile) and reads responses under a deadline, so that a
// server that never answers fails a test instead of hanging it, and so that
// a test can tell an answer cut short from a connection closed before any
// answer began.

#include <chrono>
#include <cstddef>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

namespace reliability {

enum class ending {
    answered,              // a whole response
    closed_before_answer,  // closed or reset before the first byte of one
    cut_short,             // closed, reset or malformed inside one
    timed_out,
};

const char* name_of(ending end);
inline void PrintTo(ending end, std::ostream* os) { *os << name_of(end); }

struct response_read {
    ending end = ending::timed_out;
    int status = 0;
    std::string head;  // the status line and header lines as received
    std::string body;
    bool keep_alive = false;
};

class client_socket {
public:
    // Connects to 127.0.0.1:`port`; nothing when refused or not accepted
    // within a few seconds.
    static std::optional<client_socket> connect(unsigned short port);

    client_socket(client_socket&& other) noexcept;
    client_socket& operator=(client_socket&& other) noexcept;
    ~client_socket();

    // False when the server has closed or reset the connection.
    bool send(std::string_view bytes);
    // `head` when it answers a HEAD request.
    response_read read_response(std::chrono::milliseconds limit, bool head = false);
    // True when the server closes the connection within `limit` and sends
    // nothing more.
    bool closed_by_server(std::chrono::milliseconds limit);

private:
    explicit client_socket(int fd) : fd_(fd) {}
    // Waits for `events` until `deadline`; false when it ran out.
    bool wait_for(short events, std::chrono::steady_clock::time_point deadline) const;

    int fd_ = -1;
    std::string pending_;  // read and not yet taken by a response
};

// `request` on a new connection to 127.0.0.1:`port`, and its response
// (timed_out when the connection could not be made).
response_read exchange(unsigned short port, std::string_view request, std::chrono::milliseconds limit);

// A port of 127.0.0.1 that was free a moment ago, for a program that must
// be told its port.
unsigned short free_port();

// "GET target HTTP/1.1" with a Host header and nothing else.
std::string get_request(std::string_view target);

// Raises this process's soft limit of open files to `wanted`, for a test
// that holds one end of many connections; false when the hard limit is
// lower.
bool allow_open_files(std::size_t wanted);

// The value of one series of a metrics text (name and labels as written),
// 0 when absent.
double value_of(const std::string& metrics, const std::string& series);

}  // namespace reliability
