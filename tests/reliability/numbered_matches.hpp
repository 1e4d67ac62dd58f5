#pragma once
// Upstream pages of numbered matches for the loads: each match page names
// its match once inside the region that /read.asp or /data.asp cuts out,
// so that an answer shows whose upstream page it was built from.

#include <chrono>
#include <cstddef>
#include <string>

#include "tests/reliability/client.hpp"
#include "tests/reliability/load.hpp"
#include "tests/support/fake_upstream.hpp"

namespace reliability {

class numbered_matches {
public:
    // Serves matches first_id to first_id + count - 1 under "/score/", each
    // answer after `delay`.
    numbered_matches(test_support::fake_upstream& upstream, std::size_t first_id, std::size_t count,
                     std::chrono::milliseconds delay = std::chrono::milliseconds(0));

    // Request i asks for match first_id + i (counted round the served
    // matches), on the goal scorers page and the match information page in
    // turn.
    std::string target(std::size_t request) const;
    // What is wrong with the answer to request i: "" when it is a 200 that
    // names its match and no other.
    std::string check(std::size_t request, const response_read& read) const;
    // A load of these requests; 0 requests for one that runs until stopped.
    load_plan plan(unsigned short port, std::size_t connections, std::size_t requests) const;
    // The match a recorded upstream request asked for; 0 for any other.
    std::size_t match_of(const test_support::upstream_request& seen) const;

    std::size_t first_id() const { return first_id_; }

private:
    std::size_t match(std::size_t request) const { return first_id_ + request % count_; }

    std::size_t first_id_;
    std::size_t count_;
};

}  // namespace reliability
