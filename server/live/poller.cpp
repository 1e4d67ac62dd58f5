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

// Changes kept for streams that come back: a minute's worth at the
// default period.
constexpr std::size_t history_events = 60;

// One region of the fetched page, cut as the live page cuts it: a fresh
// extraction object with the region's own inputs.
std::u16string cut(const variant& page_text, const runtime::extraction_rule& region) {
    const platform::object_ref kerbix = platform::create_object(runtime::extraction_component);
    kerbix->put("inputStr", page_text);
    region.put_inputs([&kerbix](std::string_view name, variant value) { kerbix->put(name, std::move(value)); });
    kerbix->call("manage", {});
    return kerbix->get("outPutStr").to_text();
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

poller::poller(asio::io_context& loop, std::chrono::milliseconds period, std::string run, publication publish)
    : loop_(loop),
      period_(period),
      run_(std::move(run)),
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

poller::catch_up poller::since(std::size_t edition, std::optional<std::uint64_t> last_seen) const {
    const feed& f = feeds_[edition];
    std::lock_guard lock(mutex_);
    if (!f.whole) {
        return {};  // the first reading reaches every stream when it comes
    }
    if (last_seen == f.last_number) {
        return {{}, f.last_number};
    }
    if (last_seen && *last_seen < f.last_number && !f.history.empty() && f.history.front()->number <= *last_seen + 1) {
        catch_up missed{{}, f.last_number};
        for (const shared_event& e : f.history) {
            if (e->number > *last_seen) {
                missed.events.push_back(e);
            }
        }
        return missed;
    }
    return {{f.whole}, f.last_number};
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
        std::lock_guard lock(mutex_);
        f.whole.reset();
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
    const poll_outcome outcome = reading ? compare_and_publish(edition, std::move(*reading)) : poll_outcome::unreadable;
    std::atomic<std::uint64_t>& polls = feeds_[edition].polls[static_cast<std::size_t>(outcome)];
    polls.store(polls.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
}

// The state is written on the loop alone, so it is compared here without
// the lock, which guards only what joining streams read.
poll_outcome poller::compare_and_publish(std::size_t edition, tables_state reading) {
    feed& f = feeds_[edition];
    const std::uint64_t number = f.last_number + 1;
    shared_event news;
    if (f.state) {
        const tables_change change = compare(*f.state, reading);
        if (change.empty()) {
            return poll_outcome::unchanged;
        }
        news = change_event(run_, number, change);
    }
    shared_event whole = state_event(run_, number, reading);
    if (!news) {
        news = whole;  // the first reading
    }
    {
        std::lock_guard lock(mutex_);
        f.last_number = number;
        f.whole = std::move(whole);
        if (news != f.whole) {
            f.history.push_back(news);
            if (f.history.size() > history_events) {
                f.history.pop_front();
            }
        }
    }
    f.state = std::move(reading);
    publish_(edition, news);
    return poll_outcome::changed;
}

}  // namespace server::live
