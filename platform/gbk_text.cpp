#include "platform/gbk_text.hpp"

#include "platform/codec.hpp"

namespace platform {

const std::u16string& gbk_text::decoded() const {
    std::call_once(decoding_, [this] { decoded_ = decode_gbk(encoded_); });
    return decoded_;
}

}  // namespace platform
