#include "server/process/program.hpp"

#include <malloc.h>
#include <pthread.h>
#include <signal.h>
#include <sys/resource.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "kerbix/register.hpp"
#include "pages/common/page.hpp"
#include "platform/codec/codec.hpp"
#include "platform/components/registration.hpp"
#include "platform/fetch/sites.hpp"
#include "platform/object/registry.hpp"
#include "platform/telemetry/event_log.hpp"
#include "platform/telemetry/per_thread_counters.hpp"
#include "server/admin/listener.hpp"
#include "server/demo/demo_upstream.hpp"
#include "server/front/access_log.hpp"
#include "server/front/web_server.hpp"
#include "server/pages/paths.hpp"
#include "server/process/command_line.hpp"
#include "server/process/manual_page.hpp"
#include "server/process/running_server.hpp"
#include "server/process/service_manager.hpp"
#include "server/settings/settings_file.hpp"

namespace server {

namespace {

constexpr std::string_view version_text = "golvia-server 1.0";

constexpr int exit_stopped = 0;
constexpr int exit_cannot_start = 1;
constexpr int exit_bad_settings = 2;

// Pages allocate and free texts of an upstream page's size on many threads
// at a high rate. By default glibc maps such blocks afresh and hands the
// top of each thread's heap back to the kernel at a free, so every page
// view faulted its memory in again (a quarter of a relay's CPU time).
void keep_page_sized_memory() {
    mallopt(M_MMAP_THRESHOLD, 4 * 1024 * 1024);
    mallopt(M_TRIM_THRESHOLD, 16 * 1024 * 1024);
}

// Every connection and every upstream fetch holds a descriptor. A service
// starts with a soft limit of 1024 open files, no more than the default
// connection cap: without more, connections near the cap would leave pages
// unable to fetch and new clients unable to connect. The soft limit may be
// raised up to the hard limit without privileges.
void allow_open_files_up_to_the_hard_limit() {
    rlimit files{};
    if (getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
        files.rlim_cur = files.rlim_max;
        setrlimit(RLIMIT_NOFILE, &files);
    }
}

// The address a listener serves at; with port 0 in the settings, the port
// that was picked.
std::string served_address(const std::string& listen, unsigned short port) {
    const std::string host = parse_listen_address(listen)->host;
    const bool v6 = host.find(':') != std::string::npos;
    return "http://" + (v6 ? "[" + host + "]" : host) + ":" + std::to_string(port) + "/";
}

int fail_start(const std::string& message, int status) {
    std::cerr << "golvia-server: " << message << "\n";
    return status;
}

// --demo: the upstream addresses point at the demo upstream, whose
// matches tick on, and live updates are on.
void use_demo_upstream(settings& chosen, const demo::demo_upstream* sample_upstream) {
    if (sample_upstream) {
        for (const platform::upstream_site_row& upstream : platform::upstream_sites) {
            chosen.site.*upstream.base = platform::from_utf8(sample_upstream->site_base(upstream.name));
        }
        chosen.server.live_updates = true;
    }
}

// A check opens what the start would: each log file (made if missing, as
// the start makes it) and the document root, each named by its key when it
// cannot be opened.
void check_log_file(std::string_view key, std::string_view sink) {
    if (!sink.starts_with("file:")) {
        return;
    }
    const std::string path(sink.substr(5));
    std::FILE* file = std::fopen(path.c_str(), "a");
    if (!file) {
        throw settings_error("setting " + std::string(key) + ": cannot open file " + path + ": " +
                             std::strerror(errno));
    }
    std::fclose(file);
}

void check_files_open(const server_settings& chosen) {
    check_log_file("event_log", chosen.event_log);
    check_log_file("access_log", chosen.access_log);
    std::error_code ec;
    std::filesystem::directory_iterator listed(chosen.docroot, ec);
    if (ec) {
        throw settings_error("setting docroot: cannot open folder " + chosen.docroot + ": " + ec.message());
    }
}

std::string check_passed(const command_line& given) {
    if (given.check_config || given.config) {
        return "settings OK\n";
    }
    return "settings OK: the built-in defaults, as no --config FILE was given\n";
}

// "http://127.0.0.1:PORT/score/ (score site), http://127.0.0.1:PORT/odds/ (odds site)"
std::string demo_sites(const demo::demo_upstream& sample_upstream) {
    std::string sites;
    for (const platform::upstream_site_row& upstream : platform::upstream_sites) {
        if (!sites.empty()) {
            sites.append(", ");
        }
        sites.append(sample_upstream.site_base(upstream.name)).append(" (").append(upstream.name).append(" site)");
    }
    return sites;
}

// --demo-upstream: the demo upstream alone, for instances on other hosts,
// until SIGINT or SIGTERM. It names its host as the settings' ScoreSiteHost.
int serve_demo_upstream(const settings& chosen, const std::string& address, const sigset_t& signals) {
    std::unique_ptr<demo::demo_upstream> sample_upstream;
    try {
        sample_upstream =
            std::make_unique<demo::demo_upstream>(platform::to_utf8(chosen.site.score_site_host), address);
    } catch (const std::exception& e) {
        return fail_start("cannot start the demo upstream on " + address + ": " + e.what(), exit_cannot_start);
    }
    for (const platform::upstream_site_row& upstream : platform::upstream_sites) {
        std::cout << "golvia-server: demo " << upstream.name << " site on " << sample_upstream->site_base(upstream.name)
                  << std::endl;
    }
    service_manager::ready();
    int signal = 0;
    while (sigwait(&signals, &signal) == 0 && signal != SIGINT && signal != SIGTERM) {
    }
    return exit_stopped;
}

// A start-up step that cannot be taken: the message to the operator and
// the exit status.
struct start_failure {
    std::string message;
    int status;
};

// --help, --version, --example-settings and --manual-page answer without
// settings; nothing when none of them was given.
std::optional<int> answer_without_settings(const command_line& given) {
    if (given.help) {
        std::cout << help_text();
    } else if (given.version) {
        std::cout << version_text << "\n";
    } else if (given.example_settings) {
        std::cout << example_settings_file();
    } else if (given.manual_page) {
        std::cout << manual_page(version_text);
    } else {
        return std::nullopt;
    }
    return exit_stopped;
}

std::unique_ptr<access_log> open_logs(const server_settings& chosen) {
    try {
        platform::configure_event_log(chosen.event_log);
    } catch (const std::exception& e) {
        throw start_failure{"setting event_log: " + std::string(e.what()), exit_bad_settings};
    }
    try {
        return std::make_unique<access_log>(chosen.access_log, chosen.access_log_format);
    } catch (const std::exception& e) {
        throw start_failure{"setting access_log: " + std::string(e.what()), exit_bad_settings};
    }
}

// From here on threads start: each must inherit the blocked signals, or a
// signal could reach one of them and end the process at once.
sigset_t block_operator_signals() {
    const sigset_t signals = operator_signals();
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    return signals;
}

// --demo: the bundled sample upstream on a loopback port of its own.
std::unique_ptr<demo::demo_upstream> start_demo_upstream(const settings& chosen) {
    try {
        return std::make_unique<demo::demo_upstream>(platform::to_utf8(chosen.site.score_site_host));
    } catch (const std::exception& e) {
        throw start_failure{"cannot start the demo upstream: " + std::string(e.what()), exit_cannot_start};
    }
}

void publish_and_register(const settings& chosen) {
    platform::publish_settings({chosen.site, chosen.fetch});
    register_libraries();
    if (const auto missing = unregistered_page_class(platform::objects())) {
        throw start_failure{"the page paths name " + std::string(*missing) + ", which is not registered",
                            exit_cannot_start};
    }
}

std::unique_ptr<web_server> start_site(const server_settings& chosen, access_log& requests) {
    try {
        return std::make_unique<web_server>(chosen, requests);
    } catch (const std::exception& e) {
        throw start_failure{"cannot listen on " + chosen.listen + ": " + e.what(), exit_cannot_start};
    }
}

// Stays up through the stop, so that /readyz tells of it; none while
// admin_listen is off.
std::unique_ptr<admin_listener> start_admin(const std::string& address, const web_server& site) {
    if (address == "off") {
        return nullptr;
    }
    std::unique_ptr<admin_listener> admin;
    try {
        admin = std::make_unique<admin_listener>(resolve_listen_address(*parse_listen_address(address)), site);
    } catch (const std::exception& e) {
        throw start_failure{"cannot listen on " + address + ": " + e.what(), exit_cannot_start};
    }
    std::cout << "golvia-server: admin endpoints on " << served_address(address, admin->port()) << std::endl;
    return admin;
}

// Runs the site until it stops.
int serve(const command_line& given, settings chosen) {
    const std::unique_ptr<access_log> requests = open_logs(chosen.server);
    keep_page_sized_memory();
    allow_open_files_up_to_the_hard_limit();
    const sigset_t signals = block_operator_signals();
    if (given.demo_upstream) {
        return serve_demo_upstream(chosen, *given.demo_upstream, signals);
    }
    const std::unique_ptr<demo::demo_upstream> sample_upstream = given.demo ? start_demo_upstream(chosen) : nullptr;
    use_demo_upstream(chosen, sample_upstream.get());
    publish_and_register(chosen);
    // Figures are counted only where a scraper can read them.
    if (chosen.server.admin_listen != "off") {
        platform::start_counting();
    }
    const std::unique_ptr<web_server> site = start_site(chosen.server, *requests);
    const std::unique_ptr<admin_listener> admin = start_admin(chosen.server.admin_listen, *site);
    if (sample_upstream) {
        std::cout << "golvia-server: demo upstream on " << demo_sites(*sample_upstream) << std::endl;
    }
    // The address of the live score page, the site's front page.
    std::cout << "golvia-server: serving on " << served_address(chosen.server.listen, site->port()) << "index.asp"
              << std::endl;
    service_manager::ready();

    const auto read_again = [&given, demo = sample_upstream.get()] {
        settings next = chosen_settings(given);
        use_demo_upstream(next, demo);
        return next;
    };
    if (!running_server(read_again, std::move(chosen), *site, *requests).run()) {
        // Pages still waiting on their upstream are given up.
        std::fflush(nullptr);
        std::_Exit(exit_stopped);
    }
    return exit_stopped;
}

}  // namespace

void register_libraries() {
    platform::register_components(platform::objects());
    kerbix_register(platform::objects());
    golvia_register(platform::objects());
}

// The start-up, step by step: the command line and the settings, each
// refused with its own status; then the server, whose steps each stop the
// start with the status of what failed.
int run_program(int argc, const char* const* argv) {
    command_line given;
    settings chosen;
    try {
        given = parse_command_line(std::span(argv + 1, static_cast<std::size_t>(argc - 1)));
        if (const std::optional<int> answered = answer_without_settings(given)) {
            return *answered;
        }
        chosen = chosen_settings(given);
        if (given.check) {
            check_files_open(chosen.server);
            std::cout << check_passed(given);
            return exit_stopped;
        }
    } catch (const usage_error& e) {
        return fail_start(std::string(e.what()) + " (see --help)", exit_bad_settings);
    } catch (const settings_error& e) {
        return fail_start(e.what(), exit_bad_settings);
    }
    try {
        return serve(given, std::move(chosen));
    } catch (const start_failure& failed) {
        return fail_start(failed.message, failed.status);
    }
}

}  // namespace server
