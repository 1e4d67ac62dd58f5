#pragma once
// The access log: one line per answered request in the combined log format,
//   CLIENT - - [10/Oct/2000:13:55:36 +0200] "GET /index.asp HTTP/1.1" 200 2326 "REFERER" "USER-AGENT"
// with quotes, backslashes and control bytes of the client's texts escaped
// as \xHH, so that a client cannot forge a line. The "timed" format adds
// the request's whole time and the time its page spent on upstream fetches,
// in seconds to the millisecond (" 0.012 0.009"; "-" when the request made
// no fetch), then " degraded=OUTCOME" for a page written without one of
// its upstream documents (" degraded=refused"). Lines may come from several threads at once, and a reload may
// change the sink and format meanwhile.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "platform/upstream/fetch_outcome.hpp"

namespace server {

struct access_entry {
    std::string client;  // address of the peer
    std::chrono::system_clock::time_point time;
    std::chrono::steady_clock::time_point started;  // the request's first byte read
    std::string request_line;  // empty when the request could not be read
    unsigned status = 0;
    std::uint64_t body_bytes = 0;
    std::string referer;
    std::string user_agent;
    std::optional<std::chrono::steady_clock::duration> upstream_time;  // none: no fetch
    std::optional<platform::fetch_outcome> degraded;                   // the page's first failed fetch
};

class access_log {
public:
    // `sink` "off", "stderr" or "file:PATH", `format` "combined" or
    // "timed"; a file that cannot be opened is a std::runtime_error.
    access_log(std::string_view sink, std::string_view format);
    ~access_log();
    access_log(const access_log&) = delete;
    access_log& operator=(const access_log&) = delete;

    // As the constructor; when the new sink cannot be opened, the old one
    // stays and the error is thrown.
    void configure(std::string_view sink, std::string_view format);
    // A file sink opens its path again (after a rotation moved the file).
    void reopen();

    bool enabled() const { return enabled_.load(std::memory_order_relaxed); }
    void record(const access_entry& entry);

private:
    std::mutex mutex_;
    std::FILE* out_ = nullptr;
    std::string path_;  // of a file sink
    bool timed_ = false;
    std::atomic<bool> enabled_ = false;
};

}  // namespace server
