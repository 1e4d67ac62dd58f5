#pragma once
// The code page 936 codec's vector scans: SSE2, which every x86-64 has, or
// AVX2 where the processor has it, chosen once at run time; plain loops on
// other processors. ASCII is most of a page (its markup), and runs of it
// are copied sixteen or thirty-two at a time. Hidden from other libraries,
// so that the codec calls them directly, not through the symbol table.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/codec/tables.hpp"

namespace platform::gbk {

// The length of the run of ASCII bytes that `data` starts with, the run
// widened to UTF-16 at `out`; units after the run may be written too, never
// more than `size` in all.
[[gnu::visibility("hidden")]] std::size_t widen_ascii(const unsigned char* data, std::size_t size, char16_t* out);

// The length of the run of ASCII units that `text` starts with, the run
// narrowed to bytes at `out`; bytes after the run may be written too, never
// more than `size` in all.
[[gnu::visibility("hidden")]] std::size_t narrow_ascii(const char16_t* text, std::size_t size, char* out);

// For each 64 bytes (the last padded with zero bytes), a word at `leads`
// with a bit set for each lead byte of a two-byte form, byte 0 in the
// lowest bit, and at `leads_before` the count of lead bytes before them,
// then one more count, of all; the bytes are ASCII and two-byte forms, as
// those of table_bytes_only are.
[[gnu::visibility("hidden")]] void lead_bytes(std::string_view bytes, std::uint64_t* leads, std::size_t* leads_before);

// Whether every byte is ASCII or in a two-byte form that the tables read
// (and so one that encodes back to itself).
bool table_bytes_only(std::string_view bytes, const tables& table);

}  // namespace platform::gbk
