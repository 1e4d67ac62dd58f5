#include "platform/fetch/metrics.hpp"

#include "platform/host/page_settings.hpp"

namespace platform {

namespace {

struct upstream_counts {
    std::array<std::array<thread_counter, fetch_outcomes.size()>, upstream_site_labels.size()> fetches;
    std::array<duration_counts, upstream_site_labels.size()> durations;
    thread_counter coalesced;
};

using counts = per_thread<upstream_counts>;

// Base addresses are ASCII as the settings check them; an address is
// compared as it is sent, without a conversion per fetch.
bool falls_under(std::string_view url, std::u16string_view base) {
    if (base.empty() || url.size() < base.size()) {
        return false;
    }
    for (std::size_t i = 0; i < base.size(); ++i) {
        if (static_cast<unsigned char>(url[i]) != base[i]) {
            return false;
        }
    }
    return true;
}

}  // namespace

upstream_site site_of(std::string_view url) {
    const site_settings& settings = site();
    for (upstream_site at = 0; at < upstream_sites.size(); ++at) {
        if (falls_under(url, settings.*upstream_sites[at].base)) {
            return at;
        }
    }
    return other_upstream;
}

void count_fetch(upstream_site site, fetch_outcome outcome, std::chrono::steady_clock::duration took) {
    upstream_counts& mine = counts::mine();
    mine.fetches[site][static_cast<std::size_t>(outcome)].add();
    mine.durations[site].observe(took);
}

void count_coalesced_fetch() { counts::mine().coalesced.add(); }

upstream_figures upstream_sums() {
    upstream_figures sums;
    counts::each([&](const upstream_counts& block) {
        for (std::size_t site = 0; site < sums.fetches.size(); ++site) {
            for (std::size_t outcome = 0; outcome < fetch_outcomes.size(); ++outcome) {
                sums.fetches[site][outcome] += block.fetches[site][outcome].value();
            }
            sums.durations[site].add(block.durations[site]);
        }
        sums.coalesced += block.coalesced.value();
    });
    return sums;
}

}  // namespace platform
