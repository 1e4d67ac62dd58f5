#pragma once
// The one poller of the process. While an edition has listeners it fetches
// the edition's upstream live page once a period on one I/O thread's loop
// (as a page fiber of that thread, through the thread's upstream client),
// cuts the match tables with the live page's own region rows, compares
// them with the last reading and hands each change to `publish` as one
// event. Nobody listening, it fetches nothing and forgets the edition's
// state. The state and a short history of changes are kept, for streams
// that join or come back, on this instance or from another.

#include <array>
#include <atomic>
#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "server/live/cells.hpp"
#include "server/live/editions.hpp"
#include "server/live/event_text.hpp"
#include "server/live/state_history.hpp"

namespace server::live {

// What one poll of an edition came to.
enum class poll_outcome { changed, unchanged, unreadable };
inline constexpr std::array<std::string_view, 3> poll_outcome_names = {"changed", "unchanged", "unreadable"};

class poller {
public:
    using publication = std::function<void(std::size_t edition, const shared_event&)>;
    poller(boost::asio::io_context& loop, std::chrono::milliseconds period, publication publish);
    poller(const poller&) = delete;
    poller& operator=(const poller&) = delete;

    // From any thread. The first listener of an edition starts its polls.
    void join(std::size_t edition);
    void leave(std::size_t edition);

    // What a stream that joins needs to be up to date, given the id of the
    // last event it saw (on any instance): see state_history.
    state_history::catch_up since(std::size_t edition, std::string_view last_event_id) const;

    // From any thread; returns at once. No poll starts afterwards.
    void stop();

    // Polls of `edition` so far that came to `outcome`. From any thread.
    std::uint64_t polls(std::size_t edition, poll_outcome outcome) const {
        return feeds_[edition].polls[static_cast<std::size_t>(outcome)].load(std::memory_order_relaxed);
    }

private:
    struct feed {
        explicit feed(boost::asio::io_context& loop) : timer(loop) {}
        boost::asio::steady_timer timer;  // the next poll
        bool polling = false;
        std::chrono::steady_clock::time_point started;  // of the last poll
        std::atomic<int> listeners = 0;
        std::optional<tables_state> state;  // the last reading
        // Written on the loop under the poller's mutex: read by joining
        // streams on every thread.
        state_history history;
        std::uint64_t last_number = 0;  // on the loop
        // By poll_outcome; written on the loop, read by a scrape.
        std::array<std::atomic<std::uint64_t>, poll_outcome_names.size()> polls{};
    };

    void start(std::size_t edition);
    void poll(std::size_t edition);
    void take(std::size_t edition, std::optional<tables_state> reading);
    poll_outcome compare_and_publish(std::size_t edition, tables_state reading);

    boost::asio::io_context& loop_;
    const std::chrono::milliseconds period_;
    const publication publish_;
    mutable std::mutex mutex_;
    std::array<feed, editions.size()> feeds_;
    bool stopped_ = false;  // on the loop's thread
};

}  // namespace server::live
