#pragma once
// Percent escapes ("%XX") as query values, request paths and upstream
// addresses hold them.

#include <cstddef>
#include <optional>
#include <string_view>

namespace platform {

// The byte of the escape that starts at `at`, or nothing when no "%" with
// two hexadecimal digits stands there.
std::optional<char> percent_escape_at(std::string_view text, std::size_t at);

}  // namespace platform
