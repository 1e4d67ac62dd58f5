#pragma once
// A client connection for the server's tests: sends bytes exactly as given
// (well-formed or not) and reads whole responses, every step under a
// deadline so that a server that does not answer fails the test instead of
// hanging it.

#include <string>
#include <string_view>

#include <boost/asio/io_context.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

namespace server_tests {

namespace http = boost::beast::http;
using response = http::response<http::string_body>;

class client_connection {
public:
    explicit client_connection(unsigned short port);

    void send(std::string_view bytes);
    // One response; `head` when it answers a HEAD request.
    response read_response(bool head = false);
    // True when the server closes the connection with no further response.
    bool closed_by_server();

private:
    template <class Operation>
    boost::beast::error_code run(Operation&& operation);

    boost::asio::io_context io_;
    boost::beast::tcp_stream stream_;
    boost::beast::flat_buffer buffer_;
};

// One request on a new connection, and its response.
response exchange(unsigned short port, std::string_view request, bool head = false);

// "GET PATH HTTP/1.1" with a Host header and nothing else.
std::string get_request(std::string_view path, std::string_view method = "GET");

inline std::string as_string(boost::beast::string_view text) { return std::string(text.data(), text.size()); }

}  // namespace server_tests
