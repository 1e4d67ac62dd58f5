#include "tests/support/http_exchange.hpp"

#include <chrono>

#include <boost/asio/connect.hpp>
#include <boost/asio/write.hpp>

namespace server_tests {

namespace {
constexpr std::chrono::seconds step_deadline{10};
}  // namespace

client_connection::client_connection(unsigned short port) : stream_(io_) {
    const boost::asio::ip::tcp::endpoint server(boost::asio::ip::make_address("127.0.0.1"), port);
    const boost::beast::error_code ec = run([&](auto done) { stream_.async_connect(server, done); });
    if (ec) {
        throw boost::system::system_error(ec, "connect");
    }
}

template <class Operation>
boost::beast::error_code client_connection::run(Operation&& operation) {
    boost::beast::error_code result;
    stream_.expires_after(step_deadline);
    operation([&](boost::beast::error_code ec, auto&&...) { result = ec; });
    io_.restart();
    io_.run();
    return result;
}

void client_connection::send(std::string_view bytes) {
    const boost::beast::error_code ec = run([&](auto done) {
        boost::asio::async_write(stream_, boost::asio::buffer(bytes.data(), bytes.size()), done);
    });
    if (ec) {
        throw boost::system::system_error(ec, "send");
    }
}

response client_connection::read_response(bool head) {
    http::response_parser<http::string_body> parser;
    parser.body_limit(64 * 1024 * 1024);
    parser.skip(head);
    const boost::beast::error_code ec = run([&](auto done) { http::async_read(stream_, buffer_, parser, done); });
    if (ec) {
        throw boost::system::system_error(ec, "read response");
    }
    return parser.release();
}

bool client_connection::closed_by_server() {
    char byte;
    const boost::beast::error_code ec =
        run([&](auto done) { stream_.async_read_some(boost::asio::buffer(&byte, 1), done); });
    return ec == boost::asio::error::eof || ec == boost::asio::error::connection_reset;
}

response exchange(unsigned short port, std::string_view request, bool head) {
    client_connection connection(port);
    connection.send(request);
    return connection.read_response(head);
}

std::string get_request(std::string_view path, std::string_view method) {
    return std::string(method) + " " + std::string(path) + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
}

}  // namespace server_tests
