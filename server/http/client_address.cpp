#include "server/http/client_address.hpp"

#include <algorithm>
#include <optional>
#include <stdexcept>

namespace server {

namespace asio = boost::asio;
using asio::ip::address;

namespace {

// An IPv4 address mapped into IPv6 as the IPv4 address, and an IPv6
// address without its zone: what a range is matched against.
address matched_form(const address& given) {
    if (!given.is_v6()) {
        return given;
    }
    const asio::ip::address_v6 v6 = given.to_v6();
    if (v6.is_v4_mapped()) {
        return asio::ip::make_address_v4(asio::ip::v4_mapped, v6);
    }
    return asio::ip::address_v6(v6.to_bytes());
}

bool is_port(std::string_view text) {
    return !text.empty() && text.size() <= 5 && text.find_first_not_of("0123456789") == std::string_view::npos;
}

// One entry of X-Forwarded-For: an address, "[IPv6]" or an address with a
// port ("192.0.2.1:4711", "[2001:db8::1]:4711"); none for anything else.
std::optional<address> forwarded_entry(std::string_view text) {
    const std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) {
        return std::nullopt;
    }
    text = text.substr(first, text.find_last_not_of(" \t") + 1 - first);
    boost::system::error_code ec;
    const address plain = asio::ip::make_address(text, ec);
    if (!ec) {
        return plain;
    }
    if (text.front() == '[') {
        const std::size_t close = text.find(']');
        const std::string_view after = close == std::string_view::npos ? "" : text.substr(close + 1);
        if (close == std::string_view::npos ||
            (!after.empty() && !(after.front() == ':' && is_port(after.substr(1))))) {
            return std::nullopt;
        }
        const asio::ip::address_v6 v6 = asio::ip::make_address_v6(text.substr(1, close - 1), ec);
        return ec ? std::nullopt : std::optional<address>(v6);
    }
    const std::size_t colon = text.find(':');
    if (colon == std::string_view::npos || !is_port(text.substr(colon + 1))) {
        return std::nullopt;
    }
    const asio::ip::address_v4 v4 = asio::ip::make_address_v4(text.substr(0, colon), ec);
    return ec ? std::nullopt : std::optional<address>(v4);
}

}  // namespace

trusted_proxies::trusted_proxies(std::span<const std::string> entries) {
    for (const std::string& entry : entries) {
        boost::system::error_code ec;
        if (entry.find('/') == std::string::npos) {
            const address one = asio::ip::make_address(entry, ec);
            if (!ec) {
                const address matched = matched_form(one);
                if (matched.is_v4()) {
                    v4_.emplace_back(matched.to_v4(), 32);
                } else {
                    v6_.emplace_back(matched.to_v6(), 128);
                }
                continue;
            }
        } else if (entry.find(':') == std::string::npos) {
            const asio::ip::network_v4 range = asio::ip::make_network_v4(entry, ec);
            if (!ec) {
                v4_.push_back(range.canonical());
                continue;
            }
        } else {
            const asio::ip::network_v6 range = asio::ip::make_network_v6(entry, ec);
            if (!ec) {
                v6_.push_back(range.canonical());
                continue;
            }
        }
        throw std::invalid_argument("\"" + entry + "\" is neither an IP address nor a CIDR range");
    }
}

bool trusted_proxies::trusts(const address& given) const {
    const address matched = matched_form(given);
    if (matched.is_v4()) {
        return std::ranges::any_of(v4_, [&](const asio::ip::network_v4& range) {
            return asio::ip::network_v4(matched.to_v4(), range.prefix_length()).canonical() == range;
        });
    }
    return std::ranges::any_of(v6_, [&](const asio::ip::network_v6& range) {
        return asio::ip::network_v6(matched.to_v6(), range.prefix_length()).canonical() == range;
    });
}

address forwarded_client(const address& peer, std::string_view forwarded_for, const trusted_proxies& trusted) {
    address client = peer;
    std::string_view rest = forwarded_for;
    bool more = !rest.empty();
    while (more && trusted.trusts(client)) {
        const std::size_t comma = rest.rfind(',');
        more = comma != std::string_view::npos;
        const std::string_view entry = more ? rest.substr(comma + 1) : rest;
        rest = rest.substr(0, more ? comma : 0);
        const std::optional<address> hop = forwarded_entry(entry);
        if (!hop) {
            break;  // what lies beyond it cannot be told apart from what a client wrote
        }
        client = *hop;
    }
    return client;
}

}  // namespace server
