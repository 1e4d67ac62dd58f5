#include "platform/upstream/pool.hpp"

#include <algorithm>
#include <utility>

#include <boost/asio/buffer.hpp>

namespace platform {

using error_code = boost::system::error_code;

// A kept connection is taken only while nothing waits on it: bytes that
// came since its watch last ran, or its close, make it go.
std::unique_ptr<upstream_connection> connection_pool::take(const upstream_url& url, bool verify,
                                                           clock::time_point now) {
    for (origin& host : origins_) {
        if (!host.is(url, verify)) {
            continue;
        }
        while (!host.idle.empty()) {
            std::unique_ptr<upstream_connection> taken = std::move(host.idle.back());
            host.idle.pop_back();
            --idle_count_;
            error_code ignored;
            taken->socket.cancel(ignored);
            if (now - taken->idle_since < idle_lifetime && taken->nothing_received()) {
                return taken;
            }
        }
        return nullptr;
    }
    return nullptr;
}

void connection_pool::keep(const upstream_url& url, bool verify, std::unique_ptr<upstream_connection> kept,
                           clock::time_point now) {
    if (most_ == 0) {
        return;
    }
    if (idle_count_ >= most_) {
        drop_oldest();
    }
    auto host = std::find_if(origins_.begin(), origins_.end(), [&](const origin& o) { return o.is(url, verify); });
    if (host == origins_.end()) {
        origins_.push_back({url.tls(), verify, std::string(url.host()), std::string(url.port()), {}});
        host = origins_.end() - 1;
    }
    kept->idle_since = now;
    watch(*kept);
    host->idle.push_back(std::move(kept));
    ++idle_count_;
}

// An idle connection that becomes readable is closed at once: whatever
// came (bytes or the upstream's close) answers no request of ours. The
// watch is a peeking read, so that what it finds stays for the peek when
// the connection is taken. It is the check that nothing came after the
// response, too: the reactor tries it at once (one recv) unless the
// response's last read already found the socket drained, and either way
// queues it without a change to the socket's registration, which a plain
// wait for readability would cost. A watch cancelled as the connection is
// taken, or ended by its close, finds nothing to do; its memory is the
// loop's own, as the connection may be destroyed when it ends.
void connection_pool::watch(upstream_connection& watched) {
    watched.socket.async_receive(boost::asio::buffer(&watched.peeked, 1), loop_socket::message_peek,
                                 [owner = weak_from_this(), watched = &watched](error_code ec, std::size_t) {
                                     if (ec == boost::asio::error::operation_aborted) {
                                         return;
                                     }
                                     if (std::shared_ptr<connection_pool> pool = owner.lock()) {
                                         pool->drop(watched);
                                     }
                                 });
}

// A connection taken while its watch's end was on the way is no longer
// here, and stays with the fetch that took it (which looked at it again);
// at worst a new connection made at the same address goes, and the next
// fetch connects again.
void connection_pool::drop(const upstream_connection* dropped) {
    for (origin& host : origins_) {
        auto found = std::find_if(host.idle.begin(), host.idle.end(),
                                  [&](const std::unique_ptr<upstream_connection>& kept) { return kept.get() == dropped; });
        if (found != host.idle.end()) {
            host.idle.erase(found);
            --idle_count_;
            std::erase_if(origins_, [](const origin& o) { return o.idle.empty(); });
            return;
        }
    }
}

// A full pool makes room for the newest connection: the one idle longest
// goes, and with it the hosts that no longer have any, so that neither a
// host the pages stopped asking for nor the list of hosts holds on.
void connection_pool::drop_oldest() {
    auto oldest = origins_.end();
    for (auto host = origins_.begin(); host != origins_.end(); ++host) {
        if (!host->idle.empty() &&
            (oldest == origins_.end() || host->idle.front()->idle_since < oldest->idle.front()->idle_since)) {
            oldest = host;
        }
    }
    if (oldest != origins_.end()) {
        oldest->idle.erase(oldest->idle.begin());
        --idle_count_;
    }
    std::erase_if(origins_, [](const origin& host) { return host.idle.empty(); });
}

}  // namespace platform
