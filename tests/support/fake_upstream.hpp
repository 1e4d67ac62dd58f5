#pragma once
// A real HTTP/1.1 upstream on 127.0.0.1 for end-to-end tests: listens on an
// ephemeral port with a thread of its own, plain or over TLS, answers by
// request path with canned status, headers and body bytes, framed and
// paced as an answer asks, misbehaves where an answer asks (late, never,
// cut short, broken chunking, closed, bytes no request asked for), and
// records every request it received. Connections are kept alive between
// requests so that tests can see whether a client reuses them.

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace test_support {

struct server_identity;

using header_list = std::vector<std::pair<std::string, std::string>>;

enum class misbehaviour {
    none,
    never_answer,    // reads the request and keeps the connection open silently
    hang_up,         // closes the connection without a byte of answer
    cut_short,       // announces the whole body, sends half of it and closes
    broken_chunked,  // sends the body chunked, then a chunk size that is no number
    // Answers whole, then closes the connection without having said
    // "Connection: close", as an upstream whose idle time ran out does.
    close_when_answered,
    // Answers on a new connection and keeps it; a request on a connection
    // that answered before is met by a close without a byte of answer, as
    // when an upstream's idle time runs out while the request is on its way.
    hang_up_when_reused,
    // Answers whole and keeps the connection, then closes it `later` on,
    // while the client holds it idle.
    close_while_idle,
};

// How the end of the body is told.
enum class framing {
    content_length,
    chunked,      // chunks with extensions, then a last chunk and a trailer
    until_close,  // neither length nor chunks: the connection closes after the body
};

struct upstream_answer {
    int status = 200;
    header_list headers;  // Content-Length or Transfer-Encoding is added as framed
    std::string body;     // bytes as they stand (normally GBK)
    std::chrono::milliseconds delay{0};  // before the first byte of the answer
    bool gzip = false;    // body sent gzip-encoded with "Content-Encoding: gzip"
    misbehaviour how = misbehaviour::none;
    framing framed = framing::content_length;
    // Interim answers ("HTTP/1.1 100 Continue\r\n\r\n"...) written before it.
    std::string interim{};
    // When set, the answer goes out a byte at a time, this far apart.
    std::chrono::milliseconds trickle{0};
    // Bytes written on the connection after the answer, asked for by no
    // request: `later` after it, or in the same write when `later` is zero.
    std::string unasked{};
    std::chrono::milliseconds later{0};
};

// Bytes in gzip's format, as an answer with `gzip` set is sent.
std::string gzip(std::string_view data);
// Bytes in the zlib format, as "Content-Encoding: deflate" means.
std::string deflate(std::string_view data);

// A 200 answer of `body`, followed on its connection by bytes that no
// request asked for: `later` after it, or in the same write when zero.
upstream_answer answer_then(std::string body, std::string unasked = {}, std::chrono::milliseconds later = {});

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
    // Speaks TLS, presenting `identity`, before HTTP on every connection.
    explicit fake_upstream(const server_identity& identity);
    ~fake_upstream();
    fake_upstream(const fake_upstream&) = delete;
    fake_upstream& operator=(const fake_upstream&) = delete;

    // Answers requests for `path` (the target up to any "?"); a path without
    // an answer gets an empty 404. Routes may be set while clients run.
    void route(std::string path, upstream_answer answer);

    // "http://127.0.0.1:PORT" + path, or "https://..." over TLS.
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
