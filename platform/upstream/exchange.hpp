#pragma once
// One fetch of the upstream client: a GET with its redirects. It connects
// (or takes a kept connection), sends the request, reads the response,
// follows a redirect or undoes the content codings and hands the body
// over. The whole fetch has one deadline, and each new connection one
// more for its connect and TLS handshake; a kept connection that the
// upstream closed while it was idle fails before a byte of the response,
// and the request goes once more on a new one.

#include <memory>

#include "platform/upstream/client.hpp"
#include "platform/upstream/client_state.hpp"

namespace platform {

// Its outcome goes to `done` on the loop, never from inside this call.
void start_fetch(std::shared_ptr<upstream_client::state> client, upstream_request request,
                 upstream_client::completion done);

}  // namespace platform
