#pragma once
// Substring search over UTF-16 units, as the extraction rules and the pages'
// replacements scan whole upstream pages. Inline, so that each scan is
// compiled into the loop that makes it.

#include <emmintrin.h>

#include <bit>
#include <cstddef>
#include <cstring>
#include <string_view>

namespace platform {

namespace text_search_detail {

// std::u16string_view::find and rfind compare unit by unit and scan a whole
// upstream page several times slower than the C library's byte search. These
// test 16 starting places at once: a place is a candidate when the pattern's
// first and last units both match there, and only candidates are compared in
// full. SSE2 is part of every x86-64 processor.

inline constexpr std::size_t npos = std::u16string_view::npos;
inline constexpr std::size_t block = 16;

// Bit k is set when at[k] is `first` and at[k + gap] is `last`, k < 16.
inline unsigned candidates(const char16_t* at, std::size_t gap, __m128i first, __m128i last) {
    const auto* heads = reinterpret_cast<const __m128i*>(at);
    const auto* tails = reinterpret_cast<const __m128i*>(at + gap);
    const __m128i low = _mm_and_si128(_mm_cmpeq_epi16(_mm_loadu_si128(heads), first),
                                      _mm_cmpeq_epi16(_mm_loadu_si128(tails), last));
    const __m128i high = _mm_and_si128(_mm_cmpeq_epi16(_mm_loadu_si128(heads + 1), first),
                                       _mm_cmpeq_epi16(_mm_loadu_si128(tails + 1), last));
    // Packing the 16-bit lane masks to bytes gives one mask bit per place.
    return static_cast<unsigned>(_mm_movemask_epi8(_mm_packs_epi16(low, high)));
}

inline bool matches_at(std::u16string_view text, std::size_t at, std::u16string_view pattern) {
    return std::memcmp(text.data() + at, pattern.data(), pattern.size() * sizeof(char16_t)) == 0;
}

inline __m128i broadcast(char16_t unit) { return _mm_set1_epi16(static_cast<short>(unit)); }

}  // namespace text_search_detail

// Index of the first occurrence of a non-empty pattern, or npos.
inline std::size_t find_first(std::u16string_view text, std::u16string_view pattern) {
    using namespace text_search_detail;
    if (pattern.size() > text.size()) {
        return npos;
    }
    const std::size_t places = text.size() - pattern.size() + 1;
    const std::size_t gap = pattern.size() - 1;
    const __m128i first = broadcast(pattern.front());
    const __m128i last = broadcast(pattern.back());
    std::size_t at = 0;
    for (; at + block <= places; at += block) {
        for (unsigned bits = candidates(text.data() + at, gap, first, last); bits != 0; bits &= bits - 1) {
            const std::size_t place = at + static_cast<std::size_t>(std::countr_zero(bits));
            if (matches_at(text, place, pattern)) {
                return place;
            }
        }
    }
    for (; at < places; ++at) {
        if (matches_at(text, at, pattern)) {
            return at;
        }
    }
    return npos;
}

// Index of the last occurrence of a non-empty pattern, or npos.
inline std::size_t find_last(std::u16string_view text, std::u16string_view pattern) {
    using namespace text_search_detail;
    if (pattern.size() > text.size()) {
        return npos;
    }
    const std::size_t gap = pattern.size() - 1;
    const __m128i first = broadcast(pattern.front());
    const __m128i last = broadcast(pattern.back());
    std::size_t end = text.size() - pattern.size() + 1;  // places below `end` are left to test
    for (; end >= block; end -= block) {
        const std::size_t at = end - block;
        unsigned bits = candidates(text.data() + at, gap, first, last);
        while (bits != 0) {
            const unsigned highest = 31 - static_cast<unsigned>(std::countl_zero(bits));
            if (matches_at(text, at + highest, pattern)) {
                return at + highest;
            }
            bits &= ~(1u << highest);
        }
    }
    while (end > 0) {
        --end;
        if (matches_at(text, end, pattern)) {
            return end;
        }
    }
    return npos;
}

}  // namespace platform
