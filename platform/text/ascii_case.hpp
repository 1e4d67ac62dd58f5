#pragma once
// Letter case folded in ASCII alone, for what is ASCII by its nature:
// member and registered names, schemes, methods, content codings and file
// extensions. A character outside ASCII matches only itself.

#include <algorithm>
#include <ranges>

namespace platform {

template <typename Char>
constexpr Char ascii_lower(Char c) {
    return c >= Char('A') && c <= Char('Z') ? static_cast<Char>(c - Char('A') + Char('a')) : c;
}

// `text` with its ASCII capitals made small.
template <typename String>
String ascii_lowered(String text) {
    for (auto& c : text) {
        c = ascii_lower(c);
    }
    return text;
}

template <std::ranges::forward_range A, std::ranges::forward_range B>
constexpr bool ascii_iequals(const A& a, const B& b) {
    // Most names come in the letter case they were written in: the same
    // character decides without folding either.
    return std::ranges::equal(a, b, [](auto x, auto y) {
        const auto cx = static_cast<char32_t>(x);
        const auto cy = static_cast<char32_t>(y);
        return cx == cy || ascii_lower(cx) == ascii_lower(cy);
    });
}

}  // namespace platform
