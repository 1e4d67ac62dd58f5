// A kept upstream connection serves the next page only when the upstream
// has said nothing since its last answer: bytes that no request asked for
// (a late answer, an idle timeout's 408, another protocol after a 101) or
// its close make it go, and the next page's GET goes over a new one. Each
// page then holds its own document, never the one before it.

#include <gtest/gtest.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "platform/codec/codec.hpp"
#include "platform/components/http_client.hpp"
#include "platform/host/page_locals.hpp"
#include "platform/host/page_settings.hpp"
#include "server/pages/fibers.hpp"
#include "tests/support/fake_upstream.hpp"

namespace {

using namespace std::chrono_literals;
using platform::variant;
using test_support::answer_then;
using test_support::fake_upstream;
using test_support::misbehaviour;
using test_support::upstream_answer;

// A whole answer that a page must never show.
constexpr const char* planted = "HTTP/1.1 200 OK\r\nContent-Length: 7\r\n\r\nplanted";

// The body a page's fetch got, or nullopt when the fetch failed.
std::optional<std::string> fetch(const std::string& url) {
    platform::http_client client;
    const variant open_args[] = {variant(u"GET"), variant(platform::from_utf8(url)), variant(false), variant(u""),
                                 variant(u"")};
    client.call("open", open_args);
    try {
        client.call("send", {});
    } catch (const platform::failure&) {
        return std::nullopt;
    }
    const platform::bytes& body = client.get("responseBody").as_bytes();
    return std::string(body.begin(), body.end());
}

// How a page waits between its views: on a timer, the loop serving
// meanwhile, or holding its thread, so that the loop sees nothing until
// the next fetch.
enum class pause { loop_runs, thread_held };

void wait_as(pause how, boost::asio::io_context& io, std::chrono::milliseconds length) {
    if (how == pause::thread_held) {
        std::this_thread::sleep_for(length);
        return;
    }
    platform::page_host& host = *platform::current_page_locals().host;
    boost::asio::steady_timer timer(io, length);
    timer.async_wait([resume = host.resumption_of_running_page()](boost::system::error_code) { resume(); });
    host.suspend();
}

struct stray_case {
    const char* name;
    upstream_answer first;
    bool first_completes;
};

void PrintTo(const stray_case& c, std::ostream* os) { *os << c.name; }

upstream_answer switching_protocols() {
    upstream_answer made = answer_then("", planted);
    made.status = 101;
    made.headers = {{"Upgrade", "websocket"}};
    return made;
}

upstream_answer closed_while_idle() {
    upstream_answer made = answer_then("first", "", 20ms);
    made.how = misbehaviour::close_while_idle;
    return made;
}

class stray_bytes : public testing::TestWithParam<std::tuple<stray_case, pause>> {
protected:
    void SetUp() override { platform::set_fetch({500, 2000, 100000}); }
    void TearDown() override { platform::set_fetch({}); }
};

constexpr int later_views = 4;

// The first view's fetch meets the upstream's stray bytes; the views after
// it, of other documents, each find their own. With a well-behaved
// upstream every view goes over the one connection.
TEST_P(stray_bytes, never_reach_a_later_page) {
    const stray_case& c = std::get<0>(GetParam());
    const pause how = std::get<1>(GetParam());
    const bool well_behaved = c.first.unasked.empty() && c.first.how == misbehaviour::none && c.first.status == 200;
    fake_upstream upstream;
    upstream.route("/first", c.first);
    for (int i = 1; i <= later_views; ++i) {
        upstream.route("/doc" + std::to_string(i), answer_then("document " + std::to_string(i)));
    }
    std::vector<std::optional<std::string>> seen;
    boost::asio::io_context io{1};
    {
        server::page_fibers fibers(io, 1);
        fibers.start([&] {
            seen.push_back(fetch(upstream.url("/first")));
            wait_as(how, io, 200ms);
            for (int i = 1; i <= later_views; ++i) {
                seen.push_back(fetch(upstream.url("/doc" + std::to_string(i))));
                wait_as(how, io, 10ms);
            }
            io.stop();
        });
        io.run();
    }
    ASSERT_EQ(seen.size(), std::size_t{later_views + 1});
    if (c.first_completes) {
        EXPECT_EQ(seen[0], c.first.body);
    } else {
        EXPECT_EQ(seen[0], std::nullopt);
    }
    for (int i = 1; i <= later_views; ++i) {
        EXPECT_EQ(seen[i], "document " + std::to_string(i)) << "view " << i;
    }
    EXPECT_EQ(upstream.connections(), well_behaved ? 1u : 2u);
}

INSTANTIATE_TEST_SUITE_P(
    kept_upstream, stray_bytes,
    testing::Combine(
        testing::Values(
            stray_case{"well_behaved", answer_then("first"), true},
            stray_case{"late_answer", answer_then(std::string(25, 'f'), planted, 20ms), true},
            stray_case{"answer_past_a_long_body", answer_then(std::string(40 * 1024, 'f'), planted), true},
            stray_case{"switching_protocols", switching_protocols(), false},
            stray_case{"closed_while_idle", closed_while_idle(), true},
            stray_case{"idle_timeout_answer",
                       answer_then("first", "HTTP/1.1 408 Request Timeout\r\nContent-Length: 0\r\n\r\n", 50ms), true}),
        testing::Values(pause::loop_runs, pause::thread_held)),
    [](const auto& info) {
        return std::string(std::get<0>(info.param).name) +
               (std::get<1>(info.param) == pause::loop_runs ? "_loop_runs" : "_thread_held");
    });

}  // namespace
