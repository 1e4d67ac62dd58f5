#include "server/front/web_server.hpp"

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>

#include "server/front/listener.hpp"
#include "server/front/session.hpp"
#include "server/front/site_context.hpp"
#include "server/live/live_updates.hpp"
#include "server/pages/fibers.hpp"

namespace server {

namespace asio = boost::asio;

namespace {

// The I/O threads carry the pages too, so there is one per processor the
// server may run on.
unsigned io_thread_count() {
    cpu_set_t allowed;
    if (sched_getaffinity(0, sizeof allowed, &allowed) != 0) {
        return std::max(std::thread::hardware_concurrency(), 1u);
    }
    return static_cast<unsigned>(std::max(CPU_COUNT(&allowed), 1));
}

asio::ip::tcp::endpoint listen_endpoint(const server_settings& settings) {
    const std::optional<listen_address> address = parse_listen_address(settings.listen);
    if (!address) {
        throw boost::system::system_error(asio::error::invalid_argument, "listen " + settings.listen);
    }
    return resolve_listen_address(*address);
}

}  // namespace

// One I/O thread with a context of its own, and the page fibers of the
// thread's connections. A connection and its pages stay on the thread that
// it was given, so that their steps never wait for a hand-over between
// threads (on these machines a hand-over costs as much as the rest of a
// static file's answer).
struct web_server::io_loop {
    asio::io_context io{1};
    asio::executor_work_guard<asio::io_context::executor_type> work = asio::make_work_guard(io);
    asio::steady_timer beat_timer{io};
    std::atomic<bool> beaten = false;
    std::thread thread;

    void beat_every(std::chrono::milliseconds interval) {
        beaten.store(true, std::memory_order_relaxed);
        beat_timer.expires_after(interval);
        beat_timer.async_wait([this, interval](boost::system::error_code ec) {
            if (!ec) {
                beat_every(interval);
            }
        });
    }

    // The page fibers live on the thread and end with it, after the loop
    // has stopped and before its context goes.
    void run(std::size_t most_pages) {
        page_fibers pages(io, most_pages);
        io.run();
    }
};

// Declared so that each part outlives what uses it: sessions go with their
// context and leave the list of open connections, which goes last.
struct web_server::parts {
    parts(const server_settings& given, access_log& log)
        : settings(given),
          site{settings,
               client_limits(settings),
               trusted_proxy_list(settings.trusted_proxies),
               static_files(settings.docroot),
               log,
               {},
               false},
          loops(make_loops()),
          entry(std::make_shared<listener>(contexts(), listen_endpoint(settings), site)) {
        if (settings.live_updates) {
            live = std::make_unique<live::live_updates>(settings, contexts());
            site.live = live.get();
        }
    }

    static std::vector<std::unique_ptr<io_loop>> make_loops() {
        std::vector<std::unique_ptr<io_loop>> made;
        for (unsigned i = 0; i < io_thread_count(); ++i) {
            made.push_back(std::make_unique<io_loop>());
        }
        return made;
    }

    std::vector<asio::io_context*> contexts() {
        std::vector<asio::io_context*> list;
        for (const std::unique_ptr<io_loop>& loop : loops) {
            list.push_back(&loop->io);
        }
        return list;
    }

    const server_settings settings;
    site_context site;
    std::vector<std::unique_ptr<io_loop>> loops;
    std::shared_ptr<listener> entry;
    // Its timers and streams are on the loops' contexts: it goes before them.
    std::unique_ptr<live::live_updates> live;
    bool stopped = false;
};

web_server::web_server(const server_settings& settings, access_log& log)
    : parts_(std::make_unique<parts>(settings, log)) {
    parts_->entry->start();
    // The cap on pages under way at once is shared out among the threads.
    const std::size_t loops = parts_->loops.size();
    const std::size_t most_a_loop = (static_cast<std::size_t>(settings.most_pages) + loops - 1) / loops;
    for (const std::unique_ptr<io_loop>& loop : parts_->loops) {
        loop->thread = std::thread([loop = loop.get(), most_a_loop] { loop->run(most_a_loop); });
    }
}

web_server::~web_server() { stop(std::chrono::milliseconds(0)); }

unsigned short web_server::port() const { return parts_->entry->port(); }

bool web_server::accepting() const { return !parts_->site.stopping; }

std::size_t web_server::open_connections() const { return parts_->site.open.count(); }

const live::live_updates* web_server::live_updates() const { return parts_->live.get(); }

void web_server::take_limits(const server_settings& settings) {
    parts_->site.limits.take(settings);
    parts_->site.proxies.take(settings.trusted_proxies);
}

void web_server::start_beats(std::chrono::milliseconds interval) {
    for (const std::unique_ptr<io_loop>& loop : parts_->loops) {
        asio::post(loop->io, [loop = loop.get(), interval] { loop->beat_every(interval); });
    }
}

bool web_server::every_loop_beat() {
    for (const std::unique_ptr<io_loop>& loop : parts_->loops) {
        if (!loop->beaten.load(std::memory_order_relaxed)) {
            return false;
        }
    }
    for (const std::unique_ptr<io_loop>& loop : parts_->loops) {
        loop->beaten.store(false, std::memory_order_relaxed);
    }
    return true;
}

bool web_server::stop(std::chrono::milliseconds grace) {
    if (parts_->stopped) {
        return true;
    }
    parts_->stopped = true;
    parts_->site.stopping = true;
    parts_->entry->stop();
    if (parts_->live) {
        parts_->live->stop();  // streams never end by themselves
    }
    for (const std::shared_ptr<session>& connection : parts_->site.open.open()) {
        connection->close_if_idle();
    }
    const bool all_closed = parts_->site.open.wait_until_none(grace);
    for (const std::unique_ptr<io_loop>& loop : parts_->loops) {
        loop->work.reset();
        loop->io.stop();
    }
    for (const std::unique_ptr<io_loop>& loop : parts_->loops) {
        loop->thread.join();
    }
    return all_closed;
}

}  // namespace server
