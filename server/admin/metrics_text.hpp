#pragma once
// The answer of /metrics: every figure of the server in the Prometheus text
// exposition format 0.0.4, written directly.
//
//   golvia_http_requests_total{page,code}          requests answered
//   golvia_http_request_duration_seconds{page}     histogram, read whole to answered
//   golvia_upstream_fetches_total{site,outcome}    upstream GETs
//   golvia_upstream_fetch_duration_seconds{site}   histogram
//   golvia_upstream_coalesced_fetches_total        fetches that shared another's GET
//   golvia_pages_in_flight, golvia_pages_waiting   pages under way and in line
//   golvia_open_connections                        client connections
//   golvia_event_log_errors_total{number}          page failures by failure number
//   golvia_live_streams                            open live update streams
//   golvia_live_polls_total{edition,outcome}       polls of the upstream live pages
//   process_resident_memory_bytes, process_cpu_seconds_total,
//   process_open_fds, process_start_time_seconds

#include <cstddef>
#include <string>
#include <string_view>

#include "server/live/forward.hpp"

namespace server {

inline constexpr const char* metrics_content_type = "text/plain; version=0.0.4; charset=utf-8";

// `live` is null while live updates are off.
std::string metrics_text(std::size_t open_connections, const live::live_updates* live);

}  // namespace server
