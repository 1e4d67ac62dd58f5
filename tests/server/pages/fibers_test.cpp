// The page fibers of one I/O thread: pages under way up to the cap and the
// rest in line, each with its own locals across its waits, resumed from any
// thread, unwound when the loop ends; and the upstream fetches they make on
// the thread's upstream client, which must end as the fetches of a page that
// blocks its thread do.

#include "server/pages/fibers.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <boost/asio/io_context.hpp>

#include "platform/codec/codec.hpp"
#include "platform/components/http_client.hpp"
#include "platform/host/host.hpp"
#include "platform/host/page_locals.hpp"
#include "platform/host/page_settings.hpp"
#include "tests/support/fake_upstream.hpp"

namespace {

using platform::variant;
using test_support::fake_upstream;
using test_support::misbehaviour;
using test_support::upstream_answer;

// Runs pages on a loop of the calling thread until each has ended.
void run_pages(std::size_t most, const std::vector<std::function<void()>>& pages) {
    boost::asio::io_context io{1};
    server::page_fibers fibers(io, most);
    std::size_t ended = 0;
    for (const std::function<void()>& page : pages) {
        fibers.start([&, page] {
            page();
            if (++ended == pages.size()) {
                io.stop();
            }
        });
    }
    if (ended < pages.size()) {
        io.run();
    }
}

// A page that suspends until the test resumes it.
struct held_pages {
    std::vector<platform::page_host::resumption> held;
    void hold() {
        platform::page_host& host = *platform::current_page_locals().host;
        held.push_back(host.resumption_of_running_page());
        host.suspend();
    }
};

TEST(page_fibers, runs_up_to_the_cap_and_the_rest_in_line_in_order) {
    boost::asio::io_context io{1};
    std::vector<int> started;
    held_pages pages;
    server::page_fibers fibers(io, 2);
    for (int i = 0; i < 4; ++i) {
        fibers.start([&, i] {
            started.push_back(i);
            pages.hold();
        });
    }
    EXPECT_EQ(started, (std::vector<int>{0, 1}));
    pages.held[1]();
    io.poll();
    EXPECT_EQ(started, (std::vector<int>{0, 1, 2}));
    pages.held[0]();
    io.restart();
    io.poll();
    EXPECT_EQ(started, (std::vector<int>{0, 1, 2, 3}));
}

// Two pages on one thread, each suspended while the other runs: each sees
// its own request's context again when it goes on.
TEST(page_fibers, each_page_keeps_its_own_locals_across_its_waits) {
    platform::request_objects hosts[2] = {platform::make_request_objects(""), platform::make_request_objects("")};
    platform::object_ref seen[2];
    held_pages pages;
    boost::asio::io_context io{1};
    server::page_fibers fibers(io, 8);
    for (int i = 0; i < 2; ++i) {
        fibers.start([&, i] {
            const platform::context_scope scope(hosts[i].context);
            pages.hold();
            seen[i] = platform::get_object_context();
        });
    }
    EXPECT_EQ(platform::get_object_context(), nullptr);  // the loop's own
    pages.held[1]();
    pages.held[0]();
    io.poll();
    EXPECT_EQ(seen[0], hosts[0].context);
    EXPECT_EQ(seen[1], hosts[1].context);
}

// The second page waits in line and runs in what the first one ended in.
TEST(page_fibers, a_page_after_an_ended_one_starts_with_locals_of_its_own) {
    const std::size_t key = platform::new_page_local_key();
    std::vector<int> found;
    run_pages(1, {[&] {
                      found.push_back(platform::current_page_locals().get<int>(key));
                      platform::current_page_locals().get<int>(key) = 7;
                  },
                  [&] { found.push_back(platform::current_page_locals().get<int>(key)); }});
    EXPECT_EQ(found, (std::vector<int>{0, 0}));
}

TEST(page_fibers, a_page_resumed_from_another_thread_goes_on_on_its_own) {
    boost::asio::io_context io{1};
    server::page_fibers fibers(io, 8);
    held_pages pages;
    std::thread::id went_on;
    fibers.start([&] {
        pages.hold();
        went_on = std::this_thread::get_id();
        io.stop();
    });
    std::thread([&] { pages.held[0](); }).join();
    io.run();
    EXPECT_EQ(went_on, std::this_thread::get_id());
}

// The server stopping past its grace ends the fibers with pages still
// waiting: their stacks unwind, so what they hold is let go.
TEST(page_fibers, pages_still_waiting_unwind_when_the_fibers_end) {
    auto held_by_page = std::make_shared<int>(0);
    held_pages pages;
    bool went_on = false;
    {
        boost::asio::io_context io{1};
        server::page_fibers fibers(io, 8);
        fibers.start([&, kept = held_by_page] {
            const std::shared_ptr<int> on_the_stack = kept;
            pages.hold();
            went_on = true;
        });
        EXPECT_EQ(held_by_page.use_count(), 3);
    }
    EXPECT_EQ(held_by_page.use_count(), 1);
    EXPECT_FALSE(went_on);
}

// ---------------------------------------------------------------- fetches on the loop

struct outcome {
    std::int32_t ready_state = 0;
    std::int32_t status = 0;
    std::string body;
    std::optional<std::int32_t> failure;  // the number send failed with

    bool operator==(const outcome&) const = default;
};

outcome fetch(const std::string& url) {
    platform::http_client client;
    const variant open_args[] = {variant(u"GET"), variant(platform::from_utf8(url)), variant(false), variant(u""),
                                 variant(u"")};
    client.call("open", open_args);
    outcome got;
    try {
        client.call("send", {});
    } catch (const platform::failure& f) {
        got.failure = f.number();
    }
    got.ready_state = client.get("readyState").to_i32();
    got.status = client.get("status").to_i32();
    const platform::bytes& body = client.get("responseBody").as_bytes();
    got.body.assign(body.begin(), body.end());
    return got;
}

class fetches_on_the_loop : public testing::Test {
protected:
    void SetUp() override { platform::set_fetch({500, 1000, 1000}); }
    void TearDown() override { platform::set_fetch({}); }
};

struct answer_case {
    const char* name;
    upstream_answer answer;
};

void PrintTo(const answer_case& c, std::ostream* os) { *os << c.name; }

upstream_answer answer(std::string body, bool gzip = false) {
    upstream_answer made;
    made.body = std::move(body);
    made.gzip = gzip;
    return made;
}

upstream_answer misbehaving(misbehaviour how) {
    upstream_answer made = answer("cut");
    made.how = how;
    return made;
}

class same_outcome : public fetches_on_the_loop, public testing::WithParamInterface<answer_case> {};

TEST_P(same_outcome, as_a_fetch_that_blocks_its_thread) {
    fake_upstream upstream;
    upstream.route("/page", GetParam().answer);
    upstream.route("/moved", test_support::redirect_to("/page"));
    for (const std::string& url : {upstream.url("/page"), upstream.url("/moved")}) {
        const outcome blocking = fetch(url);
        outcome on_the_loop;
        run_pages(8, {[&] { on_the_loop = fetch(url); }});
        EXPECT_EQ(on_the_loop, blocking) << url;
    }
}

INSTANTIATE_TEST_SUITE_P(
    page_fibers, same_outcome,
    testing::Values(answer_case{"ok", answer("<p>x</p>")},
                    answer_case{"status_404", {404, {}, "not here", {}, false, misbehaviour::none}},
                    answer_case{"gzip", answer(std::string(900, 'g'), true)},
                    answer_case{"over_the_size_limit", answer(std::string(1001, 'x'))},
                    answer_case{"gzip_over_the_size_limit", answer(std::string(100000, 'x'), true)},
                    answer_case{"no_answer_in_time", misbehaving(misbehaviour::never_answer)},
                    answer_case{"hung_up", misbehaving(misbehaviour::hang_up)},
                    answer_case{"cut_short", misbehaving(misbehaviour::cut_short)},
                    answer_case{"broken_chunked", misbehaving(misbehaviour::broken_chunked)}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(fetches_on_the_loop, a_refused_connection_fails_the_fetch) {
    outcome got;
    run_pages(8, {[&] { got = fetch(fake_upstream::refused_url()); }});
    EXPECT_EQ(got.failure, platform::fetch_failed_number);
    EXPECT_EQ(got.ready_state, 1);
}

// Pages on one thread wait for their upstream together: each transfer in
// flight needs a connection of its own, so the upstream sees as many
// connections as pages; one after the other, they share one.
TEST_F(fetches_on_the_loop, pages_of_one_thread_wait_together_and_share_kept_connections) {
    platform::set_fetch({500, 10000, 1000});
    constexpr std::size_t page_count = 6;
    for (const bool at_once : {true, false}) {
        SCOPED_TRACE(at_once ? "at once" : "one after the other");
        fake_upstream upstream;
        upstream_answer slow = answer("odds");
        slow.delay = std::chrono::milliseconds(300);
        upstream.route("/i.asp", slow);
        std::vector<outcome> got(page_count);
        std::vector<std::function<void()>> pages;
        for (std::size_t i = 0; i < page_count; ++i) {
            pages.push_back([&, i] { got[i] = fetch(upstream.url("/i.asp")); });
        }
        run_pages(at_once ? page_count : 1, pages);
        for (const outcome& each : got) {
            EXPECT_EQ(each.body, "odds");
        }
        EXPECT_EQ(upstream.connections(), at_once ? page_count : 1);
    }
}

// The server stopping past its grace may end the fibers while a page's GET
// is in flight: the page unwinds, and the GET's outcome, arriving later on
// the same loop, finds nothing of the page to resume.
TEST_F(fetches_on_the_loop, a_get_in_flight_is_dropped_when_the_fibers_end) {
    platform::set_fetch({500, 10000, 1000});
    fake_upstream upstream;
    upstream_answer slow = answer("odds");
    slow.delay = std::chrono::milliseconds(200);
    upstream.route("/i.asp", slow);
    bool went_on = false;
    boost::asio::io_context io{1};
    {
        server::page_fibers fibers(io, 8);
        fibers.start([&] {
            fetch(upstream.url("/i.asp"));
            went_on = true;
        });
        io.run_for(std::chrono::milliseconds(50));
        ASSERT_EQ(upstream.requests().size(), 1u);
    }
    io.restart();
    io.run_for(std::chrono::milliseconds(400));
    EXPECT_FALSE(went_on);
}

// With coalescing, pages of one thread that join a GET in flight suspend
// for its outcome: were they to block the thread, the GET they wait for
// could never end.
TEST_F(fetches_on_the_loop, coalesced_pages_of_one_thread_share_one_get) {
    platform::set_fetch({500, 10000, 1000, true});
    fake_upstream upstream;
    upstream_answer slow = answer("odds");
    slow.delay = std::chrono::milliseconds(300);
    upstream.route("/i.asp", slow);
    std::vector<outcome> got(4);
    std::vector<std::function<void()>> pages;
    for (std::size_t i = 0; i < got.size(); ++i) {
        pages.push_back([&, i] { got[i] = fetch(upstream.url("/i.asp")); });
    }
    run_pages(got.size(), pages);
    for (const outcome& each : got) {
        EXPECT_EQ(each.body, "odds");
    }
    EXPECT_EQ(upstream.requests().size(), 1u);
}

}  // namespace
