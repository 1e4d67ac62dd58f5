#pragma once
// The pages in figures: those under way (most of them waiting on their
// upstream) and those waiting in line for room to run. Each I/O thread's
// fibers show theirs into the thread's own block while counting is on
// (platform/telemetry/per_thread_counters.hpp); a scrape sums them.

#include <cstddef>
#include <cstdint>

namespace server {

// The calling I/O thread's pages now.
void show_pages(std::size_t in_flight, std::size_t waiting);

struct page_figures {
    std::uint64_t in_flight = 0;
    std::uint64_t waiting = 0;
};

page_figures page_sums();

}  // namespace server
