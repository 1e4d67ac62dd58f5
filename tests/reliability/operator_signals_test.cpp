// The operator's signals to a running server process: SIGHUP reads the
// settings file again (page views in flight keep the settings they started
// with), SIGUSR1 opens the log files again after a rotation, and the
// service manager hears of each state on its notify socket. The demo
// upstream alone takes the same signals.

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "tests/reliability/child_process.hpp"
#include "tests/reliability/client.hpp"
#include "tests/reliability/fault_answers.hpp"
#include "tests/reliability/server_process.hpp"
#include "tests/support/fake_upstream.hpp"
#include "tests/support/files.hpp"

namespace {

using namespace std::chrono_literals;
using reliability::client_socket;
using reliability::server_process;
using reliability::settings_lines;
using reliability::toml_text;

// Well above the 1500 ms for which the slowest upstream answer here is held back, so a view
// delayed on purpose does not time out.
constexpr std::chrono::milliseconds answer_limit{10000};
// The English live score page names the site's own host in its title and
// its copyright line, and fetches this upstream document.
constexpr const char* live_page = "/index_en.asp";
constexpr const char* live_upstream = "/score/goal_en.html";

// The host is what tells settings apart in these tests: a page that shows it reveals which version
// of the settings it was built with.
settings_lines site_named(const test_support::fake_upstream& upstream, const std::string& own_host) {
    settings_lines lines = reliability::site_at(upstream.url("/"));
    lines.emplace_back("OwnSiteHost", toml_text(own_host));
    return lines;
}

// Polls `holds` for a few seconds; false when it never held.
bool eventually(const std::function<bool()>& holds) {
    // 500 rounds of 10 ms make about 5 seconds, plus the time that the checks themselves take. The
    // call after the loop gives the condition a last chance after the final sleep.
    for (int i = 0; i < 500; ++i) {
        if (holds()) {
            return true;
        }
        std::this_thread::sleep_for(10ms);
    }
    return holds();
}

// A missing file reads as empty, so a poll may begin before the server has created its log, or
// between a rename and the reopening.
std::string file_text(const std::filesystem::path& path) {
    return std::filesystem::exists(path) ? test_support::read_file(path) : std::string();
}

// Searches the whole current file, so a text from an earlier step is found again. A caller that
// waits for a new event needs a text not logged before, or a fresh file.
bool logged(const server_process& server, const std::string& text) {
    return file_text(server.folder() / "event.log").find(text) != std::string::npos;
}

// A failed connection or send yields a marker text instead of a test failure, and callers look for
// that text in the result. Each call opens a connection of its own.
std::string page_body(unsigned short port) {
    std::optional<client_socket> client = client_socket::connect(port);
    if (!client || !client->send(reliability::get_request(live_page))) {
        return "(no connection)";
    }
    return client->read_response(answer_limit).body;
}

// ---------------------------------------------------------------- reload

TEST(reload, next_page_takes_the_new_settings_while_a_view_in_flight_keeps_its_own) {
    test_support::fake_upstream upstream;
    test_support::upstream_answer slow = reliability::plain("<html>slow</html>");
    // The delay keeps the first view open long enough for the settings to be rewritten and read
    // again while it waits for its upstream document.
    slow.delay = 1500ms;
    upstream.route(live_upstream, slow);
    server_process server(site_named(upstream, "old.example.com"));

    std::optional<client_socket> in_flight = client_socket::connect(server.port());
    ASSERT_TRUE(in_flight && in_flight->send(reliability::get_request(live_page)));
    // Once the upstream has seen the request, the view is known to be under way with the old
    // settings. Rewriting the file earlier could let the view start with the new ones.
    ASSERT_TRUE(eventually([&] { return !upstream.requests().empty(); }));

    // The next view gets a route without the delay, so it does not have to wait 1500 ms as well.
    upstream.route(live_upstream, reliability::plain("<html>quick</html>"));
    server.rewrite_settings(site_named(upstream, "new.example.com"));
    server.send_signal(SIGHUP);
    // The signal is handled at some later moment, so a page asked for straight after sending it
    // could still show the old host. The log entry marks the point from which the new settings
    // must show.
    ASSERT_TRUE(eventually([&] { return logged(server, "notice reload: settings read again"); }))
        << file_text(server.folder() / "event.log");

    // Fetched before the first answer is read, so that the new settings are seen in use without
    // waiting for the older view to finish.
    const std::string next = page_body(server.port());
    EXPECT_NE(next.find("new.example.com"), std::string::npos) << next;
    EXPECT_EQ(next.find("old.example.com"), std::string::npos);
    const reliability::response_read first = in_flight->read_response(answer_limit);
    EXPECT_EQ(first.status, 200);
    EXPECT_NE(first.body.find("old.example.com"), std::string::npos) << first.body;
    EXPECT_EQ(first.body.find("new.example.com"), std::string::npos);
}

// One reload attempt: the settings lines added to an otherwise good file, the warning expected for
// them, and whether the new host takes effect all the same.
struct reload_case {
    const char* name;
    settings_lines more;  // over the new host
    const char* warning;  // the event log's warning
    // False where the whole reload is refused, true where one key keeps its value and the rest is
    // taken over.
    bool host_changes;
};

// GoogleTest finds this function by the type of its argument and prints the case's name in
// messages, where it would otherwise dump the raw bytes of the struct. It has to stay in the
// namespace of reload_case.
void PrintTo(const reload_case& c, std::ostream* os) { *os << c.name; }

class reload_warnings : public testing::TestWithParam<reload_case> {};

TEST_P(reload_warnings, are_logged_and_keep_what_cannot_change) {
    test_support::fake_upstream upstream;
    upstream.route(live_upstream, reliability::plain("<html></html>"));
    server_process server(site_named(upstream, "old.example.com"));

    settings_lines next = site_named(upstream, "new.example.com");
    // The host changes in each case along with the extra lines, so the page shows whether the
    // reload was refused as a whole or taken in part.
    next.insert(next.end(), GetParam().more.begin(), GetParam().more.end());
    server.rewrite_settings(next);
    server.send_signal(SIGHUP);
    // The warning shows that the reload has been decided. Without this wait, a page with the old
    // host could just mean that the signal had not been handled yet.
    ASSERT_TRUE(eventually([&] { return logged(server, GetParam().warning); }))
        << file_text(server.folder() / "event.log");

    const std::string page = page_body(server.port());
    const char* shown = GetParam().host_changes ? "new.example.com" : "old.example.com";
    EXPECT_NE(page.find(shown), std::string::npos) << page;
    // Still listening where it started, and serving.
    EXPECT_EQ(page_body(server.port()).find("(no connection)"), std::string::npos);
}

// The first three cases refuse the whole file, so the old host stays. In the last one, listen
// keeps its value while the new host is taken over, and the page is still fetched from the port
// the server started on. The names become part of the test names, so they must be unique and made
// of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    reload, reload_warnings,
    testing::Values(
        reload_case{"invalid_file_changes_nothing", {{"threads", "0"}},
                    "warning reload refused, the settings stay as they were: setting threads", false},
        reload_case{"unknown_key_changes_nothing", {{"colour", "\"red\""}},
                    "warning reload refused, the settings stay as they were", false},
        reload_case{"log_file_that_cannot_open_changes_nothing",
                    {{"access_log", "\"file:/no/such/folder/access.log\""}},
                    "warning reload refused, the settings stay as they were: setting access_log", false},
        reload_case{"key_needing_a_restart_keeps_its_value",
                    {{"threads", "7"}, {"listen", "\"127.0.0.1:1\""}},
                    "warning reload: setting listen changes only at a restart", true}),
    [](const testing::TestParamInfo<reload_case>& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------- log rotation

TEST(log_rotation, sigusr1_after_the_files_were_moved_writes_to_new_files) {
    test_support::fake_upstream upstream;
    settings_lines lines = reliability::site_at(upstream.url("/"));
    const std::filesystem::path access_folder = test_support::make_folder("golvia-rotation");
    const std::filesystem::path access_log = access_folder / "access.log";
    lines.emplace_back("access_log", toml_text("file:" + access_log.string()));
    server_process server(lines);
    const std::filesystem::path event_log = server.folder() / "event.log";

    ASSERT_EQ(page_body(server.port()).find("(no connection)"), std::string::npos);
    ASSERT_TRUE(eventually([&] { return !file_text(access_log).empty(); }));
    std::filesystem::rename(access_log, access_folder / "access.log.1");
    std::filesystem::rename(event_log, server.folder() / "event.log.1");

    server.send_signal(SIGUSR1);
    // Noted in the new event log once both files are open again.
    ASSERT_TRUE(eventually([&] { return logged(server, "notice log files opened again"); }));
    ASSERT_TRUE(std::filesystem::exists(access_log));
    ASSERT_EQ(page_body(server.port()).find("(no connection)"), std::string::npos);
    EXPECT_TRUE(eventually([&] { return file_text(access_log).find("GET /index_en.asp") != std::string::npos; }));

    const std::string moved_access = file_text(access_folder / "access.log.1");
    EXPECT_EQ(std::count(moved_access.begin(), moved_access.end(), '\n'), 1) << moved_access;
    EXPECT_EQ(file_text(server.folder() / "event.log.1").find("opened again"), std::string::npos);
    std::filesystem::remove_all(access_folder);
}

// ---------------------------------------------------------------- stop

TEST(stop, is_noted_in_the_event_log_with_its_signal) {
    test_support::fake_upstream upstream;
    for (const int signal : {SIGTERM, SIGINT}) {
        server_process server(reliability::site_at(upstream.url("/")));
        server.send_signal(signal);
        EXPECT_EQ(server.wait_exit(answer_limit), 0);
        EXPECT_TRUE(logged(server, std::string("notice stop: ") + (signal == SIGINT ? "SIGINT" : "SIGTERM")))
            << file_text(server.folder() / "event.log");
    }
}

// ---------------------------------------------------------------- service manager

// A datagram socket where the server's notices arrive, as the service
// manager's would.
class notify_socket {
public:
    // The socket is bound in the constructor, so it must be built before the server starts;
    // otherwise the first notice would have nowhere to go.
    explicit notify_socket(const std::filesystem::path& path) : path_(path.string()) {
        fd_ = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // copy() writes no terminating zero. The zeroed struct supplies it, in the byte that the
        // size limit holds back.
        path_.copy(address.sun_path, sizeof address.sun_path - 1);
        if (fd_ < 0 || bind(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
            throw std::runtime_error("cannot bind the notify socket at " + path_);
        }
        // Zero seconds and 100000 microseconds: recv() gives up after 100 ms instead of blocking,
        // which the bounded loop in next_state() relies on.
        const timeval limit{0, 100000};
        setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    }
    ~notify_socket() { close(fd_); }
    notify_socket(const notify_socket&) = delete;
    notify_socket& operator=(const notify_socket&) = delete;

    const std::string& path() const { return path_; }

    // The next notice other than the watchdog's within a few seconds, or "";
    // the watchdog's are counted.
    std::string next_state() {
        // With nothing arriving, 100 rounds of 100 ms make about 10 seconds. A watchdog notice
        // uses up a round too, but returns sooner.
        for (int i = 0; i < 100; ++i) {
            char buffer[512];
            // On a datagram socket one call returns one whole notice, so notices that queue up are
            // not run together and need no splitting.
            const ssize_t got = recv(fd_, buffer, sizeof buffer, 0);
            if (got <= 0) {
                continue;
            }
            const std::string notice(buffer, static_cast<std::size_t>(got));
            if (notice == "WATCHDOG=1") {
                ++watchdog_beats;
            } else {
                return notice;
            }
        }
        return "";
    }

    // Grows only while next_state() reads, so beats still queued in the socket are not in it yet.
    int watchdog_beats = 0;

private:
    std::string path_;
    int fd_ = -1;
};

TEST(service_manager, hears_ready_reloading_ready_watchdog_and_stopping_in_order) {
    test_support::fake_upstream upstream;
    const std::filesystem::path folder = test_support::make_folder("golvia-notify");
    notify_socket manager(folder / "notify");
    // WATCHDOG_USEC is in microseconds, so 200000 asks for a sign of life within 200 ms.
    server_process server(reliability::site_at(upstream.url("/")), std::nullopt,
                          {"NOTIFY_SOCKET=" + manager.path(), "WATCHDOG_USEC=200000"});

    EXPECT_EQ(manager.next_state(), "READY=1");
    server.send_signal(SIGHUP);
    const std::string reloading = manager.next_state();
    EXPECT_TRUE(reloading.starts_with("RELOADING=1\nMONOTONIC_USEC=")) << reloading;
    // "RELOADING=1" and its line break take up positions 0 to 11, so a search from 12 passes the
    // first equals sign and finds the one before the time.
    EXPECT_GT(std::stoll(reloading.substr(reloading.find('=', 12) + 1)), 0);
    EXPECT_EQ(manager.next_state(), "READY=1");
    // The loops beat every 100 ms.
    std::this_thread::sleep_for(500ms);
    server.send_signal(SIGTERM);
    // The beats sent during the sleep lie in the socket ahead of this notice, so this call reads
    // and counts them first. About five are due in 500 ms; asking for two leaves room for a slow
    // machine.
    EXPECT_EQ(manager.next_state(), "STOPPING=1");
    EXPECT_GE(manager.watchdog_beats, 2);
    EXPECT_EQ(server.wait_exit(30s), std::optional<int>(0)) << server.error_output();
    std::filesystem::remove_all(folder);
}

}  // namespace

// ---------------------------------------------------------------- demo upstream alone

// --demo-upstream: both sample sites at the address given, through a
// reload signal, until SIGTERM ends it with status 0.
TEST(demo_upstream_alone, serves_both_sites_at_its_address_until_sigterm) {
    const unsigned short port = reliability::free_port();
    const std::filesystem::path folder = test_support::make_folder("golvia-demo-upstream");
    reliability::child_process upstream({GOLVIA_SERVER, "--demo-upstream", "127.0.0.1:" + std::to_string(port)},
                                        folder / "stderr.log");
    ASSERT_TRUE(eventually([&] { return client_socket::connect(port).has_value(); }))
        << file_text(folder / "stderr.log");
    const auto status_of = [port](const char* target) {
        return reliability::exchange(port, reliability::get_request(target), answer_limit).status;
    };
    EXPECT_EQ(status_of(live_upstream), 200);
    upstream.send_signal(SIGHUP);
    EXPECT_EQ(status_of("/odds/i.asp"), 200);
    EXPECT_EQ(status_of("/index.asp"), 404);  // no site of its own
    upstream.send_signal(SIGTERM);
    EXPECT_EQ(upstream.wait_exit(10s), 0);
    std::filesystem::remove_all(folder);
}
