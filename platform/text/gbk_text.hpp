#pragma once
// A text read from code page 936 bytes that encode back to themselves, as
// most relayed upstream documents are: written out as it is, it is those
// bytes again, and it is decoded to UTF-16 only when a page step reads it.
// Each ASCII byte and each two-byte form is one UTF-16 unit, so positions
// in the text are found in the bytes through an index of where the
// two-byte forms lie, and a text searched for there is searched as its
// bytes. A part of such a text with a banner after it holds the banner's
// bytes apart, so that the part's are not copied.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/io/bytes.hpp"

namespace platform {

class gbk_text {
public:
    // `encoded` lies in the byte array `owner`; the text's bytes are those
    // and then `suffix`, and gbk_encodes_back holds for both.
    gbk_text(shared_bytes owner, std::string_view encoded, std::string suffix = {})
        : owner_(std::move(owner)), encoded_(encoded), suffix_(std::move(suffix)) {}

    std::string_view encoded() const { return encoded_; }
    std::string_view suffix() const { return suffix_; }
    std::size_t byte_size() const { return encoded_.size() + suffix_.size(); }
    // Calls `take` with encoded() and then suffix(), each unless empty.
    template <typename Take>
    void each_piece(Take&& take) const {
        for (const std::string_view piece : {encoded_, std::string_view(suffix_)}) {
            if (!piece.empty()) {
                take(piece);
            }
        }
    }

    // Decoded on the first call.
    const std::u16string& decoded() const;

    // The positions and searches below read encoded() alone: they are for
    // a text without a suffix.

    // The length of decoded(), and the bytes of its units [from, from +
    // count), both without decoding; the range must lie in the text.
    std::size_t size() const;
    std::string_view bytes_of(std::size_t from, std::size_t count) const;

    // The unit index in decoded() of the first occurrence at or after unit
    // `from`, or the last one lying wholly before unit `end`, of the text
    // whose bytes are `pattern`, or npos. `pattern` is not empty and is
    // whole characters: the encoding of a text that decodes back from it.
    std::size_t find_first(std::string_view pattern, std::size_t from) const;
    std::size_t find_last(std::string_view pattern, std::size_t end) const;

    // This text with each occurrence of the text whose bytes are `pattern`,
    // from the left, replaced by the text whose bytes are `replacement`,
    // held as bytes too; nullptr where there is none. Both are whole
    // characters that encode back to themselves (see exact_gbk).
    std::shared_ptr<const gbk_text> replaced(std::string_view pattern, std::string_view replacement) const;

    // The bytes `part` of encoded(), then `suffix`, held as bytes too: the
    // part's own bytes, shared, and the suffix's apart. Nothing when the
    // suffix's bytes would not read back as the suffix.
    std::shared_ptr<const gbk_text> part(std::string_view part, std::u16string_view suffix) const;

private:
    // Made once, by the first call of get on any thread.
    // Not std::call_once: glibc's wakes its waiters with a system call
    // every time, even when there are none.
    template <typename T>
    class made_once {
    public:
        template <typename Make>
        const T& get(Make&& make) const {
            if (!ready_.load(std::memory_order_acquire)) {
                const std::lock_guard lock(making_);
                if (!ready_.load(std::memory_order_relaxed)) {
                    value_ = make();
                    ready_.store(true, std::memory_order_release);
                }
            }
            return value_;
        }

    private:
        mutable std::atomic<bool> ready_ = false;
        mutable std::mutex making_;
        mutable T value_;
    };

    // For each 64 bytes, the lead bytes of two-byte forms among them (a
    // bit each, byte 0 in the lowest) and the count of lead bytes before
    // them; then one more block, of none, with the count of all.
    struct character_index {
        std::vector<std::uint64_t, unfilled_allocator<std::uint64_t>> leads;
        std::vector<std::size_t, unfilled_allocator<std::size_t>> leads_before;
    };

    const character_index& characters() const;
    std::size_t leads_before(std::size_t byte) const;
    bool starts_character(std::size_t byte) const;
    // The byte offset of the first match of `pattern` at or after byte
    // `at` that starts a character, or npos.
    std::size_t first_match(std::string_view pattern, std::size_t at) const;
    std::size_t unit_at(std::size_t byte) const { return byte - leads_before(byte); }
    std::size_t byte_at(std::size_t unit) const;

    shared_bytes owner_;
    std::string_view encoded_;
    std::string suffix_;
    made_once<std::u16string> decoded_;
    made_once<character_index> index_;
};

}  // namespace platform
