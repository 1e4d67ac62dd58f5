// The counting that one relayed page view makes while admin_listen is on,
// on one thread, as it runs on an I/O thread: the route looked up, the
// page's place among the pages in flight shown at its start and end, its
// fetch's site, outcome and duration, and the request's status and
// duration, with the clock read as the server reads it.

#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

#include "platform/fetch/metrics.hpp"
#include "platform/telemetry/per_thread_counters.hpp"
#include "platform/upstream/fetch_outcome.hpp"
#include "server/front/request_metrics.hpp"
#include "server/pages/metrics.hpp"

namespace {

using std::chrono::steady_clock;

void counting_of_one_relayed_view(benchmark::State& state) {
    platform::start_counting();
    const std::string url = "http://127.0.0.1:8081/score/js/livescore.xml";
    const platform::upstream_result fetched{platform::fetch_fault::none, {}, 200, nullptr};
    for (auto _ : state) {
        const steady_clock::time_point read_at = steady_clock::now();
        const server::request_route route = server::page_route("Golvia.a2dJslivescore");
        server::show_pages(1, 0);
        const steady_clock::time_point asked = steady_clock::now();
        const platform::fetch_outcome outcome = platform::fetch_outcome_of(fetched);
        if (platform::counting()) {
            platform::count_fetch(platform::site_of(url), outcome, steady_clock::now() - asked);
        }
        server::show_pages(0, 0);
        if (platform::counting()) {
            server::count_request(route, 200, steady_clock::now() - read_at);
        }
        benchmark::ClobberMemory();
    }
}

BENCHMARK(counting_of_one_relayed_view);

}  // namespace

BENCHMARK_MAIN();
