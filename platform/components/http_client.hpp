#pragma once
// "Microsoft.XMLHTTP": a synchronous GET with the members the fetch uses:
// open(method, url, async, user, password), send, readyState, responseBody,
// status. A network failure makes send fail and leaves readyState below 4.
// Up to 5 redirects over http and https only, gzip and deflate accepted,
// the time and size limits of the fetch settings; characters not allowed in
// a URL are percent-encoded. The GET runs on the thread's upstream client
// (the host's, where pages run as fibers), whose kept connections spare a
// new client object per fetch a new TCP handshake. A page run as a fiber
// gives its thread to other pages while its GET is in flight.
// With the fetch setting coalesce, identical fetches in flight at the same
// moment share one GET and its outcome.

#include <cstdint>
#include <string>

#include "platform/object/object.hpp"

namespace platform {

// A fetch that did not complete (refused, timed out, too large, a redirect
// that may not be followed...); the description says which.
inline constexpr std::int32_t fetch_failed_number = -2146697211;

class http_client : public dispatched<http_client> {
public:
    static std::span<const member<http_client>> members();

    variant open(arguments args);
    variant send(arguments args);
    variant ready_state();
    variant response_body();
    variant status();

private:
    std::string url_;  // escaped, as sent
    std::string user_;
    std::string password_;
    std::int32_t ready_state_ = 0;
    std::int32_t status_ = 0;
    variant body_{bytes{}};
};

}  // namespace platform
