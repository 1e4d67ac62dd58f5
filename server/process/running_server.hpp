#pragma once
// The main thread while the server runs: it takes the operator's signals
// and beats the service manager's watchdog. SIGHUP reads the settings
// again: page views that start afterwards use them, views in flight end
// with the ones they started with, and settings that cannot be taken change
// nothing and are named in the event log. Keys that need a restart keep
// their values, with a warning each. SIGUSR1 opens the log files again
// after a rotation. SIGINT and SIGTERM stop the server.

#include <signal.h>

#include <functional>

#include <boost/asio/io_context.hpp>
#include <boost/asio/signal_set.hpp>
#include <boost/asio/steady_timer.hpp>

#include "server/front/access_log.hpp"
#include "server/front/web_server.hpp"
#include "server/settings/settings_file.hpp"

namespace server {

// SIGINT, SIGTERM, SIGHUP and SIGUSR1. Blocked before the first thread
// starts, so that every thread inherits the mask and none is ended by one;
// the main thread's loop takes them.
sigset_t operator_signals();

class running_server {
public:
    // `read_settings` reads the settings as at the start, again.
    running_server(std::function<settings()> read_settings, settings running, web_server& site,
                   access_log& requests);

    // Until SIGINT or SIGTERM; true when every connection closed in time.
    bool run();

private:
    void wait_for_signal();
    void watch_loops(std::chrono::milliseconds interval);
    void reload();
    void take_log_sinks(const server_settings& next);
    void reopen_logs();
    void stop(int signal);

    std::function<settings()> read_settings_;
    settings running_;
    web_server& site_;
    access_log& requests_;
    boost::asio::io_context io_{1};
    boost::asio::signal_set signals_{io_};
    boost::asio::steady_timer watchdog_{io_};
    bool all_closed_ = true;
};

}  // namespace server
