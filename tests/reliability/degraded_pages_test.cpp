// A page view whose upstream fetch failed still answers 200 with the page
// as written, but says so: Cache-Control: no-store, a count by page class
// and fetch outcome in the metrics (which promtool accepts), and a mark in
// the timed access log. A view whose fetch succeeds carries none of them.

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <sstream>
#include <thread>

#include "tests/reliability/client.hpp"
#include "tests/reliability/fault_answers.hpp"
#include "tests/reliability/server_process.hpp"
#include "tests/support/fake_upstream.hpp"
#include "tests/support/files.hpp"

namespace {

using namespace std::chrono_literals;
using reliability::exchange;
using reliability::get_request;
using reliability::response_read;
using reliability::server_process;
using reliability::value_of;

constexpr const char* odds_page = "/readOddsData.asp";
constexpr const char* odds_series_page = "a2dreadoddsdata";

struct upstream_case {
    const char* name;
    bool refused;  // the upstream's port has no listener
    test_support::upstream_answer answer;
    const char* outcome;  // the failed fetch's label; empty when it succeeds
};

void PrintTo(const upstream_case& c, std::ostream* os) { *os << c.name; }

const upstream_case upstream_cases[] = {
    {"fetch_succeeds", false, reliability::plain("<p>odds</p>"), ""},
    {"upstream_refuses", true, reliability::plain("unused"), "refused"},
    {"upstream_hangs", false, reliability::misbehaving(test_support::misbehaviour::never_answer), "timeout"},
    {"upstream_answers_503", false, reliability::plain("<p>down</p>", 503), "status"},
};

// The access log's lines, once it holds `count` of them: each is written
// after its answer is sent.
std::vector<std::string> access_lines(const std::filesystem::path& file, std::size_t count) {
    std::vector<std::string> lines;
    for (int i = 0; i < 200; ++i) {
        lines.clear();
        std::istringstream text(test_support::read_file(file));
        for (std::string line; std::getline(text, line);) {
            lines.push_back(line);
        }
        if (lines.size() >= count) {
            break;
        }
        std::this_thread::sleep_for(10ms);
    }
    return lines;
}

class degraded_pages : public testing::TestWithParam<upstream_case> {};

TEST_P(degraded_pages, are_not_cached_and_are_counted_and_marked) {
    const upstream_case& c = GetParam();
    test_support::fake_upstream upstream;
    upstream.route("/odds/i.asp", c.answer);
    const std::string base = c.refused ? "http://127.0.0.1:" + std::to_string(reliability::free_port()) + "/"
                                       : upstream.url("/");
    reliability::settings_lines settings = reliability::site_at(base);
    const std::filesystem::path log_file = testing::TempDir() + "golvia-degraded-" + std::to_string(getpid()) + "-" +
                                           c.name + ".log";
    std::filesystem::remove(log_file);
    settings.insert(settings.end(), {{"admin_listen", reliability::toml_text("127.0.0.1:0")},
                                     {"access_log", reliability::toml_text("file:" + log_file.string())},
                                     {"access_log_format", reliability::toml_text("timed")},
                                     {"upstream_timeout_ms", "300"}});
    server_process server(settings);

    const response_read page = exchange(server.port(), get_request(odds_page), 10s);
    EXPECT_EQ(page.status, 200);
    const bool degraded = *c.outcome != '\0';
    EXPECT_EQ(page.head.find("Cache-Control: no-store\r\n") != std::string::npos, degraded) << page.head;

    const std::vector<std::string> lines = access_lines(log_file, 1);
    ASSERT_EQ(lines.size(), 1u);
    const std::string mark = std::string(" degraded=") + c.outcome;
    EXPECT_EQ(lines[0].ends_with(mark), degraded) << lines[0];
    EXPECT_EQ(lines[0].find("degraded") == std::string::npos, !degraded) << lines[0];

    const std::string metrics = exchange(*server.admin_port(), get_request("/metrics"), 10s).body;
    const std::string series = std::string("golvia_degraded_page_views_total{page=\"") + odds_series_page + "\"";
    if (degraded) {
        EXPECT_EQ(value_of(metrics, series + ",outcome=\"" + c.outcome + "\"}"), 1) << metrics;
    } else {
        EXPECT_EQ(metrics.find(series), std::string::npos) << metrics;
    }
    EXPECT_EQ(value_of(metrics, std::string("golvia_http_requests_total{page=\"") + odds_series_page +
                                    "\",code=\"200\"}"),
              1);

    if (access("/usr/bin/promtool", X_OK) == 0) {
        const std::filesystem::path folder = test_support::make_folder("golvia-degraded-promtool");
        test_support::write_file(folder / "metrics.txt", metrics);
        const std::string command = "/usr/bin/promtool check metrics < " + (folder / "metrics.txt").string() + " > " +
                                    (folder / "said.txt").string() + " 2>&1";
        EXPECT_EQ(std::system(command.c_str()), 0) << test_support::read_file(folder / "said.txt");
        std::filesystem::remove_all(folder);
    }
    std::filesystem::remove(log_file);
}

INSTANTIATE_TEST_SUITE_P(upstreams, degraded_pages, testing::ValuesIn(upstream_cases),
                         [](const testing::TestParamInfo<upstream_case>& info) { return std::string(info.param.name); });

}  // namespace
