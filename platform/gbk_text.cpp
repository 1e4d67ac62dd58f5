#include "platform/gbk_text.hpp"

#include "platform/codec.hpp"

namespace platform {

const std::u16string& gbk_text::decoded() const {
    if (!decoded_ready_.load(std::memory_order_acquire)) {
        const std::lock_guard lock(decoding_);
        if (!decoded_ready_.load(std::memory_order_relaxed)) {
            decoded_ = decode_gbk(encoded_);
            decoded_ready_.store(true, std::memory_order_release);
        }
    }
    return decoded_;
}

}  // namespace platform
