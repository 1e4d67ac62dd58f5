#include "server/admin/metrics_text.hpp"

#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "platform/fetch/metrics.hpp"
#include "platform/telemetry/event_log.hpp"
#include "server/front/request_metrics.hpp"
#include "server/live/live_updates.hpp"
#include "server/pages/metrics.hpp"

namespace server {

namespace {

// ---------------------------------------------------------------- writing

class exposition {
public:
    void family(std::string_view name, std::string_view type, std::string_view help) {
        out_ << "# HELP " << name << " " << help << "\n# TYPE " << name << " " << type << "\n";
    }
    // `labels` as they go between the braces, or "".
    void sample(std::string_view name, std::string_view labels, std::uint64_t value) {
        start(name, labels);
        out_ << value << "\n";
    }
    void sample(std::string_view name, std::string_view labels, double value) {
        start(name, labels);
        char text[32];
        std::snprintf(text, sizeof text, "%.6f", value);
        out_ << text << "\n";
    }
    // Buckets cumulative, as the format has them, then sum and count.
    void histogram(std::string_view name, const std::string& labels, const platform::duration_sums& sums) {
        std::uint64_t below = 0;
        for (std::size_t i = 0; i < sums.buckets.size(); ++i) {
            below += sums.buckets[i];
            const char* bound = i < platform::duration_bounds_text.size() ? platform::duration_bounds_text[i] : "+Inf";
            sample(std::string(name) + "_bucket", labels + ",le=\"" + bound + "\"", below);
        }
        sample(std::string(name) + "_sum", labels, static_cast<double>(sums.sum_us) / 1e6);
        sample(std::string(name) + "_count", labels, below);
    }
    std::string text() const { return out_.str(); }

private:
    void start(std::string_view name, std::string_view labels) {
        out_ << name;
        if (!labels.empty()) {
            out_ << "{" << labels << "}";
        }
        out_ << " ";
    }
    std::ostringstream out_;
};

std::string label(std::string_view name, std::string_view value) {
    return std::string(name) + "=\"" + std::string(value) + "\"";
}

// ---------------------------------------------------------------- the parts

// Only the routes and statuses that were answered: most pairs never are.
void write_requests(exposition& out) {
    const request_figures sums = request_sums();
    out.family("golvia_http_requests_total", "counter",
               "Requests answered, by page class (static: static files; other: answered before a path was served) "
               "and status.");
    for (std::size_t route = 0; route < sums.route_labels.size(); ++route) {
        for (std::size_t slot = 0; slot < status_slots; ++slot) {
            if (sums.answered[route][slot] > 0) {
                const std::string code =
                    slot < counted_statuses.size() ? std::to_string(counted_statuses[slot]) : "other";
                out.sample("golvia_http_requests_total",
                           label("page", sums.route_labels[route]) + "," + label("code", code),
                           sums.answered[route][slot]);
            }
        }
    }
    out.family("golvia_http_request_duration_seconds", "histogram",
               "Time from a request read whole to its answer ready to send, by page class.");
    for (std::size_t route = 0; route < sums.route_labels.size(); ++route) {
        if (sums.durations[route].count() > 0) {
            out.histogram("golvia_http_request_duration_seconds", label("page", sums.route_labels[route]),
                          sums.durations[route]);
        }
    }
    out.family("golvia_degraded_page_views_total", "counter",
               "Page views written without one of their upstream documents (sent with Cache-Control: no-store), "
               "by page class and the outcome of the first fetch that failed.");
    for (std::size_t route = 0; route < sums.route_labels.size(); ++route) {
        for (const platform::fetch_outcome_names& outcome : platform::fetch_outcomes) {
            if (const std::uint64_t views = sums.degraded[route][static_cast<std::size_t>(outcome.outcome)]) {
                out.sample("golvia_degraded_page_views_total",
                           label("page", sums.route_labels[route]) + "," + label("outcome", outcome.label), views);
            }
        }
    }
}

void write_pages(exposition& out) {
    const page_figures sums = page_sums();
    out.family("golvia_pages_in_flight", "gauge", "Pages under way, most of them waiting on their upstream.");
    out.sample("golvia_pages_in_flight", "", sums.in_flight);
    out.family("golvia_pages_waiting", "gauge", "Pages waiting in line for room to run (setting threads).");
    out.sample("golvia_pages_waiting", "", sums.waiting);
}

// Every site and outcome, zero or not: few, and a rate needs its start.
void write_upstream(exposition& out) {
    const platform::upstream_figures sums = platform::upstream_sums();
    out.family("golvia_upstream_fetches_total", "counter",
               "Upstream GETs, by the site whose base address the URL falls under and by outcome.");
    for (std::size_t site = 0; site < platform::upstream_site_labels.size(); ++site) {
        for (const platform::fetch_outcome_names& outcome : platform::fetch_outcomes) {
            out.sample("golvia_upstream_fetches_total",
                       label("site", platform::upstream_site_labels[site]) + "," + label("outcome", outcome.label),
                       sums.fetches[site][static_cast<std::size_t>(outcome.outcome)]);
        }
    }
    out.family("golvia_upstream_fetch_duration_seconds", "histogram", "Time of one upstream GET, by site.");
    for (std::size_t site = 0; site < platform::upstream_site_labels.size(); ++site) {
        out.histogram("golvia_upstream_fetch_duration_seconds", label("site", platform::upstream_site_labels[site]),
                      sums.durations[site]);
    }
    out.family("golvia_upstream_coalesced_fetches_total", "counter",
               "Fetches that shared an identical GET in flight instead of making their own (upstream_coalesce).");
    out.sample("golvia_upstream_coalesced_fetches_total", "", sums.coalesced);
}

void write_event_log(exposition& out) {
    out.family("golvia_event_log_errors_total", "counter",
               "Page failures written to the event log, by failure number (none: a failure without one).");
    for (const auto& [number, count] : platform::error_counts()) {
        out.sample("golvia_event_log_errors_total", label("number", number ? std::to_string(*number) : "none"),
                   count);
    }
}

// ---------------------------------------------------------------- the process

// The fields of /proc/self/stat after the command name, which may hold blanks.
std::vector<std::string> own_stat_fields() {
    std::ifstream file("/proc/self/stat");
    const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    std::istringstream after_name(text.substr(text.rfind(')') + 1));
    std::vector<std::string> fields;
    for (std::string field; after_name >> field;) {
        fields.push_back(field);
    }
    return fields;
}

double boot_time_seconds() {
    std::ifstream file("/proc/stat");
    for (std::string line; std::getline(file, line);) {
        if (line.starts_with("btime ")) {
            return std::stod(line.substr(6));
        }
    }
    return 0;
}

void write_process(exposition& out) {
    const std::vector<std::string> stat = own_stat_fields();
    // Fields 22 (start time, clock ticks after boot) and 24 (resident pages)
    // of proc(5); the name was field 2.
    constexpr std::size_t start_field = 22 - 3;
    constexpr std::size_t resident_field = 24 - 3;
    const double ticks = static_cast<double>(sysconf(_SC_CLK_TCK));
    const auto page = static_cast<std::uint64_t>(sysconf(_SC_PAGESIZE));

    rusage used{};
    getrusage(RUSAGE_SELF, &used);
    const double cpu = static_cast<double>(used.ru_utime.tv_sec + used.ru_stime.tv_sec) +
                       static_cast<double>(used.ru_utime.tv_usec + used.ru_stime.tv_usec) / 1e6;
    std::uint64_t open_files = 0;
    std::error_code ec;
    for (std::filesystem::directory_iterator fd("/proc/self/fd", ec), end; !ec && fd != end; fd.increment(ec)) {
        ++open_files;
    }

    out.family("process_cpu_seconds_total", "counter", "User and system CPU time spent in seconds.");
    out.sample("process_cpu_seconds_total", "", cpu);
    out.family("process_open_fds", "gauge", "Number of open file descriptors.");
    out.sample("process_open_fds", "", open_files);
    if (stat.size() > resident_field) {
        out.family("process_resident_memory_bytes", "gauge", "Resident memory size in bytes.");
        out.sample("process_resident_memory_bytes", "", static_cast<std::uint64_t>(std::stoull(stat[resident_field]) * page));
        out.family("process_start_time_seconds", "gauge", "Start time of the process since unix epoch in seconds.");
        out.sample("process_start_time_seconds", "", boot_time_seconds() + std::stod(stat[start_field]) / ticks);
    }
}

// ---------------------------------------------------------------- live updates

void write_live(exposition& out, const live::live_updates& live) {
    out.family("golvia_live_streams", "gauge", "Open live update streams.");
    out.sample("golvia_live_streams", "", static_cast<std::uint64_t>(live.open_streams()));
    out.family("golvia_live_max_streams", "gauge", "Open live update streams at most (live_max_subscribers).");
    out.sample("golvia_live_max_streams", "", static_cast<std::uint64_t>(live.max_streams()));
    out.family("golvia_live_polls_total", "counter",
               "Polls of the upstream live page, by edition and what they came to (unreadable: a failed or "
               "garbled fetch, which changes nothing).");
    for (std::size_t e = 0; e < live::editions.size(); ++e) {
        for (std::size_t o = 0; o < live::poll_outcome_names.size(); ++o) {
            out.sample("golvia_live_polls_total",
                       label("edition", live::editions[e].query_value) + "," +
                           label("outcome", live::poll_outcome_names[o]),
                       live.polls().polls(e, static_cast<live::poll_outcome>(o)));
        }
    }
}

}  // namespace

std::string metrics_text(std::size_t open_connections, const live::live_updates* live) {
    exposition out;
    write_requests(out);
    write_pages(out);
    out.family("golvia_open_connections", "gauge", "Open client connections.");
    out.sample("golvia_open_connections", "", static_cast<std::uint64_t>(open_connections));
    write_upstream(out);
    write_event_log(out);
    if (live) {
        write_live(out, *live);
    }
    write_process(out);
    return out.text();
}

}  // namespace server
