#include "server/process/running_server.hpp"

#include <pthread.h>

#include <algorithm>
#include <exception>
#include <optional>
#include <string>
#include <string_view>

#include "platform/host/page_settings.hpp"
#include "platform/telemetry/event_log.hpp"
#include "server/process/service_manager.hpp"

namespace server {

namespace {
// Requests in flight at a stop get this long to be answered.
constexpr std::chrono::milliseconds stop_grace{5000};
constexpr int taken_signals[] = {SIGINT, SIGTERM, SIGHUP, SIGUSR1};
}  // namespace

sigset_t operator_signals() {
    sigset_t signals;
    sigemptyset(&signals);
    for (int signal : taken_signals) {
        sigaddset(&signals, signal);
    }
    return signals;
}

running_server::running_server(std::function<settings()> read_settings, settings running, web_server& site,
                               access_log& requests)
    : read_settings_(std::move(read_settings)), running_(std::move(running)), site_(site), requests_(requests) {
    for (int signal : taken_signals) {
        signals_.add(signal);
    }
}

bool running_server::run() {
    wait_for_signal();
    if (const std::optional<std::chrono::milliseconds> interval = service_manager::watchdog_beat_interval()) {
        site_.start_beats(*interval);
        // Checked more often than the loops beat, so that a ping follows
        // soon after the last loop's beat.
        watch_loops(std::max(*interval / 4, std::chrono::milliseconds(1)));
    }
    // The signals that came while they were blocked are taken now.
    const sigset_t signals = operator_signals();
    pthread_sigmask(SIG_UNBLOCK, &signals, nullptr);
    io_.run();
    return all_closed_;
}

void running_server::wait_for_signal() {
    signals_.async_wait([this](boost::system::error_code ec, int signal) {
        if (ec) {
            return;
        }
        if (signal == SIGHUP) {
            reload();
        } else if (signal == SIGUSR1) {
            reopen_logs();
        } else {
            stop(signal);
            return;
        }
        wait_for_signal();
    });
}

void running_server::watch_loops(std::chrono::milliseconds interval) {
    watchdog_.expires_after(interval);
    watchdog_.async_wait([this, interval](boost::system::error_code ec) {
        if (ec) {
            return;
        }
        if (site_.every_loop_beat()) {
            service_manager::watchdog_beat();
        }
        watch_loops(interval);
    });
}

void running_server::reload() {
    service_manager::reloading();
    try {
        settings next = read_settings_();
        for (std::string_view key : keep_restart_keys(next, running_)) {
            platform::log_warning("reload: setting " + std::string(key) +
                                  " changes only at a restart; it keeps its value");
        }
        take_log_sinks(next.server);
        site_.take_limits(next.server);
        platform::publish_settings({next.site, next.fetch});
        running_ = std::move(next);
        platform::log_notice("reload: settings read again");
    } catch (const std::exception& e) {
        platform::log_warning("reload refused, the settings stay as they were: " + std::string(e.what()));
    }
    service_manager::ready();
}

// Both sinks change, or neither: an access log file that cannot be opened
// puts the event log back as it was.
void running_server::take_log_sinks(const server_settings& next) {
    const server_settings& now = running_.server;
    if (next.event_log != now.event_log) {
        try {
            platform::configure_event_log(next.event_log);
        } catch (const std::exception& e) {
            throw settings_error("setting event_log: " + std::string(e.what()));
        }
    }
    if (next.access_log != now.access_log || next.access_log_format != now.access_log_format) {
        try {
            requests_.configure(next.access_log, next.access_log_format);
        } catch (const std::exception& e) {
            platform::configure_event_log(now.event_log);
            throw settings_error("setting access_log: " + std::string(e.what()));
        }
    }
}

// The notice goes to the event log's new file, where the operator looks
// once the rotation is done.
void running_server::reopen_logs() {
    bool both = true;
    try {
        platform::reopen_event_log();
    } catch (const std::exception& e) {
        both = false;
        platform::log_warning("the event log stays in its old file: " + std::string(e.what()));
    }
    try {
        requests_.reopen();
    } catch (const std::exception& e) {
        both = false;
        platform::log_warning("the access log stays in its old file: " + std::string(e.what()));
    }
    if (both) {
        platform::log_notice("log files opened again");
    }
}

void running_server::stop(int signal) {
    platform::log_notice(std::string("stop: ") + (signal == SIGINT ? "SIGINT" : "SIGTERM") +
                         ", the requests in flight are answered first");
    service_manager::stopping();
    watchdog_.cancel();
    all_closed_ = site_.stop(stop_grace);
    io_.stop();
}

}  // namespace server
