#pragma once
// A real HTTP/1.1 upstream on 127.0.0.1 for end-to-end tests: listens on an
// ephemeral port with a thread of its own, answers by request path with
// canned status, headers and body bytes, misbehaves where an answer asks
// (late, never, cut short, broken chunking), and records every request it
// received. Connections are kept alive between requests so that tests can
// see whether a client reuses them.

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace test_support {

using header_list = std::vector<std::pair<std::string, std::string>>;

enum class misbehaviour {
    none,
    never_answer,    // reads the request and keeps the connection open silently
    hang_up,         // closes the connection without a byte of answer
    cut_short,       // announces the whole body, sends half of it and closes
    broken_chunked,  // sends the body chunked, then a chunk size that is no number
};

struct upstream_answer {
    int status = 200;
    header_list headers;  // Content-Length is added unless the answer is chunked
    std::string body;     // bytes as they stand (normally GBK)
    std::chrono::milliseconds delay{0};  // before the first byte of the answer
    bool gzip = false;    // body sent gzip-encoded with "Content-Encoding: gzip"
    misbehaviour how = misbehaviour::none;
};

// Bytes in gzip's format, as an answer with `gzip` set is sent.
std::string gzip(std::string_view data);

// A 302 answer pointing at `location` (a path of this upstream, or any
// absolute address such as "ftp://127.0.0.1/x").
upstream_answer redirect_to(std::string location);

struct upstream_request {
    std::size_t connection;  // 0 for the first connection accepted, then 1, ...
    std::string method;
    std::string target;      // as sent, query and percent escapes included
    header_list headers;

    // The value of the first header of that name (any letter case), or "".
    std::string header(std::string_view name) const;
};

class fake_upstream {
public:
    fake_upstream();
    ~fake_upstream();
    fake_upstream(const fake_upstream&) = delete;
    fake_upstream& operator=(const fake_upstream&) = delete;

    // Answers requests for `path` (the target up to any "?"); a path without
    // an answer gets an empty 404. Routes may be set while clients run.
    void route(std::string path, upstream_answer answer);

    // "http://127.0.0.1:PORT" + path.
    std::string url(std::string_view path) const;
    unsigned short port() const;

    std::vector<upstream_request> requests() const;
    std::size_t connections() const;

    // An address on 127.0.0.1 where nothing listens: connecting is refused.
    static std::string refused_url();

private:
    struct impl;
    std::unique_ptr<impl> impl_;
};

}  // namespace test_support
