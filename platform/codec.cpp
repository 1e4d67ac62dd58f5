#include "platform/codec.hpp"

#include <unicode/ucnv.h>
#include <unicode/ucnv_err.h>
#include <unicode/ustring.h>

#include <memory>
#include <stdexcept>

namespace platform {

namespace {

struct converter_closer {
    void operator()(UConverter* c) const { ucnv_close(c); }
};
using converter = std::unique_ptr<UConverter, converter_closer>;

converter open_converter(const char* name) {
    UErrorCode status = U_ZERO_ERROR;
    converter c(ucnv_open(name, &status));
    if (U_FAILURE(status)) throw std::runtime_error(std::string("cannot open converter ") + name);
    return c;
}

// Converters keep state and are not thread-safe: one of each per thread.
UConverter& gbk_decoder() {
    thread_local converter c = [] {
        converter made = open_converter("gb18030");
        UErrorCode status = U_ZERO_ERROR;
        // Invalid sequences become U+FFFD.
        static const UChar replacement = 0xFFFD;
        ucnv_setSubstString(made.get(), &replacement, 1, &status);
        return made;
    }();
    return *c;
}

UConverter& gbk_encoder() {
    thread_local converter c = [] {
        converter made = open_converter("windows-936-2000");
        UErrorCode status = U_ZERO_ERROR;
        ucnv_setFromUCallBack(made.get(), UCNV_FROM_U_CALLBACK_ESCAPE, UCNV_ESCAPE_XML_DEC, nullptr, nullptr,
                              &status);
        return made;
    }();
    return *c;
}

std::size_t ascii_prefix(const unsigned char* data, std::size_t size) {
    std::size_t i = 0;
    while (i < size && data[i] < 0x80) ++i;
    return i;
}

std::u16string decode_with(UConverter& conv, std::string_view bytes) {
    std::u16string out;
    out.reserve(bytes.size());
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    std::size_t pos = 0;
    std::u16string chunk;
    while (pos < bytes.size()) {
        // Fast path: copy a run of ASCII bytes unchanged.
        std::size_t run = ascii_prefix(data + pos, bytes.size() - pos);
        out.append(data + pos, data + pos + run);
        pos += run;
        if (pos == bytes.size()) break;
        // Slow path: the stretch up to the next run of ASCII through ICU.
        // A lead byte takes its trail byte with it, so stop at an ASCII byte
        // that does not follow a high byte.
        std::size_t end = pos;
        while (end < bytes.size() && !(data[end] < 0x80 && data[end - 1] < 0x80)) ++end;
        ucnv_resetToUnicode(&conv);
        chunk.resize((end - pos) * 2 + 4);
        UErrorCode status = U_ZERO_ERROR;
        int32_t length = ucnv_toUChars(&conv, chunk.data(), static_cast<int32_t>(chunk.size()),
                                       reinterpret_cast<const char*>(data + pos), static_cast<int32_t>(end - pos),
                                       &status);
        if (U_FAILURE(status)) throw std::runtime_error("decode failed");
        out.append(chunk.data(), length);
        pos = end;
    }
    return out;
}

bool is_gbk_name(std::string_view charset) {
    std::string lower;
    for (char c : charset) lower.push_back(static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c));
    return lower == "gb2312" || lower == "gbk" || lower == "cp936" || lower == "gb18030" ||
           lower == "windows-936" || lower == "x-gbk";
}

}  // namespace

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

std::u16string decode_gbk(std::string_view bytes) { return decode_with(gbk_decoder(), bytes); }

std::string encode_gbk(std::u16string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t pos = 0;
    UConverter& conv = gbk_encoder();
    std::string chunk;
    while (pos < text.size()) {
        while (pos < text.size() && text[pos] < 0x80) out.push_back(static_cast<char>(text[pos++]));
        if (pos == text.size()) break;
        std::size_t end = pos;
        while (end < text.size() && text[end] >= 0x80) ++end;
        ucnv_resetFromUnicode(&conv);
        // Each character may become a reference of up to ten bytes ("&#1114111;").
        chunk.resize((end - pos) * 10 + 16);
        UErrorCode status = U_ZERO_ERROR;
        int32_t length = ucnv_fromUChars(&conv, chunk.data(), static_cast<int32_t>(chunk.size()),
                                         reinterpret_cast<const UChar*>(text.data() + pos),
                                         static_cast<int32_t>(end - pos), &status);
        if (U_FAILURE(status)) throw std::runtime_error("encode failed");
        out.append(chunk.data(), length);
        pos = end;
    }
    return out;
}

std::u16string decode_charset(std::string_view bytes, std::string_view charset) {
    if (is_gbk_name(charset)) return decode_gbk(bytes);
    converter conv = open_converter(std::string(charset).c_str());
    return decode_with(*conv, bytes);
}

}  // namespace platform
