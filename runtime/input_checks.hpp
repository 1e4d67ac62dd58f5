#pragma once
// The check that a page input holds a number before a page puts it into an
// upstream address.

#include "platform/object/variant.hpp"

namespace runtime {

// A number held as a number, or text in plain decimal form: spaces around
// (U+0020 alone: a tab makes the value not numeric), an optional sign,
// digits with at most one decimal point, at least one digit, however many
// digits. Exponents, hexadecimal, thousands separators, currency signs and
// every other notation are not numeric, so such a value can never shape an
// address beyond a number. Empty and null are not numeric either.
bool is_numeric(const platform::variant& value);

}  // namespace runtime
