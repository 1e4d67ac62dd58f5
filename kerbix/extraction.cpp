#include "kerbix/extraction.hpp"

#include <emmintrin.h>

#include <algorithm>
#include <bit>
#include <cstring>

#include "platform/failure.hpp"

namespace kerbix {

using platform::variant;

namespace {

// ---------------------------------------------------------------------------
// Substring search over UTF-16 units.
//
// std::u16string_view::find and rfind compare unit by unit and scan a whole
// upstream page several times slower than the C library's byte search. These
// test 16 starting places at once: a place is a candidate when the pattern's
// first and last units both match there, and only candidates are compared in
// full. SSE2 is part of every x86-64 processor.

constexpr std::size_t npos = std::u16string_view::npos;
constexpr std::size_t block = 16;

// Bit k is set when at[k] is `first` and at[k + gap] is `last`, k < 16.
unsigned candidates(const char16_t* at, std::size_t gap, __m128i first, __m128i last) {
    const auto* heads = reinterpret_cast<const __m128i*>(at);
    const auto* tails = reinterpret_cast<const __m128i*>(at + gap);
    const __m128i low = _mm_and_si128(_mm_cmpeq_epi16(_mm_loadu_si128(heads), first),
                                      _mm_cmpeq_epi16(_mm_loadu_si128(tails), last));
    const __m128i high = _mm_and_si128(_mm_cmpeq_epi16(_mm_loadu_si128(heads + 1), first),
                                       _mm_cmpeq_epi16(_mm_loadu_si128(tails + 1), last));
    // Packing the 16-bit lane masks to bytes gives one mask bit per place.
    return static_cast<unsigned>(_mm_movemask_epi8(_mm_packs_epi16(low, high)));
}

bool matches_at(std::u16string_view text, std::size_t at, std::u16string_view pattern) {
    return std::memcmp(text.data() + at, pattern.data(), pattern.size() * sizeof(char16_t)) == 0;
}

__m128i broadcast(char16_t unit) { return _mm_set1_epi16(static_cast<short>(unit)); }

// Index of the first occurrence of a non-empty pattern, or npos.
std::size_t find_first(std::u16string_view text, std::u16string_view pattern) {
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
std::size_t find_last(std::u16string_view text, std::u16string_view pattern) {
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

// ---------------------------------------------------------------------------
// The text operations of the extraction rules, 1-based.

class scanned_text {
public:
    explicit scanned_text(std::u16string_view text) : text_(text) {}

    std::int64_t length() const { return static_cast<std::int64_t>(text_.size()); }

    // Position of the first occurrence of `tag` at or after `from`; 0 when
    // there is none or `from` lies beyond the end. An empty tag is found
    // where the search starts.
    std::int64_t first(std::u16string_view tag, std::int64_t from) const {
        from = std::max<std::int64_t>(from, 1);
        if (from > length()) {
            return 0;
        }
        if (tag.empty()) {
            return from;
        }
        const std::size_t found = find_first(text_.substr(static_cast<std::size_t>(from - 1)), tag);
        return found == npos ? 0 : from + static_cast<std::int64_t>(found);
    }

    // Position of the last occurrence of `tag` lying wholly inside the first
    // `count` characters; 0 when there is none. An empty tag is found at
    // `count`.
    std::int64_t last_within(std::u16string_view tag, std::int64_t count) const {
        count = std::clamp<std::int64_t>(count, 0, length());
        if (tag.empty()) {
            return count;
        }
        const std::size_t found = find_last(text_.substr(0, static_cast<std::size_t>(count)), tag);
        return found == npos ? 0 : static_cast<std::int64_t>(found) + 1;
    }

    // Up to `count` characters from position `from` (at least 1); a negative
    // count is the invalid-argument failure.
    variant part(std::int64_t from, std::int64_t count) const {
        if (count < 0) {
            platform::fail(platform::invalid_argument_number);
        }
        const std::size_t offset = static_cast<std::size_t>(from - 1);
        if (offset >= text_.size()) {
            return variant(u"");
        }
        return variant(text_.substr(offset, static_cast<std::size_t>(count)));
    }

private:
    std::u16string_view text_;
};

// A value read as text: text is shared as it stands, other kinds converted.
variant as_text(const variant& value) {
    if (value.is_text()) {
        return value;
    }
    return variant(value.to_text());
}

std::int64_t length_of(const variant& text) { return static_cast<std::int64_t>(text.text().size()); }

bool is_direction(const variant& value, std::u16string_view sign) { return value.is_text() && value.text() == sign; }

bool is_unset_or_empty(const variant& value) { return value.is_null() || value.is_empty_text(); }

// Counts off `count` occurrences of `tag` backwards from `anchor`, each
// ending before the one found in the pass before.
std::int64_t find_backward(const scanned_text& text, std::int64_t anchor, std::u16string_view tag,
                           std::int16_t count) {
    std::int64_t p = anchor;
    if (p < 2) {
        return p;
    }
    for (std::int16_t pass = 1; pass <= count; ++pass) {
        if (pass > 1 && p <= 2) {
            return 0;
        }
        p = text.last_within(tag, p - 1);
    }
    return p;
}

// Counts off `count` occurrences of `tag` forwards from `anchor`, a marker
// of `marker_length` characters. The first pass steps over the marker, later
// ones over the tag; `guard_length` is what the guard of a later pass adds
// (the start side keeps the marker's length there). A pass that finds
// nothing leaves 0, so the next pass searches again from near the start.
std::int64_t find_forward(const scanned_text& text, std::int64_t anchor, std::int64_t marker_length,
                          std::u16string_view tag, std::int16_t count, std::int64_t guard_length) {
    std::int64_t p = anchor;
    if (p == 0) {
        return 0;
    }
    const std::int64_t tag_length = static_cast<std::int64_t>(tag.size());
    for (std::int16_t pass = 1; pass <= count; ++pass) {
        const std::int64_t step = pass == 1 ? marker_length : tag_length;
        const std::int64_t guard = pass == 1 ? marker_length : guard_length;
        if (p + guard >= text.length()) {
            return 0;
        }
        p = text.first(tag, p + step);
    }
    return p;
}

}  // namespace

void extraction::manage() {
    result_ = variant();
    switch (in.inputType.to_i16()) {
    case 0: result_ = type_0(); break;
    case 1: result_ = type_1(); break;
    case 2: result_ = type_2(); break;
    default: break;
    }
}

// From the start of the start marker through the end of the end marker;
// both markers are searched from the start of the text.
variant extraction::type_0() {
    const variant str = as_text(in.inputStr);
    const variant tag1 = as_text(in.inputTag1);
    const variant tag2 = as_text(in.inputTag2);
    const scanned_text text(str.text());
    const std::int64_t p1 = text.first(tag1.text(), 1);
    start_ = p1;
    if (p1 == 0) {
        return variant(u"");
    }
    const std::int64_t p2 = text.first(tag2.text(), 1);
    return text.part(p1, p2 - p1 + length_of(tag2));
}

// Strictly between the markers.
variant extraction::type_1() {
    if (is_unset_or_empty(in.inputTag1) || is_unset_or_empty(in.inputTag2)) {
        return variant(u"");
    }
    const variant str = as_text(in.inputStr);
    const variant tag1 = as_text(in.inputTag1);
    const variant tag2 = as_text(in.inputTag2);
    const scanned_text text(str.text());
    const std::int64_t p1 = text.first(tag1.text(), 1);
    start_ = p1;
    if (p1 == 0) {
        return variant(u"");
    }
    const std::int64_t p2 = text.first(tag2.text(), 1);
    return text.part(p1 + length_of(tag1), p2 - length_of(tag1) - p1);
}

// The region's ends found by counting tags from each marker; a side whose
// direction is neither "-" nor "+" keeps the position it had.
variant extraction::type_2() {
    const variant str = as_text(in.inputStr);
    const variant tag1 = as_text(in.inputTag1);
    const scanned_text text(str.text());
    // The start marker anchors the start side and bounds the end marker's
    // search; it is searched once for both.
    const std::int64_t p1 = text.first(tag1.text(), 1);
    const std::int64_t tag1_length = length_of(tag1);

    if (is_direction(in.inputPos1, u"-") || is_direction(in.inputPos1, u"+")) {
        const variant tag = as_text(in.inputTag1Tag);
        const std::int16_t count = in.inputNum1.to_i16();
        start_ = is_direction(in.inputPos1, u"-")
                     ? find_backward(text, p1, tag.text(), count)
                     : find_forward(text, p1, tag1_length, tag.text(), count, tag1_length);
    }
    if (is_direction(in.inputPos2, u"-") || is_direction(in.inputPos2, u"+")) {
        const variant tag2 = as_text(in.inputTag2);
        const variant tag = as_text(in.inputTag2Tag);
        const std::int16_t count = in.inputNum2.to_i16();
        const std::int64_t anchor = text.first(tag2.text(), p1 + 1);
        const std::int64_t found =
            is_direction(in.inputPos2, u"-")
                ? find_backward(text, anchor, tag.text(), count)
                : find_forward(text, anchor, length_of(tag2), tag.text(), count, length_of(tag));
        // The tag's length is added even when nothing was found.
        end_ = found + length_of(tag);
    }
    if (start_ && end_ && *start_ > 0 && *end_ - *start_ + 1 > 0) {
        return text.part(*start_, *end_ - *start_);
    }
    return variant(u"");
}

variant extraction::output(std::u16string_view banner) const {
    if (!result_.is_text()) {
        return variant(u"");
    }
    const std::u16string_view result = result_.text();
    if (result.size() > 2000) {
        std::u16string long_result;
        long_result.reserve(result.size() + banner.size());
        long_result.append(result).append(banner);
        return variant(std::move(long_result));
    }
    return result_;
}

}  // namespace kerbix
