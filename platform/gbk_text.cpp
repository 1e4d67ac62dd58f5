#include "platform/gbk_text.hpp"

#include <cstring>

#include "platform/codec.hpp"
#include "platform/codec_vector.hpp"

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

// The bytes encode back to themselves, so every unit is a character of its
// own: one byte if it is ASCII, two otherwise.
std::shared_ptr<const gbk_text> gbk_text::part(std::u16string_view part, std::u16string_view suffix) const {
    const std::u16string& text = decoded();
    const auto start = static_cast<std::size_t>(part.data() - text.data());
    const std::size_t from = start + gbk::count_non_ascii(text.data(), start);
    const std::string_view bytes = encoded_.substr(from, part.size() + gbk::count_non_ascii(part.data(), part.size()));
    if (suffix.empty()) {
        return std::make_shared<const gbk_text>(owner_, bytes);
    }
    const std::string suffix_bytes = encode_gbk(suffix);
    if (!gbk_encodes_back(suffix_bytes) || decode_gbk(suffix_bytes) != suffix) {
        return nullptr;
    }
    platform::bytes joined(bytes.size() + suffix_bytes.size());
    std::memcpy(joined.data(), bytes.data(), bytes.size());
    std::memcpy(joined.data() + bytes.size(), suffix_bytes.data(), suffix_bytes.size());
    variant owner(std::move(joined));
    const platform::bytes& held = owner.as_bytes();
    const std::string_view all(reinterpret_cast<const char*>(held.data()), held.size());
    return std::make_shared<const gbk_text>(std::move(owner), all);
}

}  // namespace platform
