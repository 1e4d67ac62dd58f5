#include "platform/text/gbk_text.hpp"

#include <algorithm>
#include <bit>

#include "platform/codec/codec.hpp"
#include "platform/codec/vector_scan.hpp"
#include "platform/text/search.hpp"

namespace platform {

namespace {

constexpr std::size_t npos = std::string_view::npos;

}  // namespace

const std::u16string& gbk_text::decoded() const {
    return decoded_.get([&] {
        std::u16string text = decode_gbk(encoded_);
        if (!suffix_.empty()) {
            text += decode_gbk(suffix_);
        }
        return text;
    });
}

const gbk_text::character_index& gbk_text::characters() const {
    return index_.get([&] {
        const std::size_t blocks = (encoded_.size() + 63) / 64;
        character_index index;
        index.leads.resize(blocks + 1);
        index.leads_before.resize(blocks + 1);
        gbk::lead_bytes(encoded_, index.leads.data(), index.leads_before.data());
        index.leads[blocks] = 0;
        return index;
    });
}

std::size_t gbk_text::leads_before(std::size_t byte) const {
    const character_index& index = characters();
    const std::uint64_t below = (std::uint64_t{1} << (byte % 64)) - 1;
    return index.leads_before[byte / 64] + static_cast<std::size_t>(std::popcount(index.leads[byte / 64] & below));
}

// A byte below 0x40, or 0x7F, is a character of its own wherever it
// stands: no lead byte is below 0x81 and no trail byte below 0x40. From
// the last such byte before `byte`, which markup is full of, the bytes
// read forward tell; only far from any does it take the index.
bool gbk_text::starts_character(std::size_t byte) const {
    constexpr std::size_t look_back = 64;
    const auto* bytes = reinterpret_cast<const unsigned char*>(encoded_.data());
    std::size_t start = byte;
    for (; start > 0 && byte - start < look_back; --start) {
        if (bytes[start - 1] < 0x40 || bytes[start - 1] == 0x7F) {
            break;
        }
    }
    if (start > 0 && byte - start == look_back) {
        return ((characters().leads[(byte - 1) / 64] >> ((byte - 1) % 64)) & 1) == 0;
    }
    while (start < byte) {
        start += bytes[start] >= 0x80 ? 2 : 1;
    }
    return start == byte;
}

std::size_t gbk_text::size() const { return unit_at(encoded_.size()); }

// The block that the unit starts in is the last one with no more units
// starting before it: every block starts at least 32 units, so the counts
// rise. A block that starts on a trail byte has that character's unit
// before it.
std::size_t gbk_text::byte_at(std::size_t unit) const {
    if (unit >= size()) {
        return encoded_.size();
    }
    const character_index& index = characters();
    auto trail_first = [&](std::size_t k) { return k == 0 ? 0 : index.leads[k - 1] >> 63; };
    auto units_before = [&](std::size_t k) { return 64 * k - index.leads_before[k] + trail_first(k); };
    std::size_t low = 0;
    std::size_t high = index.leads.size() - 1;  // units_before(high) > unit
    while (high - low > 1) {
        const std::size_t middle = low + (high - low) / 2;
        (units_before(middle) <= unit ? low : high) = middle;
    }
    std::uint64_t starts = ~((index.leads[low] << 1) | trail_first(low));
    for (std::size_t skipped = unit - units_before(low); skipped > 0; --skipped) {
        starts &= starts - 1;
    }
    return 64 * low + static_cast<std::size_t>(std::countr_zero(starts));
}

std::string_view gbk_text::bytes_of(std::size_t from, std::size_t count) const {
    const std::size_t begin = byte_at(from);
    return encoded_.substr(begin, byte_at(from + count) - begin);
}

// A match of the bytes is a match of the text where it starts a character:
// bytes that encode back are read the same from there as the pattern is.
// One that starts on the trail byte of a pair (an ASCII trail) is not.
std::size_t gbk_text::first_match(std::string_view pattern, std::size_t at) const {
    while (at < encoded_.size()) {
        const std::size_t found = platform::find_first(encoded_.substr(at), pattern);
        if (found == npos) {
            break;
        }
        if (starts_character(at + found)) {
            return at + found;
        }
        at += found + 1;
    }
    return npos;
}

std::size_t gbk_text::find_first(std::string_view pattern, std::size_t from) const {
    const std::size_t found = first_match(pattern, byte_at(from));
    return found == npos ? npos : unit_at(found);
}

std::size_t gbk_text::find_last(std::string_view pattern, std::size_t end) const {
    std::string_view before = encoded_.substr(0, byte_at(end));
    for (;;) {
        const std::size_t found = platform::find_last(before, pattern);
        if (found == npos) {
            return npos;
        }
        if (starts_character(found)) {
            return unit_at(found);
        }
        before = before.substr(0, found + pattern.size() - 1);
    }
}

std::shared_ptr<const gbk_text> gbk_text::replaced(std::string_view pattern, std::string_view replacement) const {
    std::vector<std::size_t> matches;
    for (std::size_t found = first_match(pattern, 0); found != npos;
         found = first_match(pattern, found + pattern.size())) {
        matches.push_back(found);
    }
    if (matches.empty()) {
        return nullptr;
    }
    platform::bytes joined(encoded_.size() - matches.size() * pattern.size() + matches.size() * replacement.size());
    auto* out = reinterpret_cast<char*>(joined.data());
    std::size_t kept = 0;
    for (const std::size_t found : matches) {
        out = std::copy(encoded_.begin() + kept, encoded_.begin() + found, out);
        out = std::copy(replacement.begin(), replacement.end(), out);
        kept = found + pattern.size();
    }
    std::copy(encoded_.begin() + kept, encoded_.end(), out);
    auto owner = std::make_shared<const platform::bytes>(std::move(joined));
    const std::string_view all(reinterpret_cast<const char*>(owner->data()), owner->size());
    return std::make_shared<const gbk_text>(std::move(owner), all);
}

std::shared_ptr<const gbk_text> gbk_text::part(std::string_view part, std::u16string_view suffix) const {
    std::optional<std::string> suffix_bytes = exact_gbk(suffix);
    if (!suffix_bytes) {
        return nullptr;
    }
    return std::make_shared<const gbk_text>(owner_, part, std::move(*suffix_bytes));
}

}  // namespace platform
