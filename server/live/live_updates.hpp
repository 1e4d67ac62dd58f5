#pragma once
// Live updates of the live page: the poller on the first I/O thread, and on
// every I/O thread a relay that writes each event to that thread's
// streams. An event is built once and handed to each relay as one shared
// text. Streams are client connections, counted against max_connections
// as any other, and against live_max_subscribers among themselves.

#include <atomic>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <boost/asio/io_context.hpp>
#include <boost/beast/http/status.hpp>

#include "platform/io/loop_types.hpp"
#include "server/live/poller.hpp"
#include "server/settings/settings_file.hpp"

namespace server::live {

class event_stream;

class live_updates {
public:
    // Polls on the first of `loops`.
    live_updates(const server_settings& settings, const std::vector<boost::asio::io_context*>& loops);
    ~live_updates();
    live_updates(const live_updates&) = delete;
    live_updates& operator=(const live_updates&) = delete;

    // Opens a stream on the connection of `socket` (kept by `owner`) for
    // the edition that `query` names, from the event after `last_event_id`.
    // Anything but 200 is the answer to give instead: 400 for another
    // query, 503 past live_max_subscribers or while the server stops.
    boost::beast::http::status open_stream(platform::loop_socket& socket, std::shared_ptr<void> owner,
                                           std::string_view query, std::string_view last_event_id);
    // Called by a stream as it ends.
    void stream_ended(event_stream& stream);

    // Polls no more and ends every stream. Returns at once.
    void stop();

    // For a scrape, from any thread.
    std::int64_t open_streams() const { return streams_.load(std::memory_order_relaxed); }
    std::int64_t max_streams() const { return settings_.live_max_subscribers; }
    const poller& polls() const { return poller_; }

private:
    struct relay;
    relay& relay_of(boost::asio::io_context& io);

    const server_settings& settings_;
    std::vector<std::unique_ptr<relay>> relays_;
    poller poller_;
    std::atomic<std::int64_t> streams_ = 0;
    std::atomic<bool> stopping_ = false;
};

}  // namespace server::live
