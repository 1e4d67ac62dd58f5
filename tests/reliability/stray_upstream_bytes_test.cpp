// Page views of a running server, one I/O thread and so one set of kept
// upstream connections: an upstream that writes what no request asked for
// (a late answer, bytes past a long body, the rest of a 101, an idle
// timeout's 408) or closes a kept connection never makes a later page show
// another request's document.

#include <gtest/gtest.h>

#include <pthread.h>
#include <sched.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "tests/reliability/client.hpp"
#include "tests/reliability/server_process.hpp"
#include "tests/support/fake_upstream.hpp"

namespace {

using namespace std::chrono_literals;
using reliability::get_request;
using reliability::response_read;
using reliability::server_process;
using test_support::answer_then;
using test_support::fake_upstream;
using test_support::misbehaviour;
using test_support::upstream_answer;

constexpr const char* planted = "HTTP/1.1 200 OK\r\nContent-Length: 7\r\n\r\nplanted";

// The server runs one I/O thread per processor it may use: started from a
// thread held to one processor, it runs one.
std::unique_ptr<server_process> server_on_one_thread(const std::string& base) {
    cpu_set_t had;
    pthread_getaffinity_np(pthread_self(), sizeof had, &had);
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(sched_getcpu(), &one);
    pthread_setaffinity_np(pthread_self(), sizeof one, &one);
    auto server = std::make_unique<server_process>(reliability::site_at(base));
    pthread_setaffinity_np(pthread_self(), sizeof had, &had);
    return server;
}

// The two feed pages relay their upstream documents byte for byte.
constexpr const char* feed = "/js/livescore.asp";
constexpr const char* whole_feed = "/js/livescore_all.asp";

upstream_answer switching_protocols() {
    upstream_answer made = answer_then("", planted);
    made.status = 101;
    return made;
}

upstream_answer closed_while_idle() {
    upstream_answer made = answer_then("<live/>", "", 20ms);
    made.how = misbehaviour::close_while_idle;
    return made;
}

struct stray_case {
    const char* name;
    upstream_answer first;   // the first view's upstream answer
    std::string first_page;  // what that view shows
};

void PrintTo(const stray_case& c, std::ostream* os) { *os << c.name; }

class stray_upstream_bytes : public testing::TestWithParam<stray_case> {};

TEST_P(stray_upstream_bytes, never_reach_a_later_page) {
    const stray_case& c = GetParam();
    fake_upstream upstream;
    upstream.route("/score/js/livescore.xml", c.first);
    const std::unique_ptr<server_process> server = server_on_one_thread(upstream.url("/"));
    EXPECT_EQ(reliability::exchange(server->port(), get_request(feed), 5s).body, c.first_page);
    std::this_thread::sleep_for(200ms);

    upstream.route("/score/js/livescore.xml", answer_then("<live>one</live>"));
    upstream.route("/score/js/livescore_all.xml", answer_then("<live>all</live>"));
    for (int view = 0; view < 4; ++view) {
        const bool whole = view % 2 == 0;
        const response_read read = reliability::exchange(server->port(), get_request(whole ? whole_feed : feed), 5s);
        EXPECT_EQ(read.body, whole ? "<live>all</live>" : "<live>one</live>") << "view " << view;
    }
    const bool well_behaved = c.first.unasked.empty() && c.first.how == misbehaviour::none && c.first.status == 200;
    EXPECT_EQ(upstream.connections(), well_behaved ? 1u : 2u);
}

INSTANTIATE_TEST_SUITE_P(
    kept_upstream, stray_upstream_bytes,
    testing::Values(stray_case{"well_behaved", answer_then("<live/>"), "<live/>"},
                    stray_case{"late_answer", answer_then(std::string(25, 'f'), planted, 20ms), std::string(25, 'f')},
                    stray_case{"answer_past_a_long_body", answer_then(std::string(40 * 1024, 'f'), planted),
                               std::string(40 * 1024, 'f')},
                    stray_case{"switching_protocols", switching_protocols(), ""},
                    stray_case{"closed_while_idle", closed_while_idle(), "<live/>"},
                    stray_case{"idle_timeout_answer",
                               answer_then("<live/>", "HTTP/1.1 408 Request Timeout\r\nContent-Length: 0\r\n\r\n", 50ms),
                               "<live/>"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
