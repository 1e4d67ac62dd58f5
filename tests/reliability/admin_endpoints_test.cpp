// The admin endpoints of a running server: health and readiness (503 from
// the moment a stop begins, while a slow page is still answered), and
// metrics that promtool accepts, whose counters move by the requests sent,
// and that a real Prometheus scrapes and answers a query on.

#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <future>
#include <regex>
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
using reliability::exchange;
using reliability::get_request;
using reliability::response_read;
using reliability::server_process;
using reliability::value_of;
using test_support::fake_upstream;

// Asking the server for this page makes it fetch /odds/i.asp from the fake upstream, so the tests
// route that path to hold the page back or to count its fetches.
constexpr const char* odds_page = "/readOddsData.asp";

// Adds an admin listener to the plain settings of a site. Port 0 lets the system pick a free port,
// so the tests must read the real one from admin_port() once the server runs.
reliability::settings_lines admin_site_at(const std::string& base) {
    reliability::settings_lines settings = reliability::site_at(base);
    settings.push_back({"admin_listen", reliability::toml_text("127.0.0.1:0")});
    return settings;
}

// Reads admin_port() without checking that there is one, so the server must have been started with
// admin_listen set, as admin_site_at does. A request gets a new connection and its answer at most
// 10 s.
response_read ask_admin(const server_process& server, const std::string& request) {
    return exchange(*server.admin_port(), request, 10s);
}

// A failed read is noted by EXPECT and the body returned as it is, because the ASSERT macros work
// only in functions returning void. On an empty body value_of then gives 0 for whatever series is
// asked.
std::string metrics_of(const server_process& server) {
    const response_read read = ask_admin(server, get_request("/metrics"));
    EXPECT_EQ(read.status, 200);
    return read.body;
}

// Debian's prometheus package, installed by scripts/reliability-deps.sh.
std::optional<std::string> prometheus_program(const char* name) {
    const std::string path = std::string("/usr/bin/") + name;
    // Without an executable file there the caller gets nothing and skips its test instead of
    // failing it.
    return access(path.c_str(), X_OK) == 0 ? std::optional(path) : std::nullopt;
}

struct admin_case {
    const char* name;
    std::string request;
    int status;
    std::string body;          // expected whole, unless empty
    std::string header_line;   // a line the head must hold
};

// gtest calls this to describe a parameter in its messages; without it, it would print the raw
// bytes of the struct.
void PrintTo(const admin_case& c, std::ostream* os) { *os << c.name; }

// In the HEAD case Content-Length is 3, the length of "ok\n", which a GET would have brought. The
// query in the metrics case must not keep the path from being recognised.
const admin_case admin_cases[] = {
    {"healthz", get_request("/healthz"), 200, "ok\n", "Content-Type: text/plain; charset=utf-8"},
    {"readyz", get_request("/readyz"), 200, "ready\n", ""},
    {"metrics_content_type", get_request("/metrics?from=test"), 200, "",
     "Content-Type: text/plain; version=0.0.4; charset=utf-8"},
    {"head_without_body", "HEAD /healthz HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n", 200, "", "Content-Length: 3"},
    {"other_path", get_request("/index.asp"), 404, "", ""},
    {"other_method", "POST /metrics HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 0\r\n\r\n", 405, "",
     "Allow: GET, HEAD"},
};

class admin_answers : public testing::TestWithParam<admin_case> {};

TEST_P(admin_answers, answer_as_the_operator_expects) {
    fake_upstream upstream;
    server_process server(admin_site_at(upstream.url("/")));
    ASSERT_TRUE(server.admin_port());
    // The admin endpoints must have a port of their own, apart from the one that serves the pages.
    EXPECT_NE(*server.admin_port(), server.port());
    const response_read read = ask_admin(server, GetParam().request);
    EXPECT_EQ(read.status, GetParam().status);
    if (!GetParam().body.empty()) {
        EXPECT_EQ(read.body, GetParam().body);
    }
    // The line end added here makes the match reach the end of the line, so "Content-Length: 3" is
    // not found in "Content-Length: 30". For a case with no header line only "\r\n" is sought,
    // which a whole head always holds.
    EXPECT_NE(read.head.find(GetParam().header_line + "\r\n"), std::string::npos) << read.head;
}

// The last argument names each test after its case instead of an index. gtest needs these names to
// be unique and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(endpoints, admin_answers, testing::ValuesIn(admin_cases),
                         [](const testing::TestParamInfo<admin_case>& info) { return std::string(info.param.name); });

TEST(admin_readiness, turns_503_as_a_stop_begins_while_a_slow_page_is_answered) {
    fake_upstream upstream;
    // The page is sound but 2 s late. Those 2 s are the time in which the signal must be sent and
    // /readyz seen to change while the page is still pending.
    upstream.route("/odds/i.asp", reliability::misbehaving(test_support::misbehaviour::none, 2000ms));
    server_process server(admin_site_at(upstream.url("/")));
    EXPECT_EQ(ask_admin(server, get_request("/readyz")).status, 200);

    // launch::async makes the request start on a thread at once. A deferred task would send it
    // only at slow.get(), after the stop had begun.
    std::future<response_read> slow = std::async(std::launch::async, [&] {
        return exchange(server.port(), get_request(odds_page), 30s);
    });
    // Waits up to about 5 s (500 times 10 ms) until the upstream has seen the fetch. Only then is
    // the page known to be under way when the signal goes out.
    for (int i = 0; i < 500 && upstream.requests().empty(); ++i) {
        std::this_thread::sleep_for(10ms);
    }
    ASSERT_EQ(upstream.requests().size(), 1u);
    server.send_signal(SIGTERM);
    int ready = 200;
    // The signal takes effect at some later moment, so readiness is asked repeatedly for about a
    // second. If the admin port stopped answering, the status would be 0, which ends the loop and
    // fails the check after it.
    for (int i = 0; i < 100 && ready == 200; ++i) {
        ready = ask_admin(server, get_request("/readyz")).status;
        std::this_thread::sleep_for(10ms);
    }
    EXPECT_EQ(ready, 503);
    EXPECT_EQ(ask_admin(server, get_request("/healthz")).status, 200);
    EXPECT_EQ(slow.get().status, 200);
    // The server must finish by itself with status 0. A process ended by SIGTERM would count as
    // 128 + 15 = 143 in child_process.
    EXPECT_EQ(server.wait_exit(30s), 0);
}

// Connections held silent and connections that trickle a request a byte
// at a time, a thousand each, renewed as the server closes them: a probe
// is still answered at once, on a connection that takes the place of the
// one idle longest, and the public port does not notice.
TEST(admin_connections, held_or_trickling_never_keep_a_probe_out) {
    constexpr std::size_t held_each = 1000;
    if (!reliability::allow_open_files(2 * held_each + 512)) {
        GTEST_SKIP() << "this machine allows fewer than " << 2 * held_each + 512 << " open files";
    }
    fake_upstream upstream;
    // The soft limit of open files that a service gets by default.
    server_process server(admin_site_at(upstream.url("/")), 1024);
    const unsigned short admin = *server.admin_port();
    std::vector<client_socket> idle;
    std::vector<client_socket> trickling;
    for (std::size_t i = 0; i < 2 * held_each; ++i) {
        std::optional<client_socket> connection = client_socket::connect(admin);
        ASSERT_TRUE(connection) << "connection " << i;
        (i % 2 == 0 ? idle : trickling).push_back(std::move(*connection));
    }
    std::atomic<bool> done = false;
    std::thread trickle([&] {
        const std::string request = "GET /healthz HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Slow: ";
        for (std::size_t sent = 0; !done; ++sent) {
            for (client_socket& connection : trickling) {
                if (!connection.send(std::string(1, sent < request.size() ? request[sent] : 'a'))) {
                    if (std::optional<client_socket> renewed = client_socket::connect(admin)) {
                        connection = std::move(*renewed);
                    }
                }
            }
            std::this_thread::sleep_for(100ms);
        }
    });

    // Past the request limit, so that the server has closed and the test
    // renewed connections meanwhile.
    const auto until = std::chrono::steady_clock::now() + 3s;
    while (std::chrono::steady_clock::now() < until) {
        const auto asked = std::chrono::steady_clock::now();
        const response_read health = exchange(admin, get_request("/healthz"), 1s);
        EXPECT_EQ(health.end, reliability::ending::answered);
        EXPECT_EQ(health.body, "ok\n");
        EXPECT_LT(std::chrono::steady_clock::now() - asked, 1s);
        const response_read page = exchange(server.port(), get_request(reliability::static_path), 1s);
        EXPECT_EQ(page.body, reliability::static_content);
        std::this_thread::sleep_for(250ms);
    }
    done = true;
    trickle.join();
}

TEST(admin_metrics, pass_promtool_and_count_the_requests_sent) {
    const std::optional<std::string> promtool = prometheus_program("promtool");
    if (!promtool) {
        GTEST_SKIP() << "no promtool on this machine (scripts/reliability-deps.sh installs it)";
    }
    fake_upstream upstream;
    upstream.route("/odds/i.asp", reliability::plain("<p>odds</p>"));
    // The feed's upstream fails while the page built on it still answers 200 below, so the failure
    // shows only in the fetch counter, under the outcome "status".
    upstream.route("/score/js/livescore.xml", reliability::plain("<p>down</p>", 503));
    server_process server(admin_site_at(upstream.url("/")));
    const std::string before = metrics_of(server);
    constexpr int pages = 3;
    constexpr int files = 2;
    for (int i = 0; i < pages; ++i) {
        EXPECT_EQ(exchange(server.port(), get_request(odds_page), 10s).status, 200);
    }
    for (int i = 0; i < files; ++i) {
        EXPECT_EQ(exchange(server.port(), get_request(reliability::static_path), 10s).status, 200);
    }
    EXPECT_EQ(exchange(server.port(), get_request("/js/livescore.asp"), 10s).status, 200);
    // The blank inside the target makes the request line malformed. It belongs to no page and is
    // therefore counted under "other".
    EXPECT_EQ(exchange(server.port(), "GET /no spaces HTTP/1.1\r\n\r\n", 10s).status, 400);
    const std::string after = metrics_of(server);

    // The counters are compared as differences, so whatever the server counted before the first
    // reading does not matter.
    const auto moved = [&](const std::string& series) { return value_of(after, series) - value_of(before, series); };
    EXPECT_EQ(moved(R"(golvia_http_requests_total{page="a2dreadoddsdata",code="200"})"), pages);
    EXPECT_EQ(moved(R"(golvia_http_requests_total{page="static",code="200"})"), files);
    EXPECT_EQ(moved(R"(golvia_http_requests_total{page="other",code="400"})"), 1);
    EXPECT_EQ(moved(R"(golvia_http_request_duration_seconds_count{page="a2dreadoddsdata"})"), pages);
    EXPECT_EQ(moved(R"(golvia_upstream_fetches_total{site="odds",outcome="ok"})"), pages);
    EXPECT_EQ(moved(R"(golvia_upstream_fetches_total{site="score",outcome="status"})"), 1);
    EXPECT_EQ(moved(R"(golvia_upstream_fetch_duration_seconds_count{site="odds"})"), pages);
    EXPECT_GT(value_of(after, "process_resident_memory_bytes"), 0);
    EXPECT_GT(value_of(after, "process_open_fds"), 0);
    // 1.7e9 seconds after the Unix epoch falls in November 2023. A value given as time since the
    // start, rather than as a point in time, would be far below it.
    EXPECT_GT(value_of(after, "process_start_time_seconds"), 1.7e9);

    const std::filesystem::path folder = test_support::make_folder("golvia-promtool");
    test_support::write_file(folder / "metrics.txt", after);
    // promtool reads the metrics from its standard input. Both its outputs go to said.txt, so that
    // a failed check can show what it objected to.
    const std::string command = *promtool + " check metrics < " + (folder / "metrics.txt").string() + " > " +
                                (folder / "said.txt").string() + " 2>&1";
    EXPECT_EQ(std::system(command.c_str()), 0) << test_support::read_file(folder / "said.txt");
    std::filesystem::remove_all(folder);
}

// A live update stream is counted while it is open, beside the most that
// may be, and each poll by what it came to: an upstream live page without
// match tables is unreadable and changes nothing.
TEST(admin_metrics, count_live_streams_and_their_polls) {
    fake_upstream upstream;
    upstream.route("/score/goal.html", reliability::plain("<p>no tables today</p>"));
    reliability::settings_lines settings = admin_site_at(upstream.url("/"));
    settings.push_back({"live_updates", "true"});
    settings.push_back({"live_poll_ms", "250"});
    settings.push_back({"live_max_subscribers", "700"});
    server_process server(settings);
    std::optional<reliability::client_socket> stream = reliability::client_socket::connect(server.port());
    ASSERT_TRUE(stream);
    ASSERT_TRUE(stream->send(get_request("/live/events?edition=tc")));

    const std::string unreadable = R"(golvia_live_polls_total{edition="tc",outcome="unreadable"})";
    std::string metrics = metrics_of(server);
    for (int tries = 0; tries < 100 && value_of(metrics, unreadable) < 2; ++tries) {
        std::this_thread::sleep_for(50ms);
        metrics = metrics_of(server);
    }
    EXPECT_GE(value_of(metrics, unreadable), 2);
    EXPECT_EQ(value_of(metrics, R"(golvia_live_polls_total{edition="tc",outcome="changed"})"), 0);
    EXPECT_EQ(value_of(metrics, R"(golvia_live_polls_total{edition="sc",outcome="unreadable"})"), 0);
    EXPECT_EQ(value_of(metrics, "golvia_live_streams"), 1);
    EXPECT_EQ(value_of(metrics, "golvia_live_max_streams"), 700);
}

TEST(admin_metrics, a_real_prometheus_scrapes_them_and_answers_a_query) {
    const std::optional<std::string> prometheus = prometheus_program("prometheus");
    if (!prometheus) {
        GTEST_SKIP() << "no prometheus on this machine (scripts/reliability-deps.sh installs it)";
    }
    fake_upstream upstream;
    server_process server(admin_site_at(upstream.url("/")));
    constexpr int files = 3;
    for (int i = 0; i < files; ++i) {
        EXPECT_EQ(exchange(server.port(), get_request(reliability::static_path), 10s).status, 200);
    }

    const std::filesystem::path folder = test_support::make_folder("golvia-prometheus");
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // Prometheus starts to read it.
    std::ofstream(folder / "prometheus.yml") << "global:\n  scrape_interval: 1s\n"
                                             << "scrape_configs:\n  - job_name: golvia\n    static_configs:\n"
                                             << "      - targets: ['127.0.0.1:" << *server.admin_port() << "']\n";
    const unsigned short port = reliability::free_port();
    {
        // The inner block ends this process before the folder is removed: its destructor kills and
        // reaps it, so nothing is still writing there.
        reliability::child_process scraper(
            {*prometheus, "--config.file=" + (folder / "prometheus.yml").string(),
             "--storage.tsdb.path=" + (folder / "data").string(),
             "--web.listen-address=127.0.0.1:" + std::to_string(port)},
            folder / "prometheus.log");
        // Started, scraped once at least, and the sample queryable: seconds.
        static const std::regex value(R"re("value":\[[^,]+,"([^"]+)"\])re");
        std::string answered;
        std::smatch found;
        // Waits at least 30 s in all (120 times 250 ms). An answer of "value":[1700000000.1,"3"]
        // gives 3 as the first group. When the tries run out, the last answer has not been
        // searched yet, which is why the search is repeated below.
        for (int i = 0; i < 120 && !std::regex_search(answered, found, value); ++i) {
            std::this_thread::sleep_for(250ms);
            answered = exchange(port, get_request("/api/v1/query?query=sum(golvia_http_requests_total)"), 5s).body;
        }
        ASSERT_TRUE(std::regex_search(answered, found, value))
            << answered << "\n" << test_support::read_file(folder / "prometheus.log");
        // The sum must stay at the three files asked for: the scrapes come in each second on the
        // admin port and must not be counted as requests of the site.
        EXPECT_EQ(found[1].str(), std::to_string(files));
    }
    std::filesystem::remove_all(folder);
}

}  // namespace
