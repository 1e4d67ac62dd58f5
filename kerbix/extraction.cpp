#include "kerbix/extraction.hpp"

#include <algorithm>
#include <optional>
#include <string>

#include "platform/codec/codec.hpp"
#include "platform/object/failure.hpp"
#include "platform/text/gbk_text.hpp"
#include "platform/text/search.hpp"

namespace kerbix {

using platform::variant;

namespace {

using platform::find_first;
using platform::find_last;
constexpr std::size_t npos = std::u16string_view::npos;

// ---------------------------------------------------------------------------
// The text operations of the extraction rules, 1-based.

// A value read as text: text is shared as it stands, other kinds converted.
variant as_text(const variant& value) {
    if (value.is_text()) {
        return value;
    }
    return variant(value.to_text());
}

// A marker or tag as a scanned text searches for it: its text and, where
// that text is held as code page 936 bytes and the tag's bytes read back as
// the tag, those bytes, which are searched instead.
struct search_tag {
    variant value;
    std::u16string_view text;
    std::optional<std::string> bytes;
};

class scanned_text {
public:
    explicit scanned_text(const variant& value)
        : source_(as_text(value)), held_(searched_as_bytes(source_)), length_(held_ ? held_->size() : text().size()) {}

    std::int64_t length() const { return static_cast<std::int64_t>(length_); }

    search_tag tag(const variant& value) const {
        search_tag tag{as_text(value), {}, {}};
        tag.text = tag.value.text();
        if (held_) {
            tag.bytes = platform::exact_gbk(tag.text);
        }
        return tag;
    }

    // Position of the first occurrence of `tag` at or after `from`; 0 when
    // there is none or `from` lies beyond the end. An empty tag is found
    // where the search starts.
    std::int64_t first(const search_tag& tag, std::int64_t from) const {
        from = std::max<std::int64_t>(from, 1);
        if (from > length()) {
            return 0;
        }
        if (tag.text.empty()) {
            return from;
        }
        const auto offset = static_cast<std::size_t>(from - 1);
        std::size_t found = npos;
        if (tag.bytes) {
            found = held_->find_first(*tag.bytes, offset);
        } else if (const std::size_t in_rest = find_first(text().substr(offset), tag.text); in_rest != npos) {
            found = offset + in_rest;
        }
        return found == npos ? 0 : static_cast<std::int64_t>(found) + 1;
    }

    // Position of the last occurrence of `tag` lying wholly inside the first
    // `count` characters; 0 when there is none. An empty tag is found at
    // `count`.
    std::int64_t last_within(const search_tag& tag, std::int64_t count) const {
        count = std::clamp<std::int64_t>(count, 0, length());
        if (tag.text.empty()) {
            return count;
        }
        const auto end = static_cast<std::size_t>(count);
        const std::size_t found =
            tag.bytes ? held_->find_last(*tag.bytes, end) : find_last(text().substr(0, end), tag.text);
        return found == npos ? 0 : static_cast<std::int64_t>(found) + 1;
    }

    // Up to `count` characters from position `from` (at least 1); a negative
    // count is the invalid-argument failure.
    extraction::region part(std::int64_t from, std::int64_t count) const {
        if (count < 0) {
            platform::fail(platform::invalid_argument_number);
        }
        const std::size_t offset = std::min(static_cast<std::size_t>(from - 1), length_);
        const std::size_t size = std::min(static_cast<std::size_t>(count), length_ - offset);
        if (held_) {
            return {source_, held_, {}, held_->bytes_of(offset, size), size};
        }
        return {source_, nullptr, text().substr(offset, size), {}, size};
    }

private:
    // A text held as bytes, but for one with a suffix (a part of a page
    // with a banner after it, should a page cut that again).
    static const platform::gbk_text* searched_as_bytes(const variant& text) {
        const platform::gbk_text* held = text.as_gbk_text();
        return held && held->suffix().empty() ? held : nullptr;
    }

    // Decoded only where a step needs the text itself.
    std::u16string_view text() const { return source_.text(); }

    variant source_;
    const platform::gbk_text* held_;
    std::size_t length_;
};

std::int64_t length_of(const search_tag& tag) { return static_cast<std::int64_t>(tag.text.size()); }

bool is_direction(const variant& value, std::u16string_view sign) { return value.is_text() && value.text() == sign; }

bool is_unset_or_empty(const variant& value) { return value.is_null() || value.is_empty_text(); }

// Counts off `count` occurrences of `tag` backwards from `anchor`, each
// ending before the one found in the pass before.
std::int64_t find_backward(const scanned_text& text, std::int64_t anchor, const search_tag& tag, std::int16_t count) {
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
                          const search_tag& tag, std::int16_t count, std::int64_t guard_length) {
    std::int64_t p = anchor;
    if (p == 0) {
        return 0;
    }
    const std::int64_t tag_length = length_of(tag);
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
    result_.reset();
    switch (in.inputType.to_i16()) {
    case 0: result_ = type_0(); break;
    case 1: result_ = type_1(); break;
    case 2: result_ = type_2(); break;
    default: break;
    }
}

// From the start of the start marker through the end of the end marker.
extraction::region extraction::type_0() { return between_markers(markers::in_region); }

// Strictly between the markers.
extraction::region extraction::type_1() {
    if (is_unset_or_empty(in.inputTag1) || is_unset_or_empty(in.inputTag2)) {
        return {};
    }
    return between_markers(markers::outside_region);
}

// Both markers are searched from the start of the text; nothing is cut
// where the start marker is not found.
extraction::region extraction::between_markers(markers kept) {
    const scanned_text text(in.inputStr);
    const search_tag tag1 = text.tag(in.inputTag1);
    const search_tag tag2 = text.tag(in.inputTag2);
    const std::int64_t p1 = text.first(tag1, 1);
    start_ = p1;
    if (p1 == 0) {
        return {};
    }
    const std::int64_t p2 = text.first(tag2, 1);
    if (kept == markers::in_region) {
        return text.part(p1, p2 - p1 + length_of(tag2));
    }
    return text.part(p1 + length_of(tag1), p2 - length_of(tag1) - p1);
}

// The region's ends found by counting tags from each marker; a side whose
// direction is neither "-" nor "+" keeps the position it had.
extraction::region extraction::type_2() {
    const scanned_text text(in.inputStr);
    const search_tag tag1 = text.tag(in.inputTag1);
    // The start marker anchors the start side and bounds the end marker's
    // search; it is searched once for both.
    const std::int64_t p1 = text.first(tag1, 1);
    const std::int64_t tag1_length = length_of(tag1);

    if (is_direction(in.inputPos1, u"-") || is_direction(in.inputPos1, u"+")) {
        const search_tag tag = text.tag(in.inputTag1Tag);
        const std::int16_t count = in.inputNum1.to_i16();
        start_ = is_direction(in.inputPos1, u"-") ? find_backward(text, p1, tag, count)
                                                  : find_forward(text, p1, tag1_length, tag, count, tag1_length);
    }
    if (is_direction(in.inputPos2, u"-") || is_direction(in.inputPos2, u"+")) {
        const search_tag tag2 = text.tag(in.inputTag2);
        const search_tag tag = text.tag(in.inputTag2Tag);
        const std::int16_t count = in.inputNum2.to_i16();
        const std::int64_t anchor = text.first(tag2, p1 + 1);
        const std::int64_t found = is_direction(in.inputPos2, u"-")
                                       ? find_backward(text, anchor, tag, count)
                                       : find_forward(text, anchor, length_of(tag2), tag, count, length_of(tag));
        // The tag's length is added even when nothing was found.
        end_ = found + length_of(tag);
    }
    if (start_ && end_ && *start_ > 0 && *end_ - *start_ + 1 > 0) {
        return text.part(*start_, *end_ - *start_);
    }
    return {};
}

variant extraction::output(std::u16string_view banner) const {
    if (!result_) {
        return variant(std::u16string_view());
    }
    // A region of a text held as code page 936 bytes is decoded from its
    // own bytes; a long one is written out as them: neither copied as text
    // nor encoded again.
    const platform::gbk_text* held = result_->held;
    if (result_->size <= 2000) {
        return held ? variant(platform::decode_gbk(result_->bytes)) : variant(result_->part);
    }
    if (held) {
        if (std::shared_ptr<const platform::gbk_text> part = held->part(result_->bytes, banner)) {
            return variant(std::move(part));
        }
    }
    const std::u16string decoded = held ? platform::decode_gbk(result_->bytes) : std::u16string();
    const std::u16string_view result = held ? std::u16string_view(decoded) : result_->part;
    std::u16string with_banner;
    with_banner.reserve(result.size() + banner.size());
    with_banner.append(result).append(banner);
    return variant(std::move(with_banner));
}

}  // namespace kerbix
