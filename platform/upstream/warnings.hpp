#pragma once
// Failed upstream fetches told to the operator: one event log entry at
// level warning each,
//   upstream GET URL: REASON after N ms
// with REASON in the words of platform/upstream/fetch_outcome.hpp ("status 503" for
// a completed GET that was not 2xx). At most one entry per upstream host
// and reason in 10 s, so that an upstream outage does not flood the log;
// the first entry after that says how many were left out:
//   upstream GET URL: REASON after N ms (41 more left out)
// Credentials in the address are never written.

#include <chrono>
#include <cstdint>
#include <string_view>

#include "platform/upstream/fetch_outcome.hpp"

namespace platform {

void warn_of_failed_fetch(std::string_view url, fetch_outcome outcome, std::int32_t status,
                          std::chrono::steady_clock::duration took);

}  // namespace platform
