// A slow upstream holds pages, never the I/O threads: static files and
// other connections are answered meanwhile, and a stop lets the held pages
// finish.

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/components/registration.hpp"
#include "platform/host/page_locals.hpp"
#include "platform/host/page_settings.hpp"
#include "platform/object/object.hpp"
#include "platform/object/registry.hpp"
#include "tests/support/http_exchange.hpp"
#include "tests/support/running_site.hpp"

namespace {

using server_tests::client_connection;
using server_tests::exchange;
using server_tests::get_request;

// An upstream that answers nothing until the test opens the gate. A page
// waits at it as at a real fetch: suspended, its thread given to others.
struct gate {
    std::mutex mutex;
    std::condition_variable changed;
    bool open = false;
    int waiting = 0;
    std::vector<platform::page_host::resumption> held;

    void wait_open() {
        std::unique_lock lock(mutex);
        ++waiting;
        changed.notify_all();
        if (!open) {
            platform::page_host& host = *platform::current_page_locals().host;
            held.push_back(host.resumption_of_running_page());
            lock.unlock();
            host.suspend();
        }
    }
    void wait_for_waiting(int count) {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return waiting >= count; });
    }
    void let_through() {
        std::vector<platform::page_host::resumption> resumed;
        {
            std::lock_guard lock(mutex);
            open = true;
            resumed.swap(held);
        }
        for (const platform::page_host::resumption& resume : resumed) {
            resume();
        }
    }
};

class held_client : public platform::dispatched<held_client> {
public:
    explicit held_client(std::shared_ptr<gate> g) : gate_(std::move(g)) {}
    static std::span<const platform::member<held_client>> members() {
        static const platform::member<held_client> table[] = {
            {"open", nullptr, nullptr, &held_client::open},
            {"send", nullptr, nullptr, &held_client::send},
            {"readyState", &held_client::ready_state},
            {"responseBody", &held_client::response_body},
        };
        return table;
    }
    platform::variant open(platform::arguments) { return {}; }
    platform::variant send(platform::arguments) {
        gate_->wait_open();
        return {};
    }
    platform::variant ready_state() { return platform::variant(std::int32_t{4}); }
    platform::variant response_body() { return platform::variant(platform::bytes{'<', 'x', '/', '>'}); }

private:
    std::shared_ptr<gate> gate_;
};

class slow_upstream : public testing::Test {
protected:
    slow_upstream() { hold_fetches(); }
    // A site registers the real client as it starts: one started in a test
    // needs the fetches held again.
    void hold_fetches() {
        platform::objects().add("Microsoft.XMLHTTP", [g = upstream_gate] { return std::make_shared<held_client>(g); });
    }
    // Whatever happens, held pages are let go before the server is torn down.
    ~slow_upstream() override {
        upstream_gate->let_through();
        platform::register_components(platform::objects());
    }

    std::shared_ptr<gate> upstream_gate = std::make_shared<gate>();
    server_tests::running_site site{[](server::server_settings& s) { s.most_pages = 2; }};
};

TEST_F(slow_upstream, static_files_and_other_connections_are_answered_meanwhile) {
    // More feed requests than pages may be under way: some held, the rest in line.
    std::vector<std::unique_ptr<client_connection>> feeds;
    for (int i = 0; i < 3; ++i) {
        feeds.push_back(std::make_unique<client_connection>(site.port()));
        feeds.back()->send(get_request("/js/livescore.asp"));
    }
    upstream_gate->wait_for_waiting(2);

    EXPECT_EQ(exchange(site.port(), get_request("/style.css")).body(), server_tests::style_sheet);
    EXPECT_EQ(exchange(site.port(), get_request("/nothing.html")).result_int(), 404);
    EXPECT_EQ(exchange(site.port(), get_request("/style.css", "HEAD"), true).result_int(), 200);

    upstream_gate->let_through();
    for (auto& feed : feeds) {
        EXPECT_EQ(feed->read_response().body(), "<x/>");
    }
}

// The connection's read and idle limits hold while it waits for a client,
// not while its page waits for the upstream.
TEST_F(slow_upstream, page_held_past_its_connections_time_limits_is_answered) {
    server_tests::running_site quick([](server::server_settings& s) {
        s.request_timeout_ms = 100;
        s.keepalive_timeout_ms = 100;
    });
    hold_fetches();
    client_connection held(quick.port());
    held.send(get_request("/js/livescore.asp"));
    upstream_gate->wait_for_waiting(1);
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    upstream_gate->let_through();
    EXPECT_EQ(held.read_response().body(), "<x/>");
    EXPECT_TRUE(held.closed_by_server());
}

TEST_F(slow_upstream, stop_answers_the_requests_in_flight_then_refuses_new_ones) {
    client_connection held(site.port());
    held.send(get_request("/js/livescore.asp"));
    upstream_gate->wait_for_waiting(1);
    client_connection idle(site.port());
    idle.send(get_request("/style.css"));
    EXPECT_EQ(idle.read_response().result_int(), 200);

    std::future<bool> stopped =
        std::async(std::launch::async, [this] { return site.server().stop(std::chrono::seconds(10)); });
    EXPECT_TRUE(idle.closed_by_server());
    upstream_gate->let_through();
    const server_tests::response answered = held.read_response();
    EXPECT_EQ(answered.body(), "<x/>");
    EXPECT_FALSE(answered.keep_alive());
    EXPECT_TRUE(stopped.get());
    EXPECT_THROW(client_connection{site.port()}, boost::system::system_error);
}

}  // namespace
