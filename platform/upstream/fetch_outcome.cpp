#include "platform/upstream/fetch_outcome.hpp"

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
    if (result.fault == fetch_fault::none) {
        return result.status >= 200 && result.status < 300 ? fetch_outcome::ok : fetch_outcome::status;
    }
    for (const fetch_outcome_names& row : fetch_outcomes) {
        if (row.fault == result.fault) {
            return row.outcome;
        }
    }
    return fetch_outcome::broken_transfer;  // every fault has its row
}

}  // namespace platform
