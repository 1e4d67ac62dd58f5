// Many connections at once never mix one request's data into another's
// answer, lose a request or fail one; a stop under load answers what the
// server took up.

#include <gtest/gtest.h>

#include <signal.h>

#include <set>

#include "tests/reliability/load.hpp"
#include "tests/reliability/numbered_matches.hpp"
#include "tests/reliability/server_process.hpp"
#include "tests/support/fake_upstream.hpp"

namespace {

using namespace std::chrono_literals;
using reliability::load;
using reliability::load_report;
using reliability::numbered_matches;
using reliability::server_process;

constexpr std::size_t connections = 256;

TEST(isolation, every_answer_holds_its_own_match_and_none_is_lost) {
    constexpr std::size_t requests = 20000;
    test_support::fake_upstream upstream;
    const numbered_matches matches(upstream, 100000, requests);
    server_process server(reliability::site_at(upstream.url("/")));

    load clients(matches.plan(server.port(), connections, requests));
    const load_report report = clients.finish();

    EXPECT_EQ(report.answered, requests) << report.summary();
    EXPECT_EQ(report.sent, requests) << report.summary();
    std::set<std::size_t> fetched;
    for (const test_support::upstream_request& seen : upstream.requests()) {
        fetched.insert(matches.match_of(seen));
    }
    EXPECT_EQ(fetched.size(), requests);
}

// Whatever the server took up before SIGTERM is answered whole: every
// match that reached the upstream is one whose answer the client read.
// A request that the server never read may meet a closed connection, as
// kept-alive requests may at any time.
TEST(graceful_stop, sigterm_under_load_answers_every_request_taken_up_then_exits_0) {
    constexpr std::size_t most_requests = 40000;
    test_support::fake_upstream upstream;
    const numbered_matches matches(upstream, 500000, most_requests, 10ms);
    server_process server(reliability::site_at(upstream.url("/")));

    load clients(matches.plan(server.port(), connections, most_requests));
    ASSERT_TRUE(clients.wait_for_answers(2000, 120s));
    server.send_signal(SIGTERM);
    const std::optional<int> status = server.wait_exit(30s);
    const load_report report = clients.finish();

    EXPECT_EQ(status, std::optional<int>(0)) << server.error_output();
    EXPECT_EQ(report.wrong + report.cut_short + report.timed_out, 0u) << report.summary();
    const std::set<std::size_t> answered(report.answered_requests.begin(), report.answered_requests.end());
    std::size_t taken_up = 0;
    for (const test_support::upstream_request& seen : upstream.requests()) {
        ++taken_up;
        EXPECT_TRUE(answered.contains(matches.match_of(seen) - matches.first_id()))
            << seen.target << " was fetched for a request whose answer never came";
    }
    EXPECT_GE(taken_up, 2000u);
    RecordProperty("requests_answered", static_cast<int>(report.answered));
    RecordProperty("requests_closed_before_answer", static_cast<int>(report.closed_before_answer));
}

}  // namespace
