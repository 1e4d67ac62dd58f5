#include "platform/text/search.hpp"

#include <immintrin.h>

#include <bit>
#include <cstdint>
#include <cstring>

#include "platform/codec/cpu_features.hpp"

namespace platform {

namespace {

// std::u16string_view::find and rfind compare unit by unit and scan a whole
// upstream page several times slower than the C library's byte search. These
// test a block of starting places at once: a place is a candidate when the
// pattern's first and last units both match there, and only candidates are
// compared in full. Blocks are 16 places of UTF-16 with SSE2, which every
// x86-64 processor has, and 32 with AVX2 where the processor has it, chosen
// once at run time; 32 bytes with either.

constexpr std::size_t npos = std::u16string_view::npos;

template <typename Char>
bool matches_at(std::basic_string_view<Char> text, std::size_t at, std::basic_string_view<Char> pattern) {
    return std::memcmp(text.data() + at, pattern.data(), pattern.size() * sizeof(Char)) == 0;
}

// Bit k is set when at[k] is `first` and at[k + gap] is `last`, k < 16.
inline std::uint32_t candidates_sse2(const char16_t* at, std::size_t gap, char16_t first, char16_t last) {
    const __m128i firsts = _mm_set1_epi16(static_cast<short>(first));
    const __m128i lasts = _mm_set1_epi16(static_cast<short>(last));
    const auto* heads = reinterpret_cast<const __m128i*>(at);
    const auto* tails = reinterpret_cast<const __m128i*>(at + gap);
    const __m128i low =
        _mm_and_si128(_mm_cmpeq_epi16(_mm_loadu_si128(heads), firsts), _mm_cmpeq_epi16(_mm_loadu_si128(tails), lasts));
    const __m128i high = _mm_and_si128(_mm_cmpeq_epi16(_mm_loadu_si128(heads + 1), firsts),
                                       _mm_cmpeq_epi16(_mm_loadu_si128(tails + 1), lasts));
    // Packing the 16-bit lane masks to bytes gives one mask bit per place.
    return static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_packs_epi16(low, high)));
}

// The same for k < 32.
__attribute__((target("avx2"))) inline std::uint32_t candidates_avx2(const char16_t* at, std::size_t gap,
                                                                     char16_t first, char16_t last) {
    const __m256i firsts = _mm256_set1_epi16(static_cast<short>(first));
    const __m256i lasts = _mm256_set1_epi16(static_cast<short>(last));
    const auto* heads = reinterpret_cast<const __m256i*>(at);
    const auto* tails = reinterpret_cast<const __m256i*>(at + gap);
    const __m256i low = _mm256_and_si256(_mm256_cmpeq_epi16(_mm256_loadu_si256(heads), firsts),
                                         _mm256_cmpeq_epi16(_mm256_loadu_si256(tails), lasts));
    const __m256i high = _mm256_and_si256(_mm256_cmpeq_epi16(_mm256_loadu_si256(heads + 1), firsts),
                                          _mm256_cmpeq_epi16(_mm256_loadu_si256(tails + 1), lasts));
    // The pack works within each half: the quarters come out of order.
    constexpr int in_order = 0xD8;
    return static_cast<std::uint32_t>(
        _mm256_movemask_epi8(_mm256_permute4x64_epi64(_mm256_packs_epi16(low, high), in_order)));
}

// The same for 32 bytes.
inline std::uint32_t byte_candidates_sse2(const char* at, std::size_t gap, char first, char last) {
    const __m128i firsts = _mm_set1_epi8(first);
    const __m128i lasts = _mm_set1_epi8(last);
    const auto* heads = reinterpret_cast<const __m128i*>(at);
    const auto* tails = reinterpret_cast<const __m128i*>(at + gap);
    const auto low = static_cast<std::uint32_t>(_mm_movemask_epi8(
        _mm_and_si128(_mm_cmpeq_epi8(_mm_loadu_si128(heads), firsts), _mm_cmpeq_epi8(_mm_loadu_si128(tails), lasts))));
    const auto high = static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_and_si128(
        _mm_cmpeq_epi8(_mm_loadu_si128(heads + 1), firsts), _mm_cmpeq_epi8(_mm_loadu_si128(tails + 1), lasts))));
    return low | high << 16;
}

__attribute__((target("avx2"))) inline std::uint32_t byte_candidates_avx2(const char* at, std::size_t gap, char first,
                                                                          char last) {
    const __m256i heads = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
    const __m256i tails = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at + gap));
    return static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_and_si256(
        _mm256_cmpeq_epi8(heads, _mm256_set1_epi8(first)), _mm256_cmpeq_epi8(tails, _mm256_set1_epi8(last)))));
}

template <typename Char>
using candidates_function = std::uint32_t (*)(const Char*, std::size_t, Char, Char);

template <typename Char, std::size_t block, candidates_function<Char> candidates>
[[gnu::always_inline]] inline std::size_t first_with(std::basic_string_view<Char> text,
                                                     std::basic_string_view<Char> pattern) {
    if (pattern.size() > text.size()) {
        return npos;
    }
    const std::size_t places = text.size() - pattern.size() + 1;
    const std::size_t gap = pattern.size() - 1;
    std::size_t at = 0;
    for (; at + block <= places; at += block) {
        for (std::uint32_t bits = candidates(text.data() + at, gap, pattern.front(), pattern.back()); bits != 0;
             bits &= bits - 1) {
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

template <typename Char, std::size_t block, candidates_function<Char> candidates>
[[gnu::always_inline]] inline std::size_t last_with(std::basic_string_view<Char> text,
                                                    std::basic_string_view<Char> pattern) {
    if (pattern.size() > text.size()) {
        return npos;
    }
    const std::size_t gap = pattern.size() - 1;
    std::size_t end = text.size() - pattern.size() + 1;  // places below `end` are left to test
    for (; end >= block; end -= block) {
        const std::size_t at = end - block;
        for (std::uint32_t bits = candidates(text.data() + at, gap, pattern.front(), pattern.back()); bits != 0;) {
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

__attribute__((target("avx2"))) std::size_t first_avx2(std::u16string_view text, std::u16string_view pattern) {
    return first_with<char16_t, 32, candidates_avx2>(text, pattern);
}

__attribute__((target("avx2"))) std::size_t last_avx2(std::u16string_view text, std::u16string_view pattern) {
    return last_with<char16_t, 32, candidates_avx2>(text, pattern);
}

__attribute__((target("avx2"))) std::size_t first_avx2(std::string_view text, std::string_view pattern) {
    return first_with<char, 32, byte_candidates_avx2>(text, pattern);
}

__attribute__((target("avx2"))) std::size_t last_avx2(std::string_view text, std::string_view pattern) {
    return last_with<char, 32, byte_candidates_avx2>(text, pattern);
}

}  // namespace

std::size_t find_first(std::u16string_view text, std::u16string_view pattern) {
    return has_avx2 ? first_avx2(text, pattern) : first_with<char16_t, 16, candidates_sse2>(text, pattern);
}

std::size_t find_last(std::u16string_view text, std::u16string_view pattern) {
    return has_avx2 ? last_avx2(text, pattern) : last_with<char16_t, 16, candidates_sse2>(text, pattern);
}

std::size_t find_first(std::string_view text, std::string_view pattern) {
    return has_avx2 ? first_avx2(text, pattern) : first_with<char, 32, byte_candidates_sse2>(text, pattern);
}

std::size_t find_last(std::string_view text, std::string_view pattern) {
    return has_avx2 ? last_avx2(text, pattern) : last_with<char, 32, byte_candidates_sse2>(text, pattern);
}

}  // namespace platform
