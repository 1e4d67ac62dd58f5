#pragma once
// The access log: one line per answered request in the combined log format,
//   CLIENT - - [10/Oct/2000:13:55:36 +0200] "GET /index.asp HTTP/1.1" 200 2326 "REFERER" "USER-AGENT"
// with quotes, backslashes and control bytes of the client's texts escaped
// as \xHH, so that a client cannot forge a line. Lines may come from several
// threads at once.

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>
#include <string_view>

namespace server {

struct access_entry {
    std::string client;  // address of the peer
    std::chrono::system_clock::time_point time;
    std::string request_line;  // empty when the request could not be read
    unsigned status = 0;
    std::uint64_t body_bytes = 0;
    std::string referer;
    std::string user_agent;
};

class access_log {
public:
    // "off", "stderr" or "file:PATH"; a file that cannot be opened is a
    // std::runtime_error.
    explicit access_log(std::string_view sink);
    ~access_log();
    access_log(const access_log&) = delete;
    access_log& operator=(const access_log&) = delete;

    bool enabled() const { return out_ != nullptr; }
    void record(const access_entry& entry);

private:
    std::mutex mutex_;
    std::FILE* out_ = nullptr;
    bool owns_file_ = false;
};

}  // namespace server
