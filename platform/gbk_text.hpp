#pragma once
// A text read from code page 936 bytes that encode back to themselves, as
// most relayed upstream documents are: written out as it is, it is those
// bytes again, and it is decoded to UTF-16 only when a page step reads it.

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "platform/variant.hpp"

namespace platform {

class gbk_text {
public:
    // `encoded` lies in the byte array that `owner` holds, and
    // gbk_encodes_back(encoded) holds.
    gbk_text(variant owner, std::string_view encoded) : owner_(std::move(owner)), encoded_(encoded) {}

    std::string_view encoded() const { return encoded_; }
    // Decoded on the first call.
    const std::u16string& decoded() const;

    // A part of decoded() (a view into it), then `suffix`, held as bytes
    // too: the part's own bytes, shared, where there is no suffix. Nothing
    // when the suffix's bytes would not read back as the suffix.
    std::shared_ptr<const gbk_text> part(std::u16string_view part, std::u16string_view suffix) const;

private:
    variant owner_;
    std::string_view encoded_;
    // Not std::call_once: glibc's wakes its waiters with a system call
    // every time, even when there are none.
    mutable std::atomic<bool> decoded_ready_ = false;
    mutable std::mutex decoding_;
    mutable std::u16string decoded_;
};

}  // namespace platform
