// Two instances behind nginx with the site's balancing configuration: one
// killed under load, and no client sees a failed page.

#include <gtest/gtest.h>

#include <signal.h>

#include "tests/reliability/load.hpp"
#include "tests/reliability/nginx_front.hpp"
#include "tests/reliability/numbered_matches.hpp"
#include "tests/reliability/server_process.hpp"
#include "tests/support/fake_upstream.hpp"

namespace {

using namespace std::chrono_literals;
using reliability::load;
using reliability::load_report;
using reliability::nginx_front;
using reliability::numbered_matches;
using reliability::server_process;

TEST(failover, an_instance_killed_under_load_fails_no_page) {
    const std::optional<std::string> nginx = nginx_front::program();
    if (!nginx) {
        GTEST_SKIP() << "no nginx on this machine (scripts/reliability-deps.sh installs it)";
    }
    constexpr std::size_t most_requests = 10000;
    // An upstream for each instance, with the same pages, tells their
    // shares apart.
    test_support::fake_upstream killed_upstream;
    // Both upstreams are filled with the same numbers below, so a page is right whichever instance
    // nginx picks.
    test_support::fake_upstream kept_upstream;
    const numbered_matches matches(killed_upstream, 300000, most_requests);
    const numbered_matches same_matches(kept_upstream, 300000, most_requests);
    server_process killed(reliability::site_at(killed_upstream.url("/")));
    server_process kept(reliability::site_at(kept_upstream.url("/")));
    nginx_front front(*nginx, killed.port(), kept.port());

    load clients(matches.plan(front.port(), 64, most_requests));
    // The kill comes only after 1000 answers, so that both instances are at work by then. A wait
    // that fails is remembered and reported after the load has ended, so the clients are always
    // stopped first.
    bool on_time = clients.wait_for_answers(1000, 60s);
    // Read before the kill, to show that the instance to be killed had a part in the load.
    const std::size_t killed_share = killed_upstream.requests().size();
    // SIGKILL cannot be handled, so the instance finishes nothing and its open connections simply
    // break.
    killed.send_signal(SIGKILL);
    EXPECT_TRUE(killed.wait_exit(10s));
    // The 2000 answers are counted from this moment, so they come after the kill. The 3000 or so
    // needed in all stay well below the 10000 planned.
    on_time = on_time && clients.wait_for_answers(clients.answered_so_far() + 2000, 60s);
    clients.stop();
    const load_report report = clients.finish();
    EXPECT_TRUE(on_time) << report.summary();

    EXPECT_EQ(report.answered, report.sent) << report.summary() << "\n" << front.error_log();
    EXPECT_GT(killed_share, 0u) << "the killed instance served nothing before";
    EXPECT_GT(kept_upstream.requests().size(), 0u);
    RecordProperty("requests_answered", static_cast<int>(report.answered));
    RecordProperty("killed_instance_share", static_cast<int>(killed_share));
}

}  // namespace
