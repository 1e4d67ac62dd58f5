// Upstream trouble as the operator sees it: each failed fetch of a running
// server writes one warning to the event log, with the right reason and
// without the credentials of the address, and a burst writes one entry and
// then, after the 10 s window, one that counts the entries left out.

#include <gtest/gtest.h>

#include <functional>
#include <future>
#include <regex>
#include <thread>
#include <vector>

#include "tests/reliability/client.hpp"
#include "tests/reliability/fault_answers.hpp"
#include "tests/reliability/server_process.hpp"
#include "tests/support/fake_upstream.hpp"

namespace {

using namespace std::chrono_literals;
using reliability::server_process;
using test_support::fake_upstream;

constexpr std::int64_t fetch_limit_ms = 500;
// The page that makes one fetch: the odds site's "i.asp".
constexpr const char* one_fetch_page = "/readOddsData.asp";

reliability::settings_lines limited_site_at(const std::string& base) {
    reliability::settings_lines settings = reliability::site_at(base);
    settings.push_back({"upstream_timeout_ms", std::to_string(fetch_limit_ms)});
    return settings;
}

// The TEXT of the event log's warning entries.
std::vector<std::string> warnings(const server_process& server) {
    static const std::regex entry(R"(^\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}[+-]\d{2}:\d{2} warning (.*)$)");
    std::vector<std::string> texts;
    for (const std::string& line : server.event_log()) {
        std::smatch match;
        if (std::regex_match(line, match, entry)) {
            texts.push_back(match[1].str());
        }
    }
    return texts;
}

int page_status(const server_process& server) {
    return reliability::exchange(server.port(), reliability::get_request(one_fetch_page), 10s).status;
}

struct warning_case {
    const char* name;
    // The base of the upstream sites, with the upstream's answer routed.
    std::function<std::string(fake_upstream&)> base;
    // The whole entry, "PORT" standing for the upstream's port.
    std::string warning;
};

void PrintTo(const warning_case& c, std::ostream* os) { *os << c.name; }

const warning_case warning_cases[] = {
    {"refused", [](fake_upstream&) { return fake_upstream::refused_url(); },
     R"(upstream GET http://127\.0\.0\.1:\d+/odds/i\.asp: refused after \d+ ms)"},
    {"hanging",
     [](fake_upstream& upstream) {
         upstream.route("/odds/i.asp", reliability::misbehaving(test_support::misbehaviour::never_answer));
         return upstream.url("/");
     },
     R"(upstream GET http://127\.0\.0\.1:PORT/odds/i\.asp: timeout after (5\d\d|6\d\d|7\d\d) ms)"},
    {"not_2xx",
     [](fake_upstream& upstream) {
         upstream.route("/odds/i.asp", reliability::plain("<p>down</p>", 503));
         return upstream.url("/");
     },
     R"(upstream GET http://127\.0\.0\.1:PORT/odds/i\.asp: status 503 after \d+ ms)"},
    {"credentials_left_out",
     [](fake_upstream& upstream) {
         upstream.route("/odds/i.asp", reliability::plain("<p>down</p>", 503));
         return "http://operator:s3cret@" + upstream.url("/").substr(std::string("http://").size());
     },
     R"(upstream GET http://127\.0\.0\.1:PORT/odds/i\.asp: status 503 after \d+ ms)"},
};

class upstream_warnings : public testing::TestWithParam<warning_case> {};

TEST_P(upstream_warnings, a_failed_fetch_writes_one_warning_with_its_reason) {
    fake_upstream upstream;
    const std::string base = GetParam().base(upstream);
    server_process server(limited_site_at(base));
    // The page answers as with empty text, after the warning is written.
    EXPECT_EQ(page_status(server), 200);
    const std::string expected =
        std::regex_replace(GetParam().warning, std::regex("PORT"), std::to_string(upstream.port()));
    const std::vector<std::string> written = warnings(server);
    ASSERT_EQ(written.size(), 1u) << testing::PrintToString(written);
    EXPECT_TRUE(std::regex_match(written[0], std::regex(expected))) << written[0];
    for (const std::string& line : server.event_log()) {
        EXPECT_EQ(line.find("s3cret"), std::string::npos) << line;
    }
}

INSTANTIATE_TEST_SUITE_P(reasons, upstream_warnings, testing::ValuesIn(warning_cases),
                         [](const testing::TestParamInfo<warning_case>& info) { return std::string(info.param.name); });

TEST(upstream_warning_burst, writes_one_entry_then_one_that_counts_those_left_out) {
    constexpr int burst = 20;
    server_process server(limited_site_at(fake_upstream::refused_url()));
    std::vector<std::future<int>> pages;
    for (int i = 0; i < burst; ++i) {
        pages.push_back(std::async(std::launch::async, [&] { return page_status(server); }));
    }
    for (std::future<int>& page : pages) {
        EXPECT_EQ(page.get(), 200);
    }
    ASSERT_EQ(warnings(server).size(), 1u) << testing::PrintToString(warnings(server));

    // Past the 10 s of the first entry.
    std::this_thread::sleep_for(10500ms);
    EXPECT_EQ(page_status(server), 200);
    const std::vector<std::string> written = warnings(server);
    ASSERT_EQ(written.size(), 2u) << testing::PrintToString(written);
    EXPECT_TRUE(std::regex_match(written[1], std::regex(R"(upstream GET .*: refused after \d+ ms \()" +
                                                        std::to_string(burst - 1) + R"( more left out\))")))
        << written[1];
}

}  // namespace
