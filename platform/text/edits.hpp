#pragma once
// Texts made from texts, as page steps build addresses and lines: parts
// joined, and every occurrence of a text replaced. Both size their result
// once and copy each part once.

#include <initializer_list>
#include <string>
#include <string_view>

namespace platform {

std::u16string joined(std::initializer_list<std::u16string_view> parts);

// Every occurrence of `from` replaced by `to`, matched exactly, from the
// left; occurrences do not overlap and the replacement is not searched
// again. An empty `from` replaces nothing.
std::u16string replace_all(std::u16string_view text, std::u16string_view from, std::u16string_view to);

}  // namespace platform
