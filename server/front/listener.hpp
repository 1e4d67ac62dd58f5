#pragma once
// Accepts client connections and starts a session for each, handing them
// to the I/O contexts in turn; over the connection cap a new connection is
// closed at once.

#include <memory>
#include <optional>
#include <vector>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core/error.hpp>

#include "server/front/session.hpp"
#include "server/front/site_context.hpp"

namespace server {

class listener : public std::enable_shared_from_this<listener> {
public:
    // Opens, binds and listens at once, so that a bad address fails here.
    // The listener itself runs on the first context.
    listener(std::vector<boost::asio::io_context*> contexts, const boost::asio::ip::tcp::endpoint& endpoint,
             site_context& site);

    void start();
    // Returns once no connection is accepted any more. Not from the
    // listener's own thread.
    void stop();
    unsigned short port() const { return port_; }

private:
    void accept();
    void on_accept(boost::beast::error_code ec);

    std::vector<boost::asio::io_context*> contexts_;
    std::size_t next_context_ = 0;
    boost::asio::ip::tcp::acceptor acceptor_;
    boost::asio::steady_timer retry_;
    std::optional<platform::loop_socket> accepted_;  // made on the context of the connection it is for
    site_context& site_;
    unsigned short port_;
};

}  // namespace server
