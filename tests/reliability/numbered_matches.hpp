#pragma once
// Upstream pages of numbered matches for the loads: each match page names
// its match once inside the region that /read.asp or /data.asp cuts out,
// so that an answer shows whose upstream page it was built from.

#include <chrono>
#include <cstddef>
#include <string>

#include "tests/reliability/client.hpp"
#include "tests/support/fake_upstream.hpp"

namespace reliability {

class numbered_matches {
public:
    // Serves matches first_id to first_id + count - 1 under "/score/", each
    // answer after `delay`.
    numbered_matches(test_support::fake_upstream& upstream, std::size_t first_id, std::size_t count,
                     std::chrono::milliseconds delay = std::chrono::milliseconds(0));

    // Request i asks for match first_id + i, on the goal scorers page and
    // the match information page in turn.
    std::string target(std::size_t request) const;
    // What is wrong with the answer to request i: "" when it is a 200 that
    // names match first_id + i and no other.
    std::string check(std::size_t request, const response_read& read) const;
    // The match a recorded upstream request asked for; 0 for any other.
    std::size_t match_of(const test_support::upstream_request& seen) const;

    std::size_t first_id() const { return first_id_; }

private:
    std::size_t first_id_;
};

}  // namespace reliability
