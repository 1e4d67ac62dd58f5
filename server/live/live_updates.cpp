#include "server/live/live_updates.hpp"

#include <algorithm>

#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>

#include "server/live/event_stream.hpp"

namespace server::live {

namespace asio = boost::asio;
namespace http = boost::beast::http;
using std::chrono::milliseconds;

namespace {

// A comment this often keeps proxies and browsers from taking a quiet
// stream for a dead one.
constexpr std::chrono::seconds keep_alive_period{15};

}  // namespace

// The streams of one I/O thread, touched on that thread only.
struct live_updates::relay {
    explicit relay(asio::io_context& context) : io(context), keep_alive_timer(context) {}

    void add(std::shared_ptr<event_stream> stream) { streams[stream->edition()].push_back(std::move(stream)); }

    void remove(event_stream& stream) {
        std::vector<std::shared_ptr<event_stream>>& list = streams[stream.edition()];
        const auto at = std::find_if(list.begin(), list.end(), [&](const auto& s) { return s.get() == &stream; });
        // The last stream fills the gap, so removal does not keep the list's order. A stream that
        // is not listed is passed over.
        if (at != list.end()) {
            *at = std::move(list.back());
            list.pop_back();
        }
    }

    // Backwards: a stream that ends on the way gives its place to the last
    // one, which has had its turn.
    template <class Each>
    static void for_each(std::vector<std::shared_ptr<event_stream>>& list, Each&& each) {
        for (std::size_t i = list.size(); i-- > 0;) {
            if (i < list.size()) {
                // A copy, not a reference: the call may end the stream and take it out of the list
                // while it is still running.
                const std::shared_ptr<event_stream> stream = list[i];
                each(*stream);
            }
        }
    }

    void keep_alive(milliseconds send_limit) {
        // Stalled writes are noticed only on these ticks. With a 20 second limit, a write begun
        // just after one tick passes the next at 15 seconds and is ended at 30.
        keep_alive_timer.expires_after(keep_alive_period);
        keep_alive_timer.async_wait([this, send_limit](boost::system::error_code ec) {
            // A cancelled wait arrives with an error, and the timer is not armed again.
            if (ec) {
                return;
            }
            for (auto& list : streams) {
                for_each(list, [&](event_stream& s) { s.keep_alive(send_limit); });
            }
            keep_alive(send_limit);
        });
    }

    void stop() {
        keep_alive_timer.cancel();
        for (auto& list : streams) {
            for_each(list, [](event_stream& s) { s.close(); });
        }
    }

    asio::io_context& io;
    asio::steady_timer keep_alive_timer;
    std::array<std::vector<std::shared_ptr<event_stream>>, editions.size()> streams;
};

live_updates::live_updates(const server_settings& settings, const std::vector<asio::io_context*>& loops)
    : settings_(settings),
      poller_(*loops.front(), milliseconds(settings.live_poll_ms), settings.live_stale_polls,
              [this](std::size_t edition, const shared_event& news) {
                  for (const std::unique_ptr<relay>& r : relays_) {
                      asio::post(r->io, [r = r.get(), edition, news] {
                          relay::for_each(r->streams[edition], [&](event_stream& s) { s.send(news); });
                      });
                  }
              }) {
    for (asio::io_context* io : loops) {
        relays_.push_back(std::make_unique<relay>(*io));
        asio::post(
            *io, [r = relays_.back().get(), limit = milliseconds(settings.send_timeout_ms)] { r->keep_alive(limit); });
    }
}

// Defined here because destroying the relays needs their complete type, which the header only
// declares.
live_updates::~live_updates() = default;

live_updates::relay& live_updates::relay_of(asio::io_context& io) {
    // `io` must be one of the constructor's loops, as the search result is dereferenced unchecked.
    return **std::find_if(relays_.begin(), relays_.end(), [&](const auto& r) { return &r->io == &io; });
}

http::status live_updates::open_stream(platform::loop_socket& socket, std::shared_ptr<void> owner, std::string_view query,
                                       std::string_view last_event_id) {
    const std::optional<std::size_t> edition = edition_of_query(query);
    if (!edition) {
        return http::status::bad_request;
    }
    if (stopping_) {
        return http::status::service_unavailable;
    }
    if (streams_.fetch_add(1) >= settings_.live_max_subscribers) {
        streams_.fetch_sub(1);
        return http::status::service_unavailable;
    }
    const auto stream = std::make_shared<event_stream>(socket, std::move(owner), *this, *edition);
    // In the relay before catching up: an event published meanwhile comes
    // twice at most, and the stream passes over the second.
    relay_of(stream->context()).add(stream);
    poller_.join(*edition);
    state_history::catch_up first = poller_.since(*edition, last_event_id);
    stream->start(std::move(first.events), first.up_to);
    return http::status::ok;
}

void live_updates::stream_ended(event_stream& stream) {
    relay_of(stream.context()).remove(stream);
    poller_.leave(stream.edition());
    streams_.fetch_sub(1);
}

void live_updates::stop() {
    // Set first, so that new requests are refused while the relays close their streams.
    stopping_ = true;
    poller_.stop();
    for (const std::unique_ptr<relay>& r : relays_) {
        asio::post(r->io, [r = r.get()] { r->stop(); });
    }
}

}  // namespace server::live
