#pragma once
// Letter case folded in ASCII alone, for what is ASCII by its nature:
// member and registered names, schemes, methods, content codings and file
// extensions. A character outside ASCII matches only itself.

#include <algorithm>
#include <ranges>

namespace platform {

constexpr char32_t ascii_lower(char32_t c) { return c >= U'A' && c <= U'Z' ? c - U'A' + U'a' : c; }

template <std::ranges::forward_range A, std::ranges::forward_range B>
constexpr bool ascii_iequals(const A& a, const B& b) {
    return std::ranges::equal(a, b, [](auto x, auto y) {
        return ascii_lower(static_cast<char32_t>(x)) == ascii_lower(static_cast<char32_t>(y));
    });
}

}  // namespace platform
