#pragma once
// Runs a page as run_page does, but with a Response whose Write refuses
// every text that contains `trigger` (failure 1001, "Write refused"): a way
// to make one chosen step of a page or fragment fail and read the line and
// routine that the report names. The content type that a page sets is
// taken and dropped.

#include <string_view>

#include "tests/support/page_run.hpp"

namespace test_support {

inline constexpr int refused_write_number = 1001;

page_output run_page_failing_write(std::string_view class_name, std::u16string_view trigger,
                                   std::string_view raw_query = {});

}  // namespace test_support
