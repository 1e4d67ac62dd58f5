#include "server/live/poller.hpp"

#include <boost/asio/post.hpp>

#include "pages/live/live_regions.hpp"
#include "platform/host/page_settings.hpp"
#include "platform/object/failure.hpp"
#include "platform/object/registry.hpp"
#include "server/pages/fibers.hpp"

namespace server::live {

namespace asio = boost::asio;
using platform::variant;

namespace {

// One region of the fetched page, cut as the live page cuts it: a fresh
// extraction object with the region's own inputs.
std::u16string cut(const variant& page_text, const runtime::extraction_rule& region) {
    const platform::object_ref kerbix = platform::create_object(runtime::extraction_component);
    return region.cut(*kerbix, page_text, [] {}).to_text();
}

// Runs in a page fiber: the fetch gives the thread to others while it waits.
std::optional<tables_state> read_edition(const edition& e) {
    try {
        const variant address(platform::site().score_site_base + std::u16string(e.live_page));
        const platform::object_ref kerbix = platform::create_object(runtime::extraction_component);
        const variant page_text = kerbix->call("getUrl", {&address, 1});
        return read_tables(cut(page_text, golvia::live::first_table), cut(page_text, golvia::live::second_table));
    } catch (const platform::failure&) {
        return std::nullopt;  // as a failed fetch: nothing changes
    }
}

}  // namespace

poller::poller(asio::io_context& loop, std::chrono::milliseconds period, std::int64_t stale_polls,
               publication publish)
    : loop_(loop),
      period_(period),
      stale_polls_(stale_polls),
      publish_(std::move(publish)),
      feeds_{{feed(loop), feed(loop), feed(loop)}} {}

void poller::join(std::size_t edition) {
    if (feeds_[edition].listeners.fetch_add(1) == 0) {
        asio::post(loop_, [this, edition] { start(edition); });
    }
}

void poller::leave(std::size_t edition) { feeds_[edition].listeners.fetch_sub(1); }

void poller::stop() {
    asio::post(loop_, [this] {
        stopped_ = true;
        for (feed& f : feeds_) {
            f.timer.cancel();
        }
    });
}

state_history::catch_up poller::since(std::size_t edition, std::string_view last_event_id) const {
    std::lock_guard lock(mutex_);
    return feeds_[edition].history.since(last_event_id);
}

// On the loop. A poll already under way, or a schedule already running,
// takes the new listener in.
void poller::start(std::size_t edition) {
    feed& f = feeds_[edition];
    if (stopped_ || f.polling) {
        return;
    }
    f.polling = true;
    poll(edition);
}

void poller::poll(std::size_t edition) {
    feed& f = feeds_[edition];
    if (stopped_ || f.listeners.load() == 0) {
        f.polling = false;
        f.state.reset();
        f.unreadable_in_a_row = 0;
        std::lock_guard lock(mutex_);
        f.history.clear();
        return;
    }
    f.started = std::chrono::steady_clock::now();
    page_fibers::of_this_thread().start([this, edition] {
        take(edition, read_edition(editions[edition]));
        feed& polled = feeds_[edition];
        polled.timer.expires_at(polled.started + period_);
        polled.timer.async_wait([this, edition](boost::system::error_code ec) {
            if (!ec) {
                poll(edition);
            }
        });
    });
}

void poller::take(std::size_t edition, std::optional<tables_state> reading) {
    if (stopped_) {
        return;
    }
    // A failed or garbled fetch changes nothing; the scrape tells of it.
    poll_outcome outcome = poll_outcome::unreadable;
    if (reading) {
        feeds_[edition].unreadable_in_a_row = 0;
        outcome = compare_and_publish(edition, std::move(*reading));
    } else {
        count_unreadable(edition);
    }
    std::atomic<std::uint64_t>& polls = feeds_[edition].polls[static_cast<std::size_t>(outcome)];
    polls.store(polls.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
}

// Open pages stop their periodic update while they take events: an
// upstream page that stays unreadable must not leave them on the last
// state. The stale event tells them to update by themselves, and stands for
// the state until a reading comes, which goes out whole.
void poller::count_unreadable(std::size_t edition) {
    feed& f = feeds_[edition];
    if (++f.unreadable_in_a_row != stale_polls_) {
        return;
    }
    f.state.reset();
    shared_event stale = stale_event(edition, f.last_number + 1);
    f.last_number = stale->number;
    {
        std::lock_guard lock(mutex_);
        f.history.take(stale, nullptr);
    }
    publish_(edition, stale);
}

// The state is written on the loop alone, so it is compared here without
// the lock, which guards only what joining streams read.
poll_outcome poller::compare_and_publish(std::size_t edition, tables_state reading) {
    feed& f = feeds_[edition];
    const std::uint64_t number = f.last_number + 1;
    std::optional<tables_change> change;
    if (f.state) {
        change = compare(*f.state, reading);
        if (change->empty()) {
            return poll_outcome::unchanged;
        }
    }
    const std::string data = state_data(reading);
    std::string id = state_id(edition, data);
    // No change for the first reading, or the first since the stale event:
    // the state goes out whole.
    shared_event news = change ? change_event(id, number, *change) : nullptr;
    shared_event whole = state_event(std::move(id), number, data);
    f.last_number = number;
    {
        std::lock_guard lock(mutex_);
        f.history.take(whole, news);
    }
    f.state = std::move(reading);
    publish_(edition, news ? news : whole);
    return poll_outcome::changed;
}

}  // namespace server::live
