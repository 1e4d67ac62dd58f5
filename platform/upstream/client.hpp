#pragma once
// The upstream HTTP client of one I/O thread: GETs over http and https on
// the thread's own event loop, as the pages ask for their upstream
// documents. Idle connections are kept per upstream host for the thread's
// next fetches, and names are looked up on Asio's resolver (off the loop)
// and kept for a short while. A connection is kept only when its answer
// ended the bytes the upstream sent, is closed as soon as anything comes
// on it while idle, and is looked at again before it is used: a fetch
// never reads bytes that another request asked for. Everything runs on
// the loop's thread; a fetch's outcome is handed to its completion on the
// loop, never from inside get().

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include <boost/asio/io_context.hpp>

#include "platform/io/bytes.hpp"

namespace platform {

// Why a fetch did not complete: the page gets empty text either way, the
// operator is told which.
enum class fetch_fault {
    none,
    bad_address,       // not an http or https address
    refused,           // no connection: unknown name, refused, unreachable, TLS refused
    connect_timeout,   // the connection (with its TLS handshake) took too long
    timeout,           // the whole fetch took too long
    too_large,         // the body, as sent or as decoded, is over the limit
    broken_transfer,   // the answer was cut short or is not HTTP
    bad_encoding,      // a content coding that cannot be undone
    redirect_refused,  // too many redirects, or one to another scheme
};

struct upstream_request {
    std::string url;            // escaped, as sent
    std::string user;      // credentials for the host asked for (HTTP's basic scheme),
    std::string password;  // else those in the address, if any
    // The limits, as the fetch settings give them.
    std::chrono::milliseconds connect_timeout{};
    std::chrono::milliseconds timeout{};
    std::size_t max_bytes = 0;
    bool tls_verify = true;  // the certificate and host name against the system's store
};

struct upstream_result {
    fetch_fault fault = fetch_fault::none;
    std::string reason;   // for the failure report, when it failed
    std::int32_t status = 0;
    shared_bytes body;  // shared by the pages that share the fetch; none when empty
};

class upstream_client {
public:
    // Keeps up to `kept_connections` idle connections.
    upstream_client(boost::asio::io_context& io, std::size_t kept_connections);
    // Fetches still under way are dropped: their completions are never called.
    ~upstream_client();
    upstream_client(const upstream_client&) = delete;
    upstream_client& operator=(const upstream_client&) = delete;

    using completion = std::function<void(upstream_result)>;
    void get(upstream_request request, completion done);

    struct state;

private:
    std::shared_ptr<state> state_;
};

}  // namespace platform
