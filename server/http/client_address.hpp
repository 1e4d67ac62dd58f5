#pragma once
// Who the client of a request is when the site stands behind a front
// (nginx, a load balancer) that connects from its own address. Only a
// connection from a trusted proxy (setting trusted_proxies: addresses and
// CIDR ranges) may name the client, in X-Forwarded-For; its entries are
// read from the right, each trusted hop passed over, and the first
// address that is not trusted is the client. From anyone else the header
// is ignored, so a client cannot name itself another.

#include <atomic>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <boost/asio/ip/address.hpp>
#include <boost/asio/ip/network_v4.hpp>
#include <boost/asio/ip/network_v6.hpp>

namespace server {

class trusted_proxies {
public:
    trusted_proxies() = default;
    // Each entry an IPv4 or IPv6 address, or a range such as "10.0.0.0/8"
    // or "fd00::/8"; a malformed one is a std::invalid_argument naming it.
    explicit trusted_proxies(std::span<const std::string> entries);

    bool empty() const { return v4_.empty() && v6_.empty(); }
    // An IPv4 address mapped into IPv6 (a dual-stack listener's peer)
    // matches as the IPv4 address.
    bool trusts(const boost::asio::ip::address& address) const;

private:
    std::vector<boost::asio::ip::network_v4> v4_;
    std::vector<boost::asio::ip::network_v6> v6_;
};

// The client of a request that came from `peer` with the X-Forwarded-For
// fields `forwarded_for` (joined by commas, in the order received). A
// chain of trusted addresses alone names its first, as far as it is known;
// an entry that is not an address ends the walk at the last hop known.
boost::asio::ip::address forwarded_client(const boost::asio::ip::address& peer, std::string_view forwarded_for,
                                          const trusted_proxies& trusted);

// The trusted proxies of the settings last taken, read by every logged
// request while a reload may set new ones. Without any (the default) a
// request reads one flag, not the shared list.
class trusted_proxy_list {
public:
    explicit trusted_proxy_list(std::span<const std::string> entries) { take(entries); }
    void take(std::span<const std::string> entries) {
        auto next = std::make_shared<const trusted_proxies>(entries);
        none_.store(next->empty(), std::memory_order_relaxed);
        now_.store(std::move(next));
    }
    bool none() const { return none_.load(std::memory_order_relaxed); }
    std::shared_ptr<const trusted_proxies> now() const { return now_.load(); }

private:
    std::atomic<std::shared_ptr<const trusted_proxies>> now_;
    std::atomic<bool> none_ = true;
};

}  // namespace server
