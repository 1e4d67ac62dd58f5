#pragma once
// What became of one upstream GET, as the operator is told it: by label in
// the metrics, in words in the event log's warning. A GET that completed
// with a status other than 2xx counts as failed too: the page still gets
// its body, but an upstream that answers 404 or 503 is in trouble all the
// same.

#include <array>
#include <cstddef>
#include <string_view>

#include "platform/upstream/client.hpp"

namespace platform {

enum class fetch_outcome {
    ok,
    refused,
    connect_timeout,
    timeout,
    status,
    too_large,
    broken_transfer,
    bad_encoding,
    redirect_refused,
    bad_address,
};

struct fetch_outcome_names {
    fetch_outcome outcome;
    fetch_fault fault;       // the client's fault that makes it (none: a completed GET)
    std::string_view label;  // as a metric label value
    std::string_view words;  // as a warning says it; "status" is followed by the number
};

inline constexpr std::array<fetch_outcome_names, 10> fetch_outcomes = {{
    {fetch_outcome::ok, fetch_fault::none, "ok", "ok"},
    {fetch_outcome::refused, fetch_fault::refused, "refused", "refused"},
    {fetch_outcome::connect_timeout, fetch_fault::connect_timeout, "connect_timeout", "connect timeout"},
    {fetch_outcome::timeout, fetch_fault::timeout, "timeout", "timeout"},
    {fetch_outcome::status, fetch_fault::none, "status", "status"},
    {fetch_outcome::too_large, fetch_fault::too_large, "too_large", "too large"},
    {fetch_outcome::broken_transfer, fetch_fault::broken_transfer, "broken_transfer", "broken transfer"},
    {fetch_outcome::bad_encoding, fetch_fault::bad_encoding, "bad_encoding", "bad encoding"},
    {fetch_outcome::redirect_refused, fetch_fault::redirect_refused, "redirect_refused", "redirect refused"},
    {fetch_outcome::bad_address, fetch_fault::bad_address, "bad_address", "bad address"},
}};

fetch_outcome fetch_outcome_of(const upstream_result& result);

inline const fetch_outcome_names& names_of(fetch_outcome outcome) {
    return fetch_outcomes[static_cast<std::size_t>(outcome)];
}

}  // namespace platform
