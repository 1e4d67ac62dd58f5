// The upstream client tells every outcome from its loop, never from inside
// get(): a page that starts a fetch is not yet off its stack, and a
// completion run there would resume it before it suspended.

#include "platform/upstream/client.hpp"

#include <gtest/gtest.h>

#include <boost/asio/io_context.hpp>
#include <chrono>
#include <optional>
#include <string>

#include "tests/support/fake_upstream.hpp"

namespace {

using namespace std::chrono_literals;
using platform::fetch_fault;
using test_support::fake_upstream;

struct start_case {
    const char* name;
    std::string (*address)(const fake_upstream& upstream);
    fetch_fault fault;
};

std::string not_http(const fake_upstream&) { return "ftp://127.0.0.1/x"; }
std::string refused(const fake_upstream&) { return fake_upstream::refused_url(); }
std::string page_of(const fake_upstream& upstream) { return upstream.url("/page"); }

void PrintTo(const start_case& c, std::ostream* os) { *os << c.name; }

class fetch_start : public testing::TestWithParam<start_case> {};

TEST_P(fetch_start, never_runs_the_completion) {
    const start_case& c = GetParam();
    fake_upstream upstream;
    upstream.route("/page", {200, {}, "page"});
    const std::string url = c.address(upstream);
    boost::asio::io_context io{1};
    platform::upstream_client client(io, 4);
    // Twice: the second fetch of the upstream's page takes the kept
    // connection, and its request goes out at once.
    for (int round = 0; round < 2; ++round) {
        std::optional<platform::upstream_result> outcome;
        client.get({url, "", "", 500ms, 1000ms, 1000, true},
                   [&](platform::upstream_result result) { outcome = std::move(result); });
        EXPECT_FALSE(outcome) << "round " << round;
        io.restart();
        while (!outcome) {
            io.run_one();
        }
        EXPECT_EQ(outcome->fault, c.fault) << outcome->reason;
    }
    EXPECT_EQ(upstream.connections(), c.address == page_of ? 1u : 0u);
}

INSTANTIATE_TEST_SUITE_P(upstream_client, fetch_start,
                         testing::Values(start_case{"not_http", not_http, fetch_fault::bad_address},
                                         start_case{"refused", refused, fetch_fault::refused},
                                         start_case{"answered", page_of, fetch_fault::none}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
