#pragma once
// Percent escapes ("%XX") as query values, request paths and upstream
// addresses hold them, and their decoding. What a "%" without two
// hexadecimal digits after it means, and whether "+" is a blank, depends
// on where the text comes from: the mode says which.

#include <algorithm>
#include <cstddef>
#include <optional>
#include <string_view>

namespace platform {

// The byte of the escape that starts at `at`, or nothing when no "%" with
// two hexadecimal digits stands there.
std::optional<char> percent_escape_at(std::string_view text, std::size_t at);

enum class percent_mode {
    query,    // a query value: "+" is a blank; a "%" that escapes nothing stays
    address,  // a part of an upstream address: a "%" that escapes nothing stays
    strict,   // a request path: a "%" that escapes nothing makes it unreadable
};

// Appends the decoding of `raw` to `out` (a std::string or a pmr string);
// false, with `out` part written, where a strict text is unreadable.
template <class String>
bool percent_decode(std::string_view raw, percent_mode mode, String& out) {
    // Most texts have no escape: what comes before the first is copied whole.
    const std::size_t plain = std::min(raw.find_first_of(mode == percent_mode::query ? "%+" : "%"), raw.size());
    out.reserve(out.size() + raw.size());
    out.append(raw.substr(0, plain));
    for (std::size_t i = plain; i < raw.size(); ++i) {
        const char c = raw[i];
        if (c == '+' && mode == percent_mode::query) {
            out.push_back(' ');
        } else if (c != '%') {
            out.push_back(c);
        } else if (const std::optional<char> escaped = percent_escape_at(raw, i)) {
            out.push_back(*escaped);
            i += 2;
        } else if (mode == percent_mode::strict) {
            return false;
        } else {
            out.push_back(c);
        }
    }
    return true;
}

}  // namespace platform
