#pragma once
// The code page 936 codec's vector scans: SSE2, which every x86-64 has, or
// AVX2 where the processor has it, chosen once at run time; plain loops on
// other processors. ASCII is most of a page (its markup), and runs of it
// are copied sixteen or thirty-two at a time. Hidden from other libraries,
// so that the codec calls them directly, not through the symbol table.

#include <cstddef>
#include <string_view>

#include "platform/codec_tables.hpp"

namespace platform::gbk {

// The length of the run of ASCII bytes that `data` starts with, the run
// widened to UTF-16 at `out`; units after the run may be written too, never
// more than `size` in all.
[[gnu::visibility("hidden")]] std::size_t widen_ascii(const unsigned char* data, std::size_t size, char16_t* out);

// The length of the run of ASCII units that `text` starts with, the run
// narrowed to bytes at `out`; bytes after the run may be written too, never
// more than `size` in all.
[[gnu::visibility("hidden")]] std::size_t narrow_ascii(const char16_t* text, std::size_t size, char* out);

// The number of units of `text` that are not ASCII.
[[gnu::visibility("hidden")]] std::size_t count_non_ascii(const char16_t* text, std::size_t size);

// Whether every byte is ASCII or in a two-byte form that the tables read
// (and so one that encodes back to itself).
bool table_bytes_only(std::string_view bytes, const tables& table);

}  // namespace platform::gbk
