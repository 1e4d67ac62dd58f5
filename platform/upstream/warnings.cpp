#include "platform/upstream/warnings.hpp"

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "platform/telemetry/event_log.hpp"

namespace platform {

namespace {

using std::chrono::steady_clock;

// On the steady clock: a step of the wall clock must not silence the
// warnings for as long as it stepped back.
constexpr steady_clock::duration window_length = std::chrono::seconds(10);

struct window {
    steady_clock::time_point since;
    std::uint64_t left_out = 0;
};

// By upstream host (as its authority) and reason. Pages fetch from the
// settings' few bases, so few windows are open at once; those that ended
// with nothing left out go as a new one opens.
class warning_windows {
public:
    // How many were left out before this entry, or nothing when this one
    // is left out too.
    std::optional<std::uint64_t> take(std::string host, std::string reason) {
        const steady_clock::time_point now = steady_clock::now();
        std::lock_guard lock(mutex_);
        auto [found, fresh] = open_.try_emplace({std::move(host), std::move(reason)}, window{now});
        if (fresh) {
            std::erase_if(open_, [&](const auto& entry) {
                return entry.second.left_out == 0 && now - entry.second.since >= window_length;
            });
            return 0;
        }
        window& w = found->second;
        if (now - w.since < window_length) {
            ++w.left_out;
            return std::nullopt;
        }
        w.since = now;
        return std::exchange(w.left_out, 0);
    }

private:
    std::mutex mutex_;
    std::map<std::pair<std::string, std::string>, window> open_;
};

std::string_view authority_of(std::string_view url) {
    const std::size_t scheme = url.find("://");
    if (scheme == std::string_view::npos) {
        return {};
    }
    const std::string_view rest = url.substr(scheme + 3);
    return rest.substr(0, rest.find_first_of("/?#"));
}

// `url` without the "user:password@" of its authority.
std::string without_user_info(std::string_view url) {
    const std::string_view authority = authority_of(url);
    const std::size_t at = authority.rfind('@');
    if (at == std::string_view::npos) {
        return std::string(url);
    }
    const std::size_t starts = static_cast<std::size_t>(authority.data() - url.data());
    return std::string(url.substr(0, starts)).append(url.substr(starts + at + 1));
}

}  // namespace

void warn_of_failed_fetch(std::string_view url, fetch_outcome outcome, std::int32_t status,
                          std::chrono::steady_clock::duration took) {
    static warning_windows windows;
    const std::string shown = without_user_info(url);
    std::string reason(names_of(outcome).words);
    if (outcome == fetch_outcome::status) {
        reason += " " + std::to_string(status);
    }
    const std::optional<std::uint64_t> left_out = windows.take(std::string(authority_of(shown)), reason);
    if (!left_out) {
        return;
    }
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(took).count();
    std::string entry = "upstream GET " + shown + ": " + reason + " after " + std::to_string(ms) + " ms";
    if (*left_out > 0) {
        entry += " (" + std::to_string(*left_out) + " more left out)";
    }
    log_warning(entry);
}

}  // namespace platform
