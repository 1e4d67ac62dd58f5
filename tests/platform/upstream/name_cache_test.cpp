// The upstream client's cache of looked-up names: found within their
// lifetime, for their own host and port only, and renewed by a new lookup.

#include "platform/upstream/name_cache.hpp"

#include <gtest/gtest.h>

#include <chrono>

namespace {

using namespace std::chrono_literals;
using platform::name_cache;
using tcp = boost::asio::ip::tcp;

name_cache::endpoint_list endpoints(unsigned short port) {
    return name_cache::endpoint_list::create(tcp::endpoint(boost::asio::ip::address_v4::loopback(), port),
                                             "upstream.test", std::to_string(port));
}

const name_cache::clock::time_point start{};

TEST(name_cache, finds_a_name_for_its_lifetime_and_not_after) {
    name_cache names;
    names.learn("upstream.test", "80", endpoints(80), start);
    ASSERT_NE(names.known("upstream.test", "80", start + 9s), nullptr);
    EXPECT_EQ(names.known("upstream.test", "80", start + 9s)->begin()->endpoint().port(), 80);
    EXPECT_EQ(names.known("upstream.test", "80", start + name_cache::name_lifetime), nullptr);
}

TEST(name_cache, keeps_each_host_and_port_apart) {
    name_cache names;
    names.learn("upstream.test", "80", endpoints(80), start);
    EXPECT_EQ(names.known("upstream.test", "8080", start), nullptr);
    EXPECT_EQ(names.known("other.test", "80", start), nullptr);
}

TEST(name_cache, a_new_lookup_replaces_the_addresses_and_their_lifetime) {
    name_cache names;
    names.learn("upstream.test", "80", endpoints(80), start);
    names.learn("upstream.test", "80", endpoints(81), start + 5s);
    const name_cache::endpoint_list* found = names.known("upstream.test", "80", start + 12s);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->size(), 1u);
    EXPECT_EQ(found->begin()->endpoint().port(), 81);
}

}  // namespace
