#include "platform/codec/vector_scan.hpp"

#include <bit>
#include <cstdint>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "platform/codec/cpu_features.hpp"

namespace platform::gbk {

namespace {

// ---------------------------------------------------------------- ASCII runs

std::size_t widen_ascii_plain(const unsigned char* data, std::size_t size, char16_t* out) {
    std::size_t i = 0;
    for (; i < size && data[i] < 0x80; ++i) {
        out[i] = data[i];
    }
    return i;
}

std::size_t narrow_ascii_plain(const char16_t* text, std::size_t size, char* out) {
    std::size_t i = 0;
    for (; i < size && text[i] < 0x80; ++i) {
        out[i] = static_cast<char>(text[i]);
    }
    return i;
}

// ---------------------------------------------------------------- two-byte forms

// A bit for each of 64 bytes, byte 0 in the lowest bit.
struct byte_classes {
    std::uint64_t high = 0;       // 0x80 and above
    std::uint64_t not_lead = 0;   // 0x80 and 0xFF
    std::uint64_t not_trail = 0;  // below 0x40, 0x7F and 0xFF
    // A2, A8, A9 and FE: the lead bytes of the rows that hold pairs the
    // tables leave to the converter (the euro pair A2E3, the private use
    // pairs); every pair of another lead byte and a trail byte (0x40 to
    // 0xFE but 0x7F) is in the tables.
    std::uint64_t looked_up = 0;
};

// Bytes 64 at a time.
class blocks_of_64 {
public:
    explicit blocks_of_64(std::string_view bytes)
        : data_(reinterpret_cast<const unsigned char*>(bytes.data())), size_(bytes.size()) {}

    // The next 64 bytes, or nullptr after the last. The last are padded
    // with zero bytes, which no lead byte takes as its trail.
    const unsigned char* next() {
        if (at_ + 64 <= size_) {
            at_ += 64;
            return data_ + at_ - 64;
        }
        if (at_ == size_) {
            return nullptr;
        }
        std::memset(tail_, 0, sizeof tail_);
        std::memcpy(tail_, data_ + at_, size_ - at_);
        at_ = size_;
        return tail_;
    }

private:
    const unsigned char* data_;
    std::size_t size_;
    std::size_t at_ = 0;
    unsigned char tail_[64];
};

// A byte of 0x80 or more after an ASCII byte or a trail byte is a lead
// byte, and the byte after a lead byte is its trail whatever it is: in a
// run of high bytes, lead and trail bytes alternate from the first byte of
// the run on, so the lead bytes of 64 bytes whose first is not a trail come
// from their high bits in a few word operations.
inline std::uint64_t leads_among(std::uint64_t high) {
    constexpr std::uint64_t even = 0x5555555555555555;
    const std::uint64_t starts = high & ~(high << 1);
    // The carry of each start clears its own run only.
    const std::uint64_t runs_from_even = high & ~(high + (starts & even));
    return (runs_from_even & even) | (high & ~runs_from_even & ~even);
}

class two_byte_scan {
public:
    two_byte_scan(std::string_view bytes, const tables& table) : blocks_(bytes), table_(table) {}

    const unsigned char* next() { return blocks_.next(); }

    // Whether the 64 bytes that `next` gave, of these classes, are ASCII and
    // pairs in the tables, with their lead byte before them if it ended the
    // last 64.
    bool take(const unsigned char* bytes, byte_classes classes) {
        std::uint64_t high = classes.high;
        if (held_lead_ != 0) {
            if (table_.character(held_lead_, bytes[0]) == 0) {
                return false;
            }
            high &= ~std::uint64_t{1};
            held_lead_ = 0;
        }
        if (high == 0) {
            return true;
        }
        const std::uint64_t leads = leads_among(high);
        if ((leads & classes.not_lead) != 0 || ((leads << 1) & classes.not_trail) != 0) {
            return false;
        }
        const std::uint64_t last = std::uint64_t{1} << 63;
        for (std::uint64_t looked = leads & classes.looked_up & ~last; looked != 0; looked &= looked - 1) {
            const int at = __builtin_ctzll(looked);
            if (table_.character(bytes[at], bytes[at + 1]) == 0) {
                return false;
            }
        }
        if ((leads & last) != 0) {
            held_lead_ = bytes[63];
        }
        return true;
    }

    // No lead byte is left without its trail.
    bool finish() const { return held_lead_ == 0; }

private:
    blocks_of_64 blocks_;
    const tables& table_;
    unsigned char held_lead_ = 0;
};

// Inlined into each instruction set's own function, so that its classify is
// inlined too, with its constants out of the loop.
template <byte_classes (*classify)(const unsigned char*)>
[[gnu::always_inline]] inline bool table_bytes_only_with(std::string_view bytes, const tables& table) {
    two_byte_scan scan(bytes, table);
    while (const unsigned char* next = scan.next()) {
        if (!scan.take(next, classify(next))) {
            return false;
        }
    }
    return scan.finish();
}

// Only the high bits of the classes are used: the rest is left out where
// classify is inlined.
template <byte_classes (*classify)(const unsigned char*)>
[[gnu::always_inline]] inline void lead_bytes_with(std::string_view bytes, std::uint64_t* leads,
                                                   std::size_t* leads_before) {
    blocks_of_64 blocks(bytes);
    std::uint64_t trail_first = 0;
    std::size_t count = 0;
    while (const unsigned char* next = blocks.next()) {
        const std::uint64_t found = leads_among(classify(next).high & ~trail_first);
        *leads++ = found;
        *leads_before++ = count;
        count += static_cast<std::size_t>(std::popcount(found));
        trail_first = found >> 63;
    }
    *leads_before = count;
}

#if defined(__x86_64__)

// ---------------------------------------------------------------- SSE2

std::size_t widen_ascii_sse2(const unsigned char* data, std::size_t size, char16_t* out) {
    const __m128i zero = _mm_setzero_si128();
    std::size_t i = 0;
    for (; i + 16 <= size; i += 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_unpacklo_epi8(bytes, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i + 8), _mm_unpackhi_epi8(bytes, zero));
        if (const int high = _mm_movemask_epi8(bytes)) {
            return i + __builtin_ctz(high);
        }
    }
    return i + widen_ascii_plain(data + i, size - i, out + i);
}

// The sign bit of each unit of 0x80 and above, as a byte: a saturating add
// lifts those units to 0x8000 and more, and a signed pack keeps the sign.
inline __m128i non_ascii_sse2(__m128i first, __m128i second) {
    const __m128i lift = _mm_set1_epi16(0x7F80);
    return _mm_packs_epi16(_mm_adds_epu16(first, lift), _mm_adds_epu16(second, lift));
}

std::size_t narrow_ascii_sse2(const char16_t* text, std::size_t size, char* out) {
    std::size_t i = 0;
    for (; i + 16 <= size; i += 16) {
        const __m128i first = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + i));
        const __m128i second = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + i + 8));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_packus_epi16(first, second));
        if (const int high = _mm_movemask_epi8(non_ascii_sse2(first, second))) {
            return i + __builtin_ctz(high);
        }
    }
    return i + narrow_ascii_plain(text + i, size - i, out + i);
}

// The classes of 16 bytes, as the low 16 bits of each mask.
inline byte_classes classify_16_sse2(__m128i bytes) {
    const __m128i all = _mm_set1_epi8(-1);
    const __m128i is_ff = _mm_cmpeq_epi8(bytes, all);
    const __m128i is_80 = _mm_cmpeq_epi8(bytes, _mm_set1_epi8('\x80'));
    const __m128i is_7f = _mm_cmpeq_epi8(bytes, _mm_set1_epi8(0x7F));
    const __m128i from_40 = _mm_cmpeq_epi8(_mm_max_epu8(bytes, _mm_set1_epi8(0x40)), bytes);
    const __m128i looked_up =
        _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('\xA2')),
                                  _mm_cmpeq_epi8(_mm_or_si128(bytes, _mm_set1_epi8(1)), _mm_set1_epi8('\xA9'))),
                     _mm_cmpeq_epi8(bytes, _mm_set1_epi8('\xFE')));
    byte_classes c;
    c.high = static_cast<std::uint16_t>(_mm_movemask_epi8(bytes));
    c.not_lead = static_cast<std::uint16_t>(_mm_movemask_epi8(_mm_or_si128(is_ff, is_80)));
    c.not_trail = static_cast<std::uint16_t>(
        _mm_movemask_epi8(_mm_or_si128(_mm_xor_si128(from_40, all), _mm_or_si128(is_7f, is_ff))));
    c.looked_up = static_cast<std::uint16_t>(_mm_movemask_epi8(looked_up));
    return c;
}

byte_classes classify_sse2(const unsigned char* bytes) {
    __m128i blocks[4];
    std::uint64_t high = 0;
    for (int k = 0; k < 4; ++k) {
        blocks[k] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + 16 * k));
        high |= std::uint64_t{static_cast<std::uint16_t>(_mm_movemask_epi8(blocks[k]))} << (16 * k);
    }
    byte_classes c;
    if (high == 0) {
        return c;  // ASCII, the most of a page
    }
    for (int k = 0; k < 4; ++k) {
        const byte_classes part = classify_16_sse2(blocks[k]);
        c.high |= part.high << (16 * k);
        c.not_lead |= part.not_lead << (16 * k);
        c.not_trail |= part.not_trail << (16 * k);
        c.looked_up |= part.looked_up << (16 * k);
    }
    return c;
}

// ---------------------------------------------------------------- AVX2

__attribute__((target("avx2"))) std::size_t widen_ascii_avx2(const unsigned char* data, std::size_t size,
                                                             char16_t* out) {
    std::size_t i = 0;
    for (; i + 32 <= size; i += 32) {
        const __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + i));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), _mm256_cvtepu8_epi16(_mm256_castsi256_si128(bytes)));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i + 16),
                            _mm256_cvtepu8_epi16(_mm256_extracti128_si256(bytes, 1)));
        if (const unsigned high = static_cast<unsigned>(_mm256_movemask_epi8(bytes))) {
            return i + __builtin_ctz(high);
        }
    }
    return i + widen_ascii_sse2(data + i, size - i, out + i);
}

__attribute__((target("avx2"))) std::size_t narrow_ascii_avx2(const char16_t* text, std::size_t size, char* out) {
    const __m256i lift = _mm256_set1_epi16(0x7F80);
    std::size_t i = 0;
    for (; i + 32 <= size; i += 32) {
        const __m256i first = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(text + i));
        const __m256i second = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(text + i + 16));
        // The packs work within each half: the quarters come out of order.
        constexpr int in_order = 0xD8;
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i),
                            _mm256_permute4x64_epi64(_mm256_packus_epi16(first, second), in_order));
        const __m256i non_ascii = _mm256_permute4x64_epi64(
            _mm256_packs_epi16(_mm256_adds_epu16(first, lift), _mm256_adds_epu16(second, lift)), in_order);
        if (const unsigned high = static_cast<unsigned>(_mm256_movemask_epi8(non_ascii))) {
            return i + __builtin_ctz(high);
        }
    }
    return i + narrow_ascii_sse2(text + i, size - i, out + i);
}

__attribute__((target("avx2"))) inline byte_classes classify_32_avx2(__m256i bytes) {
    const __m256i all = _mm256_set1_epi8(-1);
    const __m256i is_ff = _mm256_cmpeq_epi8(bytes, all);
    const __m256i is_80 = _mm256_cmpeq_epi8(bytes, _mm256_set1_epi8('\x80'));
    const __m256i is_7f = _mm256_cmpeq_epi8(bytes, _mm256_set1_epi8(0x7F));
    const __m256i from_40 = _mm256_cmpeq_epi8(_mm256_max_epu8(bytes, _mm256_set1_epi8(0x40)), bytes);
    const __m256i looked_up = _mm256_or_si256(
        _mm256_or_si256(_mm256_cmpeq_epi8(bytes, _mm256_set1_epi8('\xA2')),
                        _mm256_cmpeq_epi8(_mm256_or_si256(bytes, _mm256_set1_epi8(1)), _mm256_set1_epi8('\xA9'))),
        _mm256_cmpeq_epi8(bytes, _mm256_set1_epi8('\xFE')));
    byte_classes c;
    c.high = static_cast<std::uint32_t>(_mm256_movemask_epi8(bytes));
    c.not_lead = static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_or_si256(is_ff, is_80)));
    c.not_trail = static_cast<std::uint32_t>(
        _mm256_movemask_epi8(_mm256_or_si256(_mm256_xor_si256(from_40, all), _mm256_or_si256(is_7f, is_ff))));
    c.looked_up = static_cast<std::uint32_t>(_mm256_movemask_epi8(looked_up));
    return c;
}

__attribute__((target("avx2"))) inline byte_classes classify_avx2(const unsigned char* bytes) {
    const __m256i low = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes));
    const __m256i high = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes + 32));
    if (_mm256_movemask_epi8(_mm256_or_si256(low, high)) == 0) {
        return {};  // ASCII, the most of a page
    }
    const byte_classes first = classify_32_avx2(low);
    const byte_classes second = classify_32_avx2(high);
    return {first.high | second.high << 32, first.not_lead | second.not_lead << 32,
            first.not_trail | second.not_trail << 32, first.looked_up | second.looked_up << 32};
}

__attribute__((target("avx2"))) bool table_bytes_only_avx2(std::string_view bytes, const tables& table) {
    return table_bytes_only_with<classify_avx2>(bytes, table);
}

// Every processor with AVX2 counts bits in one instruction.
__attribute__((target("avx2,popcnt"))) void lead_bytes_avx2(std::string_view bytes, std::uint64_t* leads,
                                                            std::size_t* leads_before) {
    lead_bytes_with<classify_avx2>(bytes, leads, leads_before);
}

#else

byte_classes classify_plain(const unsigned char* bytes) {
    byte_classes c;
    for (int k = 0; k < 64; ++k) {
        const unsigned char b = bytes[k];
        const std::uint64_t bit = std::uint64_t{1} << k;
        c.high |= b >= 0x80 ? bit : 0;
        c.not_lead |= b == 0x80 || b == 0xFF ? bit : 0;
        c.not_trail |= b < 0x40 || b == 0x7F || b == 0xFF ? bit : 0;
        c.looked_up |= b == 0xA2 || b == 0xA8 || b == 0xA9 || b == 0xFE ? bit : 0;
    }
    return c;
}

#endif

}  // namespace

std::size_t widen_ascii(const unsigned char* data, std::size_t size, char16_t* out) {
#if defined(__x86_64__)
    return has_avx2 ? widen_ascii_avx2(data, size, out) : widen_ascii_sse2(data, size, out);
#else
    return widen_ascii_plain(data, size, out);
#endif
}

std::size_t narrow_ascii(const char16_t* text, std::size_t size, char* out) {
#if defined(__x86_64__)
    return has_avx2 ? narrow_ascii_avx2(text, size, out) : narrow_ascii_sse2(text, size, out);
#else
    return narrow_ascii_plain(text, size, out);
#endif
}

bool table_bytes_only(std::string_view bytes, const tables& table) {
#if defined(__x86_64__)
    return has_avx2 ? table_bytes_only_avx2(bytes, table) : table_bytes_only_with<classify_sse2>(bytes, table);
#else
    return table_bytes_only_with<classify_plain>(bytes, table);
#endif
}

void lead_bytes(std::string_view bytes, std::uint64_t* leads, std::size_t* leads_before) {
#if defined(__x86_64__)
    has_avx2 ? lead_bytes_avx2(bytes, leads, leads_before) : lead_bytes_with<classify_sse2>(bytes, leads, leads_before);
#else
    lead_bytes_with<classify_plain>(bytes, leads, leads_before);
#endif
}

}  // namespace platform::gbk
