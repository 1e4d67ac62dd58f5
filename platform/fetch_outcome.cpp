#include "platform/fetch_outcome.hpp"

namespace platform {

namespace {
// names_of reads the table by an outcome's number.
constexpr bool rows_in_order() {
    for (std::size_t i = 0; i < fetch_outcomes.size(); ++i) {
        if (static_cast<std::size_t>(fetch_outcomes[i].outcome) != i) {
            return false;
        }
    }
    return true;
}
static_assert(rows_in_order());
}  // namespace

fetch_outcome fetch_outcome_of(const upstream_result& result) {
    switch (result.fault) {
    case fetch_fault::none:
        return result.status >= 200 && result.status < 300 ? fetch_outcome::ok : fetch_outcome::status;
    case fetch_fault::bad_address:
        return fetch_outcome::bad_address;
    case fetch_fault::refused:
        return fetch_outcome::refused;
    case fetch_fault::connect_timeout:
        return fetch_outcome::connect_timeout;
    case fetch_fault::timeout:
        return fetch_outcome::timeout;
    case fetch_fault::too_large:
        return fetch_outcome::too_large;
    case fetch_fault::broken_transfer:
        return fetch_outcome::broken_transfer;
    case fetch_fault::bad_encoding:
        return fetch_outcome::bad_encoding;
    case fetch_fault::redirect_refused:
        return fetch_outcome::redirect_refused;
    }
    return fetch_outcome::broken_transfer;
}

}  // namespace platform
