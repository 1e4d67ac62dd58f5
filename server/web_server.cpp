#include "server/web_server.hpp"

#include <algorithm>
#include <thread>
#include <vector>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/thread_pool.hpp>

#include "server/listener.hpp"
#include "server/session.hpp"
#include "server/site_context.hpp"

namespace server {

namespace asio = boost::asio;

namespace {

// Connections only wait on sockets and timers: a few threads carry them.
unsigned io_thread_count() { return std::clamp(std::thread::hardware_concurrency(), 1u, 4u); }

asio::ip::tcp::endpoint listen_endpoint(const server_settings& settings) {
    std::optional<asio::ip::tcp::endpoint> endpoint = parse_listen_address(settings.listen);
    if (!endpoint) {
        throw boost::system::system_error(asio::error::invalid_argument, "listen " + settings.listen);
    }
    return *endpoint;
}

}  // namespace

// Declared so that each part outlives what uses it: the page workers go
// first, since a page that finishes posts its answer to the I/O context;
// sessions go with the context and leave the list of open connections,
// which goes last.
struct web_server::parts {
    parts(const server_settings& given, access_log& log)
        : settings(given),
          site{settings, static_files(settings.docroot), log, page_workers, {}, false},
          work(asio::make_work_guard(io)),
          page_workers(static_cast<std::size_t>(settings.threads)),
          entry(std::make_shared<listener>(io, listen_endpoint(settings), site)) {}

    const server_settings settings;
    site_context site;
    asio::io_context io;
    asio::executor_work_guard<asio::io_context::executor_type> work;
    asio::thread_pool page_workers;
    std::shared_ptr<listener> entry;
    std::vector<std::thread> io_threads;
    bool stopped = false;
};

web_server::web_server(const server_settings& settings, access_log& log)
    : parts_(std::make_unique<parts>(settings, log)) {
    parts_->entry->start();
    for (unsigned i = 0; i < io_thread_count(); ++i) {
        parts_->io_threads.emplace_back([this] { parts_->io.run(); });
    }
}

web_server::~web_server() {
    stop(std::chrono::milliseconds(0));
    parts_->page_workers.join();
}

unsigned short web_server::port() const { return parts_->entry->port(); }

bool web_server::stop(std::chrono::milliseconds grace) {
    if (parts_->stopped) {
        return true;
    }
    parts_->stopped = true;
    parts_->site.stopping = true;
    parts_->entry->stop();
    for (const std::shared_ptr<session>& connection : parts_->site.open.open()) {
        connection->close_if_idle();
    }
    const bool all_closed = parts_->site.open.wait_until_none(grace);
    parts_->work.reset();
    parts_->io.stop();
    for (std::thread& thread : parts_->io_threads) {
        thread.join();
    }
    return all_closed;
}

}  // namespace server
