#pragma once
// The idle connections of one I/O thread's upstream client, kept per
// upstream host (scheme, host, port, and whether its certificate is
// checked) for the thread's next fetches: the one used last is taken
// first, and a full pool lets the one idle longest go. A kept connection
// is watched while idle and goes as soon as anything comes on it (bytes
// or the upstream's close), and is looked at once more as it is taken: a
// fetch never reads bytes that another request asked for. Connections
// idle past a minute are not taken, as upstreams close them about then.

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "platform/upstream/connection.hpp"
#include "platform/upstream/url.hpp"

namespace platform {

// Shared, so that a watch that ends after the pool is gone finds so.
class connection_pool : public std::enable_shared_from_this<connection_pool> {
public:
    using clock = std::chrono::steady_clock;
    static constexpr std::chrono::seconds idle_lifetime{60};

    // Keeps up to `most` connections over all hosts; none at 0.
    explicit connection_pool(std::size_t most) : most_(most) {}

    // A kept connection to the host of `url`, or nullptr.
    std::unique_ptr<upstream_connection> take(const upstream_url& url, bool verify, clock::time_point now);
    // `kept` has nothing buffered past its last response.
    void keep(const upstream_url& url, bool verify, std::unique_ptr<upstream_connection> kept,
              clock::time_point now);

    std::size_t idle() const { return idle_count_; }

private:
    struct origin {
        bool tls;
        bool verify;
        std::string host;
        std::string port;
        std::vector<std::unique_ptr<upstream_connection>> idle;  // the most recently used last

        bool is(const upstream_url& url, bool tls_verify) const {
            return tls == url.tls() && verify == tls_verify && host == url.host() && port == url.port();
        }
    };

    void watch(upstream_connection& watched);
    void drop(const upstream_connection* dropped);
    void drop_oldest();

    const std::size_t most_;
    std::size_t idle_count_ = 0;
    std::vector<origin> origins_;  // one per upstream host: few
};

}  // namespace platform
