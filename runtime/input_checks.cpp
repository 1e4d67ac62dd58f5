#include "runtime/input_checks.hpp"

#include <string_view>

namespace runtime {

namespace {

// The form alone, never a conversion: a value is numeric however many
// digits it has, and only the space counts as a blank, so that a tab or a
// line end never reaches an upstream address.
bool is_decimal_text(std::u16string_view text) {
    const std::size_t first = text.find_first_not_of(u' ');
    if (first == std::u16string_view::npos) {
        return false;
    }
    text = text.substr(first, text.find_last_not_of(u' ') + 1 - first);
    if (text.front() == u'+' || text.front() == u'-') {
        text.remove_prefix(1);
    }
    bool digit = false;
    bool point = false;
    for (const char16_t c : text) {
        if (c >= u'0' && c <= u'9') {
            digit = true;
        } else if (c == u'.' && !point) {
            point = true;
        } else {
            return false;
        }
    }
    return digit;
}

}  // namespace

bool is_numeric(const platform::variant& value) {
    using kind = platform::variant::kind;
    switch (value.type()) {
    case kind::i16:
    case kind::i32:
    case kind::dbl: return true;
    case kind::text: return is_decimal_text(value.text());
    default: return false;
    }
}

}  // namespace runtime
