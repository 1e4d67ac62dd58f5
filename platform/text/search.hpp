#pragma once
// Substring search over UTF-16 units or bytes, as the extraction rules and
// the pages' replacements scan whole upstream pages.

#include <cstddef>
#include <string_view>

namespace platform {

// Index of the first occurrence of a non-empty pattern, or npos.
std::size_t find_first(std::u16string_view text, std::u16string_view pattern);

// Index of the last occurrence of a non-empty pattern, or npos.
std::size_t find_last(std::u16string_view text, std::u16string_view pattern);

// The same over bytes.
std::size_t find_first(std::string_view text, std::string_view pattern);
std::size_t find_last(std::string_view text, std::string_view pattern);

}  // namespace platform
