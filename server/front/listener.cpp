#include "server/front/listener.hpp"

#include <future>

#include <boost/asio/post.hpp>

namespace server {

namespace asio = boost::asio;
using asio::ip::tcp;

namespace {
// Out of descriptors, accepting again at once would only spin.
constexpr std::chrono::milliseconds accept_retry{100};
}  // namespace

listener::listener(std::vector<asio::io_context*> contexts, const tcp::endpoint& endpoint, site_context& site)
    : contexts_(std::move(contexts)), acceptor_(*contexts_.front()), retry_(acceptor_.get_executor()), site_(site) {
    acceptor_.open(endpoint.protocol());
    acceptor_.set_option(asio::socket_base::reuse_address(true));
    acceptor_.bind(endpoint);
    acceptor_.listen(asio::socket_base::max_listen_connections);
    port_ = acceptor_.local_endpoint().port();
}

void listener::start() {
    asio::post(acceptor_.get_executor(), [self = shared_from_this()] { self->accept(); });
}

void listener::stop() {
    std::promise<void> closed;
    asio::post(acceptor_.get_executor(), [this, &closed] {
        boost::beast::error_code ec;
        acceptor_.close(ec);
        retry_.cancel();
        closed.set_value();
    });
    closed.get_future().wait();
}

void listener::accept() {
    asio::io_context& connection_context = *contexts_[next_context_];
    next_context_ = (next_context_ + 1) % contexts_.size();
    accepted_.emplace(connection_context.get_executor());
    acceptor_.async_accept(*accepted_, boost::beast::bind_front_handler(&listener::on_accept, shared_from_this()));
}

void listener::on_accept(boost::beast::error_code ec) {
    if (ec == asio::error::operation_aborted || !acceptor_.is_open()) {
        return;
    }
    if (ec) {
        retry_.expires_after(accept_retry);
        retry_.async_wait([self = shared_from_this()](boost::beast::error_code waited) {
            if (!waited) {
                self->accept();
            }
        });
        return;
    }
    if (site_.open.count() < static_cast<std::size_t>(site_.settings.max_connections)) {
        std::make_shared<session>(std::move(*accepted_), site_)->start();
    }
    accept();
}

}  // namespace server
