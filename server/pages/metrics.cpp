#include "server/pages/metrics.hpp"

#include "platform/telemetry/per_thread_counters.hpp"

namespace server {

namespace {

struct page_counts {
    platform::thread_counter in_flight;
    platform::thread_counter waiting;
};

using counts = platform::per_thread<page_counts>;

}  // namespace

void show_pages(std::size_t in_flight, std::size_t waiting) {
    page_counts& mine = counts::mine();
    mine.in_flight.set(in_flight);
    mine.waiting.set(waiting);
}

page_figures page_sums() {
    page_figures sums;
    counts::each([&](const page_counts& block) {
        sums.in_flight += block.in_flight.value();
        sums.waiting += block.waiting.value();
    });
    return sums;
}

}  // namespace server
