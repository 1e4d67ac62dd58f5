#pragma once
// Upstream answers for the fault tests: plain, misbehaving, trickling, and
// a gzip body that inflates far past any size limit.

#include <chrono>
#include <string>

#include "tests/support/fake_upstream.hpp"

namespace reliability {

test_support::upstream_answer plain(std::string body, int status = 200);

// 8000 bytes of page, sent as `how` says after `delay`.
test_support::upstream_answer misbehaving(test_support::misbehaviour how,
                                          std::chrono::milliseconds delay = std::chrono::milliseconds(0));

// The 8000 bytes of page a byte at a time, 10 ms apart: 80 s in all.
test_support::upstream_answer trickling();

// 64 KiB that inflate to 64 MiB, sent as they stand with the header that
// says so.
test_support::upstream_answer inflating_gzip();

}  // namespace reliability
