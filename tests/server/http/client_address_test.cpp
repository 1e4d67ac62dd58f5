// The client that a request names behind trusted fronts: X-Forwarded-For
// read from the right past trusted hops, ignored from anyone else, and
// never taken past an entry that is not an address.

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "server/http/client_address.hpp"

namespace {

using boost::asio::ip::make_address;

struct chain_case {
    const char* name;
    std::vector<std::string> trusted;
    const char* peer;
    const char* forwarded_for;  // the fields joined, as the session joins them
    const char* client;
};

void PrintTo(const chain_case& c, std::ostream* os) { *os << c.name; }

const std::vector<std::string> front_and_lan = {"127.0.0.1", "10.0.0.0/8"};

const chain_case chain_cases[] = {
    {"nothing_trusted", {}, "127.0.0.1", "198.51.100.7", "127.0.0.1"},
    {"untrusted_peer_cannot_name_another", front_and_lan, "203.0.113.9", "198.51.100.7", "203.0.113.9"},
    {"trusted_peer_names_the_client", front_and_lan, "127.0.0.1", "198.51.100.7", "198.51.100.7"},
    {"trusted_peer_without_the_header", front_and_lan, "127.0.0.1", "", "127.0.0.1"},
    {"spoofed_first_hop_is_passed_over", front_and_lan, "127.0.0.1", "6.6.6.6, 198.51.100.7, 10.1.2.3",
     "198.51.100.7"},
    {"spoofed_trusted_hop_before_the_client", front_and_lan, "127.0.0.1", "10.0.0.1, 198.51.100.7", "198.51.100.7"},
    {"all_trusted_names_the_first", front_and_lan, "127.0.0.1", "10.0.0.5, 10.9.9.9", "10.0.0.5"},
    {"range_given_with_host_bits", {"10.1.2.3/8"}, "10.200.0.1", "198.51.100.7", "198.51.100.7"},
    {"outside_the_range", {"10.0.0.0/8"}, "11.0.0.1", "198.51.100.7", "11.0.0.1"},
    {"malformed_last_entry_keeps_the_peer", front_and_lan, "127.0.0.1", "198.51.100.7, garbage", "127.0.0.1"},
    {"malformed_entry_past_a_trusted_hop", front_and_lan, "127.0.0.1", "garbage, 10.0.0.5", "10.0.0.5"},
    {"malformed_entry_past_the_client_is_not_read", front_and_lan, "127.0.0.1", "garbage, 198.51.100.7",
     "198.51.100.7"},
    {"empty_entry", front_and_lan, "127.0.0.1", "198.51.100.7, ", "127.0.0.1"},
    {"ipv4_out_of_range", front_and_lan, "127.0.0.1", "256.1.1.1", "127.0.0.1"},
    {"host_name", front_and_lan, "127.0.0.1", "client.example.net", "127.0.0.1"},
    {"blanks_and_tabs_around", front_and_lan, "127.0.0.1", " \t198.51.100.7 \t", "198.51.100.7"},
    {"ipv4_with_a_port", front_and_lan, "127.0.0.1", "198.51.100.7:4711", "198.51.100.7"},
    {"ipv4_with_a_bad_port", front_and_lan, "127.0.0.1", "198.51.100.7:http", "127.0.0.1"},
    {"ipv6_chain", {"::1", "fd00::/8"}, "::1", "2001:db8::7, fd12::1", "2001:db8::7"},
    {"ipv6_in_brackets_with_a_port", {"::1"}, "::1", "[2001:db8::7]:443", "2001:db8::7"},
    {"ipv6_bracket_left_open", {"::1"}, "::1", "[2001:db8::7", "::1"},
    {"ipv4_in_brackets", {"::1"}, "::1", "[198.51.100.7]", "::1"},
    {"ipv6_range_does_not_take_ipv4", {"::/0"}, "127.0.0.1", "198.51.100.7", "127.0.0.1"},
    {"ipv4_peer_mapped_into_ipv6", front_and_lan, "::ffff:127.0.0.1", "198.51.100.7", "198.51.100.7"},
    {"ipv4_client_behind_an_ipv6_front", {"::1"}, "::1", "198.51.100.7", "198.51.100.7"},
};

class forwarded_chains : public testing::TestWithParam<chain_case> {};

TEST_P(forwarded_chains, name_the_last_untrusted_address) {
    const chain_case& c = GetParam();
    const server::trusted_proxies trusted(c.trusted);
    EXPECT_EQ(server::forwarded_client(make_address(c.peer), c.forwarded_for, trusted), make_address(c.client));
}

INSTANTIATE_TEST_SUITE_P(client_address, forwarded_chains, testing::ValuesIn(chain_cases),
                         [](const testing::TestParamInfo<chain_case>& info) { return std::string(info.param.name); });

TEST(client_address, trusted_proxies_refuse_what_is_not_an_address_or_a_range) {
    for (const char* entry : {"", "localhost", "10.0.0.0/33", "10.0.0.0/", "/8", "fd00::/129", "10.0.0.0/8/8",
                              "10.0.0.0/-1", "::1/x", "1.2.3"}) {
        SCOPED_TRACE(entry);
        EXPECT_THROW(server::trusted_proxies(std::vector<std::string>{entry}), std::invalid_argument);
    }
}

}  // namespace
