#pragma once
// The limits on clients that a reload may change while connections are
// open: each request reads them afresh. A request may see some of a
// reload's values before the others, which no limit depends on.

#include <atomic>
#include <cstdint>

#include "server/settings/settings_file.hpp"

namespace server {

class client_limits {
public:
    explicit client_limits(const server_settings& settings) { take(settings); }

    void take(const server_settings& settings) {
        max_header_bytes_.store(settings.max_header_bytes, std::memory_order_relaxed);
        max_body_bytes_.store(settings.max_body_bytes, std::memory_order_relaxed);
        request_timeout_ms_.store(settings.request_timeout_ms, std::memory_order_relaxed);
        keepalive_timeout_ms_.store(settings.keepalive_timeout_ms, std::memory_order_relaxed);
        send_timeout_ms_.store(settings.send_timeout_ms, std::memory_order_relaxed);
    }

    std::int64_t max_header_bytes() const { return max_header_bytes_.load(std::memory_order_relaxed); }
    std::int64_t max_body_bytes() const { return max_body_bytes_.load(std::memory_order_relaxed); }
    std::int64_t request_timeout_ms() const { return request_timeout_ms_.load(std::memory_order_relaxed); }
    std::int64_t keepalive_timeout_ms() const { return keepalive_timeout_ms_.load(std::memory_order_relaxed); }
    std::int64_t send_timeout_ms() const { return send_timeout_ms_.load(std::memory_order_relaxed); }

private:
    std::atomic<std::int64_t> max_header_bytes_;
    std::atomic<std::int64_t> max_body_bytes_;
    std::atomic<std::int64_t> request_timeout_ms_;
    std::atomic<std::int64_t> keepalive_timeout_ms_;
    std::atomic<std::int64_t> send_timeout_ms_;
};

}  // namespace server
