// The long runs, for GOLVIA_SOAK_SECONDS each (`make soak`; a few seconds
// in `make test`): a mixed load of checked pages and pages whose upstream
// misbehaves, with the server's memory watched for growth; and instances
// killed and restarted in turn behind nginx while clients keep asking.

#include <gtest/gtest.h>

#include <signal.h>

#include <cstdlib>
#include <thread>

#include "tests/reliability/fault_answers.hpp"
#include "tests/reliability/load.hpp"
#include "tests/reliability/nginx_front.hpp"
#include "tests/reliability/numbered_matches.hpp"
#include "tests/reliability/server_process.hpp"
#include "tests/support/fake_upstream.hpp"

namespace {

using namespace std::chrono_literals;
using reliability::load;
using reliability::load_report;
using reliability::numbered_matches;
using reliability::server_process;
using std::chrono::steady_clock;

std::chrono::seconds soak_time() {
    const char* given = std::getenv("GOLVIA_SOAK_SECONDS");
    return std::chrono::seconds(given ? std::atoi(given) : 3);
}

// After the first third of the run the server has met every kind of
// request; from then on its memory may grow by no more than this.
constexpr std::size_t memory_growth_kib = 64 * 1024;

// Pages whose upstream document misbehaves, each in its own way.
struct faulty_page {
    const char* path;
    const char* document;
    test_support::upstream_answer answer;
};

TEST(soak, mixed_load_with_upstream_faults_keeps_answers_right_and_memory_flat) {
    test_support::fake_upstream upstream;
    const numbered_matches matches(upstream, 700000, 5000);
    const faulty_page faulty_pages[] = {
        {"/js/livescore.asp", "/score/js/livescore.xml", reliability::inflating_gzip()},
        {"/js/livescore_all.asp", "/score/js/livescore_all.xml",
         reliability::misbehaving(test_support::misbehaviour::never_answer)},
        {"/print.asp", "/score/data/mivo_table.htm", reliability::misbehaving(test_support::misbehaviour::cut_short)},
        {"/readOddsData.asp", "/odds/i.asp", test_support::redirect_to("/odds/i.asp")},
        {"/next.asp", "/score/data/fixture.htm", reliability::misbehaving(test_support::misbehaviour::broken_chunked)},
        {"/finish.asp", "/score/last.html", reliability::plain(std::string(1024 * 1024, 'x'))},
        {"/odds.asp", "/odds/", reliability::plain("<p>failed</p>", 500)},
    };
    for (const faulty_page& page : faulty_pages) {
        upstream.route(page.document, page.answer);
    }
    reliability::settings_lines settings = reliability::site_at(upstream.url("/"));
    settings.insert(settings.end(), {{"upstream_timeout_ms", "1000"}, {"upstream_max_bytes", "262144"}});
    server_process server(settings);

    load checked(matches.plan(server.port(), 128, 0));
    reliability::load_plan faults;
    faults.port = server.port();
    faults.connections = 16;
    faults.target = [&](std::size_t i) { return std::string(faulty_pages[i % std::size(faulty_pages)].path); };
    faults.check = [](std::size_t, const reliability::response_read& read) {
        return read.status == 200 ? std::string() : "status " + std::to_string(read.status);
    };
    load faulty(faults);

    const steady_clock::time_point start = steady_clock::now();
    const steady_clock::time_point settled = start + soak_time() / 3;
    std::size_t settled_peak = 0;
    std::size_t later_peak = 0;
    while (steady_clock::now() < start + soak_time()) {
        std::this_thread::sleep_for(250ms);
        std::size_t& peak = steady_clock::now() < settled ? settled_peak : later_peak;
        peak = std::max(peak, server.resident_kib());
    }
    checked.stop();
    faulty.stop();
    const load_report checked_report = checked.finish();
    const load_report faulty_report = faulty.finish();

    EXPECT_EQ(checked_report.answered, checked_report.sent) << checked_report.summary();
    EXPECT_EQ(faulty_report.answered, faulty_report.sent) << faulty_report.summary();
    if (reliability::memory_shows_what_is_held) {
        EXPECT_LT(later_peak, settled_peak + memory_growth_kib) << "settled at " << settled_peak << " KiB";
    }
    RecordProperty("checked_requests", static_cast<int>(checked_report.answered));
    RecordProperty("faulty_requests", static_cast<int>(faulty_report.answered));
    RecordProperty("settled_memory_kib", static_cast<int>(settled_peak));
    RecordProperty("later_memory_kib", static_cast<int>(later_peak));
}

// Each instance in turn is killed and, a second later, started again on its
// port. nginx leaves a failed instance alone for 10 s: a cycle of 12 s gives
// the other time to be taken back before it is killed in its turn.
TEST(soak, instances_killed_and_restarted_in_turn_behind_nginx_fail_no_page) {
    const std::optional<std::string> nginx = reliability::nginx_front::program();
    if (!nginx) {
        GTEST_SKIP() << "no nginx on this machine (scripts/reliability-deps.sh installs it)";
    }
    test_support::fake_upstream upstream;
    const numbered_matches matches(upstream, 800000, 5000);
    const reliability::settings_lines settings = reliability::site_at(upstream.url("/"));
    std::unique_ptr<server_process> instances[2] = {std::make_unique<server_process>(settings),
                                                    std::make_unique<server_process>(settings)};
    const unsigned short ports[2] = {instances[0]->port(), instances[1]->port()};
    reliability::nginx_front front(*nginx, ports[0], ports[1]);

    load clients(matches.plan(front.port(), 64, 0));
    const steady_clock::time_point end = steady_clock::now() + soak_time();
    std::size_t kills = 0;
    for (std::size_t turn = 0; steady_clock::now() < end; turn ^= 1) {
        std::this_thread::sleep_for(std::min<steady_clock::duration>(500ms, end - steady_clock::now()));
        instances[turn]->send_signal(SIGKILL);
        ASSERT_TRUE(instances[turn]->wait_exit(10s));
        ++kills;
        std::this_thread::sleep_for(1s);
        reliability::settings_lines same_port = settings;
        same_port.emplace_back("listen", reliability::toml_text("127.0.0.1:" + std::to_string(ports[turn])));
        instances[turn] = std::make_unique<server_process>(same_port);
        std::this_thread::sleep_for(std::min<steady_clock::duration>(10500ms, end - steady_clock::now()));
    }
    clients.stop();
    const load_report report = clients.finish();

    EXPECT_EQ(report.answered, report.sent) << report.summary() << "\n" << front.error_log();
    EXPECT_GT(report.answered, 0u);
    RecordProperty("requests_answered", static_cast<int>(report.answered));
    RecordProperty("instances_killed", static_cast<int>(kills));
}

}  // namespace
