#include "platform/upstream/client.hpp"

#include <utility>

#include "platform/upstream/client_state.hpp"
#include "platform/upstream/exchange.hpp"

namespace platform {

upstream_client::upstream_client(boost::asio::io_context& io, std::size_t kept_connections)
    : state_(std::make_shared<state>(io, kept_connections)) {}

upstream_client::~upstream_client() {
    while (!state_->under_way.empty()) {
        listed_fetch& fetch = state_->under_way.front();
        fetch.unlink();
        fetch.abandon();
    }
}

void upstream_client::get(upstream_request request, completion done) {
    start_fetch(state_, std::move(request), std::move(done));
}

}  // namespace platform
