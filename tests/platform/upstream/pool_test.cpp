// The pool of idle upstream connections: which kept connection a fetch
// takes, which one a full pool lets go, and that a connection the upstream
// closed or that idled too long is never taken.

#include "platform/upstream/pool.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

namespace {

using namespace std::chrono_literals;
using platform::connection_pool;
using platform::upstream_connection;
using platform::upstream_url;
using tcp = boost::asio::ip::tcp;

upstream_url url(const std::string& text) { return *upstream_url::parse(text); }

// Connections to a listener of the test's own, each with its far end kept
// so that a test can close it.
class loopback {
public:
    std::unique_ptr<upstream_connection> connect() {
        auto made = std::make_unique<upstream_connection>(io, nullptr);
        made->socket.connect(acceptor_.local_endpoint());
        far_ends_.push_back(acceptor_.accept());
        return made;
    }
    void close_far_end(std::size_t number) { far_ends_.at(number).close(); }

    boost::asio::io_context io{1};

private:
    tcp::acceptor acceptor_{io, tcp::endpoint(boost::asio::ip::address_v4::loopback(), 0)};
    std::vector<tcp::socket> far_ends_;
};

const connection_pool::clock::time_point start{};

struct take_case {
    const char* name;
    std::string asked;
    bool verify;
    bool taken;
};

void PrintTo(const take_case& c, std::ostream* os) { *os << c.name; }

class take_cases : public testing::TestWithParam<take_case> {};

TEST_P(take_cases, a_fetch_takes_only_a_connection_to_its_own_host) {
    const take_case& c = GetParam();
    loopback upstream;
    auto pool = std::make_shared<connection_pool>(4);
    std::unique_ptr<upstream_connection> kept = upstream.connect();
    const upstream_connection* kept_at = kept.get();
    pool->keep(url("http://127.0.0.1:8081/a"), true, std::move(kept), start);
    const std::unique_ptr<upstream_connection> taken = pool->take(url(c.asked), c.verify, start + 1s);
    EXPECT_EQ(taken.get() == kept_at && taken != nullptr, c.taken);
    EXPECT_EQ(pool->idle(), c.taken ? 0u : 1u);
}

INSTANTIATE_TEST_SUITE_P(
    pool, take_cases,
    testing::Values(take_case{"same_host_other_path", "http://127.0.0.1:8081/b?x=1", true, true},
                    take_case{"other_port", "http://127.0.0.1:8082/a", true, false},
                    take_case{"other_host", "http://localhost:8081/a", true, false},
                    take_case{"other_scheme", "https://127.0.0.1:8081/a", true, false},
                    take_case{"certificate_not_checked", "http://127.0.0.1:8081/a", false, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(pool, takes_the_connection_used_last_first) {
    loopback upstream;
    auto pool = std::make_shared<connection_pool>(4);
    std::unique_ptr<upstream_connection> first = upstream.connect();
    std::unique_ptr<upstream_connection> second = upstream.connect();
    const upstream_connection* second_at = second.get();
    pool->keep(url("http://127.0.0.1:8081/"), true, std::move(first), start);
    pool->keep(url("http://127.0.0.1:8081/"), true, std::move(second), start + 1s);
    EXPECT_EQ(pool->take(url("http://127.0.0.1:8081/"), true, start + 2s).get(), second_at);
}

TEST(pool, a_full_pool_lets_the_connection_idle_longest_go) {
    loopback upstream;
    auto pool = std::make_shared<connection_pool>(2);
    pool->keep(url("http://127.0.0.1:1/"), true, upstream.connect(), start);
    pool->keep(url("http://127.0.0.1:2/"), true, upstream.connect(), start + 1s);
    pool->keep(url("http://127.0.0.1:3/"), true, upstream.connect(), start + 2s);
    EXPECT_EQ(pool->idle(), 2u);
    EXPECT_EQ(pool->take(url("http://127.0.0.1:1/"), true, start + 3s), nullptr);
    EXPECT_NE(pool->take(url("http://127.0.0.1:2/"), true, start + 3s), nullptr);
    EXPECT_NE(pool->take(url("http://127.0.0.1:3/"), true, start + 3s), nullptr);
}

TEST(pool, keeps_nothing_when_it_may_keep_none) {
    loopback upstream;
    auto pool = std::make_shared<connection_pool>(0);
    pool->keep(url("http://127.0.0.1:8081/"), true, upstream.connect(), start);
    EXPECT_EQ(pool->idle(), 0u);
}

TEST(pool, a_connection_idle_past_its_lifetime_is_not_taken) {
    loopback upstream;
    auto pool = std::make_shared<connection_pool>(4);
    pool->keep(url("http://127.0.0.1:8081/"), true, upstream.connect(), start);
    EXPECT_EQ(pool->take(url("http://127.0.0.1:8081/"), true, start + connection_pool::idle_lifetime), nullptr);
    EXPECT_EQ(pool->idle(), 0u);
}

// The upstream's close is seen twice over: by the idle watch, which lets
// the connection go as soon as the loop runs, and as the connection is
// taken, before the loop has run.
TEST(pool, a_connection_the_upstream_closed_is_not_taken) {
    loopback upstream;
    auto pool = std::make_shared<connection_pool>(4);
    pool->keep(url("http://127.0.0.1:1/"), true, upstream.connect(), start);
    pool->keep(url("http://127.0.0.1:2/"), true, upstream.connect(), start);
    upstream.close_far_end(0);
    upstream.close_far_end(1);
    while (pool->idle() == 2) {
        upstream.io.run_one();
    }
    EXPECT_EQ(pool->idle(), 1u);
    EXPECT_EQ(pool->take(url("http://127.0.0.1:1/"), true, start), nullptr);
    EXPECT_EQ(pool->take(url("http://127.0.0.1:2/"), true, start), nullptr);
}

}  // namespace
