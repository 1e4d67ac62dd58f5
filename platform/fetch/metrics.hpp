#pragma once
// The upstream fetches in figures: GETs by upstream site and outcome, their
// durations by site, and the fetches that coalescing saved (those that
// shared another's GET). Counted by each thread into its own block while
// counting is on (platform/telemetry/per_thread_counters.hpp), summed on a scrape.

#include <array>
#include <chrono>
#include <cstdint>
#include <string_view>

#include "platform/fetch/sites.hpp"
#include "platform/telemetry/per_thread_counters.hpp"
#include "platform/upstream/fetch_outcome.hpp"

namespace platform {

// The site an address falls under, by the base addresses of the settings:
// a row of upstream_sites, or other_upstream for an address under none.
using upstream_site = std::size_t;
inline constexpr upstream_site other_upstream = upstream_sites.size();
inline constexpr auto upstream_site_labels = [] {
    std::array<std::string_view, upstream_sites.size() + 1> labels{};
    for (std::size_t site = 0; site < upstream_sites.size(); ++site) {
        labels[site] = upstream_sites[site].name;
    }
    labels[other_upstream] = "other";
    return labels;
}();

upstream_site site_of(std::string_view url);

void count_fetch(upstream_site site, fetch_outcome outcome, std::chrono::steady_clock::duration took);
void count_coalesced_fetch();

struct upstream_figures {
    std::array<std::array<std::uint64_t, fetch_outcomes.size()>, upstream_site_labels.size()> fetches{};
    std::array<duration_sums, upstream_site_labels.size()> durations{};
    std::uint64_t coalesced = 0;
};

upstream_figures upstream_sums();

}  // namespace platform
