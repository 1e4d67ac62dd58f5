#pragma once
// The site's requests in figures: answers by route and status, their
// durations by route (from the request read whole to its answer ready to
// send), and the page views that went out degraded, by route and the
// outcome of their failed fetch. A route is a page class, or "static" for
// the static files, or "other" for a request answered before its path was
// served (unreadable, refused). Counted by each I/O thread into its own
// block while counting is on (platform/telemetry/per_thread_counters.hpp),
// summed on a scrape.

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/telemetry/per_thread_counters.hpp"
#include "platform/upstream/fetch_outcome.hpp"

namespace server {

struct request_route {
    std::size_t number;
};

// By the page's registered name ("Golvia." + class).
request_route page_route(std::string_view registered_name);
request_route static_route();
request_route other_route();

// The statuses the server answers with; any other is counted as "other".
inline constexpr std::array<unsigned, 16> counted_statuses = {200, 301, 302, 304, 400, 403, 404, 405,
                                                              408, 413, 414, 431, 500, 501, 503, 505};
inline constexpr std::size_t status_slots = counted_statuses.size() + 1;

void count_request(request_route route, unsigned status, std::chrono::steady_clock::duration took);
void count_degraded_page(request_route route, platform::fetch_outcome failed);

struct request_figures {
    std::vector<std::string> route_labels;  // the page class without "Golvia.", "static", "other"
    std::vector<std::array<std::uint64_t, status_slots>> answered;  // by route, then status slot
    std::vector<platform::duration_sums> durations;                 // by route
    std::vector<std::array<std::uint64_t, platform::fetch_outcomes.size()>> degraded;  // by route, then outcome
};

request_figures request_sums();

}  // namespace server
