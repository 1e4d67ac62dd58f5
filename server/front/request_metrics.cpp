#include "server/front/request_metrics.hpp"

#include <algorithm>

#include "server/pages/paths.hpp"

namespace server {

namespace {

constexpr std::string_view registered_prefix = "Golvia.";

// Each page class once, in the order of the page paths, then "static" and
// "other".
struct route_table {
    std::vector<std::string_view> registered_names;
    std::vector<std::string> labels;

    route_table() {
        for (const page_path& p : every_page_path()) {
            if (std::find(registered_names.begin(), registered_names.end(), p.registered_name) ==
                registered_names.end()) {
                registered_names.push_back(p.registered_name);
                labels.emplace_back(p.registered_name.substr(registered_prefix.size()));
            }
        }
        labels.emplace_back("static");
        labels.emplace_back("other");
    }
};

const route_table& routes() {
    static const route_table table;
    return table;
}

struct request_counts {
    using by_status = std::array<platform::thread_counter, status_slots>;
    std::vector<by_status> answered = std::vector<by_status>(routes().labels.size());
    std::vector<platform::duration_counts> durations =
        std::vector<platform::duration_counts>(routes().labels.size());
    using by_outcome = std::array<platform::thread_counter, platform::fetch_outcomes.size()>;
    std::vector<by_outcome> degraded = std::vector<by_outcome>(routes().labels.size());
};

using counts = platform::per_thread<request_counts>;

std::size_t status_slot(unsigned status) {
    const auto found = std::find(counted_statuses.begin(), counted_statuses.end(), status);
    return static_cast<std::size_t>(found - counted_statuses.begin());
}

}  // namespace

request_route page_route(std::string_view registered_name) {
    const std::vector<std::string_view>& names = routes().registered_names;
    const auto found = std::find(names.begin(), names.end(), registered_name);
    return found == names.end() ? other_route() : request_route{static_cast<std::size_t>(found - names.begin())};
}

request_route static_route() { return {routes().labels.size() - 2}; }
request_route other_route() { return {routes().labels.size() - 1}; }

void count_request(request_route route, unsigned status, std::chrono::steady_clock::duration took) {
    request_counts& mine = counts::mine();
    mine.answered[route.number][status_slot(status)].add();
    mine.durations[route.number].observe(took);
}

void count_degraded_page(request_route route, platform::fetch_outcome failed) {
    counts::mine().degraded[route.number][static_cast<std::size_t>(failed)].add();
}

request_figures request_sums() {
    request_figures sums;
    sums.route_labels = routes().labels;
    sums.answered.resize(sums.route_labels.size());
    sums.durations.resize(sums.route_labels.size());
    sums.degraded.resize(sums.route_labels.size());
    counts::each([&](const request_counts& block) {
        for (std::size_t route = 0; route < sums.route_labels.size(); ++route) {
            for (std::size_t slot = 0; slot < status_slots; ++slot) {
                sums.answered[route][slot] += block.answered[route][slot].value();
            }
            sums.durations[route].add(block.durations[route]);
            for (std::size_t outcome = 0; outcome < platform::fetch_outcomes.size(); ++outcome) {
                sums.degraded[route][outcome] += block.degraded[route][outcome].value();
            }
        }
    });
    return sums;
}

}  // namespace server
