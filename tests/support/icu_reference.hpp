#pragma once
// Code page 936 as ICU alone converts it: the model that the codec's own
// paths (tables, vector scans, pieces) are held against in the codec tests
// and the codec fuzz target. Each call converts the whole input at once
// with the converters and callbacks that the codec names.

#include <string>
#include <string_view>

namespace icu_reference {

// "gb18030"; the lone byte 0x80 reads as the euro sign, any other sequence
// that does not decode as U+FFFD.
std::u16string decode(std::string_view bytes);

// "windows-936-2000"; a character it cannot write gets its two bytes where
// GB18030 has a two-byte form for it, otherwise "&#N;".
std::string encode(std::u16string_view text);

// Whether every byte is ASCII or in a two-byte form that "gb18030" reads as
// one character, which "windows-936-2000" writes back as those two bytes
// without help from a callback.
bool encodes_back(std::string_view bytes);

}  // namespace icu_reference
