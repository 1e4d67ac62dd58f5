#include "platform/codec.hpp"

#include <unicode/ustring.h>

#include <memory>

namespace platform {

std::string to_utf8(std::u16string_view text) {
    std::string out(text.size() * 3, '\0');
    int32_t length = 0;
    UErrorCode status = U_ZERO_ERROR;
    u_strToUTF8WithSub(out.data(), static_cast<int32_t>(out.size()), &length,
                       reinterpret_cast<const UChar*>(text.data()), static_cast<int32_t>(text.size()), 0xFFFD,
                       nullptr, &status);
    out.resize(U_SUCCESS(status) ? length : 0);
    return out;
}

std::u16string from_utf8(std::string_view text) {
    std::u16string out(text.size(), u'\0');
    int32_t length = 0;
    UErrorCode status = U_ZERO_ERROR;
    u_strFromUTF8WithSub(reinterpret_cast<UChar*>(out.data()), static_cast<int32_t>(out.size()), &length,
                         text.data(), static_cast<int32_t>(text.size()), 0xFFFD, nullptr, &status);
    out.resize(U_SUCCESS(status) ? length : 0);
    return out;
}

namespace {
// The deleter of a text that keeps its bytes, where the bytes are found.
struct bytes_kept {
    std::shared_ptr<const void> owner;
    std::string_view bytes;
    void operator()(const std::u16string* text) const { delete text; }
};
}  // namespace

std::shared_ptr<const std::u16string> text_keeping_bytes(std::u16string text, std::string_view bytes,
                                                         std::shared_ptr<const void> owner) {
    return {new const std::u16string(std::move(text)), bytes_kept{std::move(owner), bytes}};
}

const std::string_view* kept_bytes(const std::shared_ptr<const std::u16string>& text) {
    const auto* kept = std::get_deleter<bytes_kept>(text);
    return kept ? &kept->bytes : nullptr;
}

}  // namespace platform
