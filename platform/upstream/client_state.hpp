#pragma once
// What an I/O thread's upstream client and its fetches under way share:
// the loop, the pool of idle connections, the name cache, TLS, and the
// list of fetches under way. Shared, so that a fetch that outlives the
// client (its loop stopped with it in flight) still finds it; the list
// lets a client that is destroyed drop those still in flight.

#include <cstddef>
#include <memory>

#include <boost/asio/io_context.hpp>
#include <boost/intrusive/list.hpp>

#include "platform/upstream/client.hpp"
#include "platform/upstream/name_cache.hpp"
#include "platform/upstream/pool.hpp"
#include "platform/upstream/tls.hpp"

namespace platform {

// A fetch under way as its client knows it: listed, without an allocation.
class listed_fetch
    : public boost::intrusive::list_base_hook<boost::intrusive::link_mode<boost::intrusive::auto_unlink>> {
public:
    // The client is destroyed: the completion is never called.
    virtual void abandon() = 0;

protected:
    ~listed_fetch() = default;
};

using fetch_list = boost::intrusive::list<listed_fetch, boost::intrusive::constant_time_size<false>>;

struct upstream_client::state {
    state(boost::asio::io_context& io, std::size_t kept) : io(io), pool(std::make_shared<connection_pool>(kept)) {}

    boost::asio::io_context& io;
    std::shared_ptr<connection_pool> pool;
    name_cache names;
    upstream_tls tls;
    fetch_list under_way;
};

}  // namespace platform
