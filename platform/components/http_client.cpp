#include "platform/components/http_client.hpp"

#include <chrono>
#include <optional>
#include <utility>

#include <boost/asio/io_context.hpp>

#include "platform/codec/codec.hpp"
#include "platform/fetch/coalescing.hpp"
#include "platform/fetch/metrics.hpp"
#include "platform/host/page_locals.hpp"
#include "platform/host/page_settings.hpp"
#include "platform/text/ascii_case.hpp"
#include "platform/upstream/client.hpp"
#include "platform/upstream/url.hpp"
#include "platform/upstream/warnings.hpp"

namespace platform {

namespace {

// Where no host runs the page (a test, a tool), connections are kept per
// thread all the same, for a few upstream hosts.
constexpr std::size_t kept_on_a_blocking_thread = 8;

// On the host's loop where pages run as fibers; elsewhere on a loop of the
// thread's own, run until the fetch ends.
upstream_result fetch_once(upstream_request request) {
    if (page_host* host = current_page_locals().host) {
        return host->fetch(std::move(request));
    }
    thread_local boost::asio::io_context io(1);
    thread_local upstream_client client(io, kept_on_a_blocking_thread);
    std::optional<upstream_result> outcome;
    client.get(std::move(request), [&outcome](upstream_result result) { outcome = std::move(result); });
    io.restart();
    while (!outcome) {
        io.run_one();
    }
    return std::move(*outcome);
}

// Every GET made (not a fetch that shared another's) is counted, and told
// to the event log when it failed.
upstream_result fetch_and_report(upstream_request request) {
    const std::string url = request.url;
    const auto asked = std::chrono::steady_clock::now();
    upstream_result result = fetch_once(std::move(request));
    const auto took = std::chrono::steady_clock::now() - asked;
    const fetch_outcome outcome = fetch_outcome_of(result);
    if (counting()) {
        count_fetch(site_of(url), outcome, took);
    }
    if (outcome != fetch_outcome::ok) {
        warn_of_failed_fetch(url, outcome, result.status, took);
    }
    return result;
}

// An argument as UTF-8, a text read where it stands rather than copied.
std::string utf8_of(const variant& value) {
    return value.is_text() ? to_utf8(value.text()) : to_utf8(value.to_text());
}

}  // namespace

// ---------------------------------------------------------------- members

std::span<const member<http_client>> http_client::members() {
    static const member<http_client> table[] = {
        {"open", nullptr, nullptr, &http_client::open},
        {"send", nullptr, nullptr, &http_client::send},
        {"readyState", &http_client::ready_state},
        {"responseBody", &http_client::response_body},
        {"status", &http_client::status},
    };
    return table;
}

// open(method, url, async, user, password). Only GET is offered, and every
// send is synchronous whatever `async` says.
variant http_client::open(arguments args) {
    if (!ascii_iequals(argument(args, 0).to_text(), std::u16string_view(u"GET"))) {
        fail(invalid_argument_number);
    }
    url_ = escape_url(utf8_of(argument(args, 1)));
    user_ = utf8_of(argument(args, 3));
    password_ = utf8_of(argument(args, 4));
    ready_state_ = 1;
    status_ = 0;
    body_ = variant(bytes{});
    return {};
}

variant http_client::send(arguments) {
    if (ready_state_ != 1) {
        fail(invalid_argument_number);
    }
    const fetch_settings& limits = fetch();
    upstream_request request{url_,
                             user_,
                             password_,
                             std::chrono::milliseconds(limits.connect_timeout_ms),
                             std::chrono::milliseconds(limits.timeout_ms),
                             static_cast<std::size_t>(limits.max_bytes),
                             limits.tls_verify};
    upstream_result result =
        limits.coalesce ? fetch_coalesced(std::move(request), fetch_and_report) : fetch_and_report(std::move(request));
    if (const fetch_outcome outcome = fetch_outcome_of(result); outcome != fetch_outcome::ok) {
        std::optional<fetch_outcome>& first = current_page_locals().failed_fetch;
        first = first.value_or(outcome);
    }
    if (result.fault != fetch_fault::none) {
        throw failure(fetch_failed_number, from_utf8(result.reason));
    }
    status_ = result.status;
    body_ = variant(std::move(result.body));
    ready_state_ = 4;
    return {};
}

variant http_client::ready_state() { return variant(ready_state_); }
variant http_client::response_body() { return body_; }
variant http_client::status() { return variant(status_); }

}  // namespace platform
