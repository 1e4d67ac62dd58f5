#pragma once
// Identical fetches in flight at the same moment share one upstream GET and
// its outcome (the fetch setting coalesce): a thousand open pages that poll
// the same feed cost the upstream one request per moment, not a thousand.

#include "platform/upstream/client.hpp"

namespace platform {

using fetch_function = upstream_result (*)(upstream_request request);

// The outcome of `request`: made by `fetch_once` unless an identical fetch
// (same address and credentials) is in flight, whose outcome it then waits
// for and shares.
upstream_result fetch_coalesced(upstream_request request, fetch_function fetch_once);

}  // namespace platform
