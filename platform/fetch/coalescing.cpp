#include "platform/fetch/coalescing.hpp"

#include <condition_variable>
#include <exception>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <tuple>
#include <utility>
#include <vector>

#include "platform/fetch/metrics.hpp"
#include "platform/host/page_locals.hpp"

namespace platform {

namespace {

// Fetches in flight, by what makes two fetches identical: the address as
// sent and the credentials. The first fetch of an address makes the GET;
// fetches that start while it is in flight wait for its outcome and share
// it. It leaves the table before it tells its outcome, so that a fetch
// that starts after it finished makes a GET of its own. The fetch time
// limit bounds the wait.
class fetches_in_flight {
public:
    upstream_result get(upstream_request request, fetch_function fetch_once) {
        key identity{request.url, request.user, request.password};
        std::shared_ptr<shared_fetch> fetch;
        bool first = false;
        {
            const std::lock_guard lock(mutex_);
            auto [found, inserted] = fetches_.try_emplace(identity);
            if (inserted) {
                found->second = std::make_shared<shared_fetch>();
            }
            fetch = found->second;
            first = inserted;
        }
        if (!first) {
            if (counting()) {
                count_coalesced_fetch();
            }
            return outcome_of(*fetch);
        }
        // Whatever happens, the fetches waiting on this one are told.
        try {
            upstream_result outcome = fetch_once(std::move(request));
            tell(identity, *fetch, outcome);
            return outcome;
        } catch (const std::exception& e) {
            tell(identity, *fetch, {fetch_fault::broken_transfer, e.what(), 0, nullptr});
            throw;
        }
    }

private:
    using key = std::tuple<std::string, std::string, std::string>;
    struct shared_fetch {
        std::mutex mutex;
        std::condition_variable told;  // the fetches that block their thread
        std::vector<page_host::resumption> suspended;  // the pages that gave theirs to others
        std::optional<upstream_result> outcome;
    };

    void tell(const key& identity, shared_fetch& fetch, const upstream_result& outcome) {
        {
            const std::lock_guard lock(mutex_);
            fetches_.erase(identity);
        }
        std::vector<page_host::resumption> suspended;
        {
            const std::lock_guard lock(fetch.mutex);
            fetch.outcome = outcome;
            suspended.swap(fetch.suspended);
        }
        fetch.told.notify_all();
        for (const page_host::resumption& resume : suspended) {
            resume();
        }
    }

    // A page that the host runs as a fiber suspends until the first fetch
    // resumes it; elsewhere the fetch blocks its thread.
    static upstream_result outcome_of(shared_fetch& fetch) {
        std::unique_lock lock(fetch.mutex);
        page_host* host = current_page_locals().host;
        if (host && !fetch.outcome) {
            fetch.suspended.push_back(host->resumption_of_running_page());
            lock.unlock();
            host->suspend();
            lock.lock();
        }
        fetch.told.wait(lock, [&] { return fetch.outcome.has_value(); });
        return *fetch.outcome;
    }

    std::mutex mutex_;
    std::map<key, std::shared_ptr<shared_fetch>> fetches_;
};

}  // namespace

upstream_result fetch_coalesced(upstream_request request, fetch_function fetch_once) {
    static fetches_in_flight table;
    return table.get(std::move(request), fetch_once);
}

}  // namespace platform
