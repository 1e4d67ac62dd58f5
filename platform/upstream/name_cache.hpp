#pragma once
// The addresses of upstream hosts as a lookup found them a moment ago: a
// burst of fetches to one host costs one lookup, and a moved upstream is
// found within seconds. Names past their lifetime go as a new one comes,
// so that the cache holds only what was looked up lately.

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include <boost/asio/ip/tcp.hpp>

namespace platform {

class name_cache {
public:
    using clock = std::chrono::steady_clock;
    using endpoint_list = boost::asio::ip::tcp::resolver::results_type;
    static constexpr std::chrono::seconds name_lifetime{10};

    // The addresses of host and port, or nullptr when they are not known
    // or were looked up too long ago.
    const endpoint_list* known(std::string_view host, std::string_view port, clock::time_point now) const;
    void learn(std::string_view host, std::string_view port, endpoint_list endpoints, clock::time_point now);

private:
    struct known_name {
        std::string host;
        std::string port;
        endpoint_list endpoints;
        clock::time_point until;
    };
    std::vector<known_name> names_;
};

}  // namespace platform
