#pragma once
// Accepts client connections and starts a session for each, each on a
// strand of its own; over the connection cap a new connection is closed at
// once.

#include <memory>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>

#include "server/site_context.hpp"

namespace server {

class listener : public std::enable_shared_from_this<listener> {
public:
    // Opens, binds and listens at once, so that a bad address fails here.
    listener(boost::asio::io_context& io, const boost::asio::ip::tcp::endpoint& endpoint, site_context& site);

    void start();
    void stop();
    unsigned short port() const { return port_; }

private:
    void accept();
    void on_accept(boost::beast::error_code ec, boost::asio::ip::tcp::socket socket);

    boost::asio::io_context& io_;
    boost::asio::ip::tcp::acceptor acceptor_;
    boost::asio::steady_timer retry_;
    site_context& site_;
    unsigned short port_;
};

}  // namespace server
