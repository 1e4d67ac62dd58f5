#include "platform/codec.hpp"

#include <unicode/ucnv.h>
#include <unicode/ucnv_cb.h>
#include <unicode/ucnv_err.h>
#include <unicode/ustring.h>

#include <cstdio>
#include <memory>
#include <stdexcept>

namespace platform {

namespace {

// ---------------------------------------------------------------- converters

struct converter_closer {
    void operator()(UConverter* c) const { ucnv_close(c); }
};
using converter = std::unique_ptr<UConverter, converter_closer>;

converter open_converter(const char* name) {
    UErrorCode status = U_ZERO_ERROR;
    converter c(ucnv_open(name, &status));
    if (U_FAILURE(status)) {
        throw std::runtime_error(std::string("cannot open converter ") + name);
    }
    return c;
}

// Every byte sequence that does not decode becomes U+FFFD, except the lone
// byte 0x80, which code page 936 and browsers read as the euro sign.
void substitute_replacement(const void*, UConverterToUnicodeArgs* args, const char* units, int32_t length,
                            UConverterCallbackReason reason, UErrorCode* status) {
    if (reason > UCNV_IRREGULAR) {
        return;  // reset, close and clone need nothing
    }
    const UChar replacement = length == 1 && static_cast<unsigned char>(units[0]) == 0x80 ? 0x20AC : 0xFFFD;
    *status = U_ZERO_ERROR;
    ucnv_cbToUWriteUChars(args, &replacement, 1, 0, status);
}

converter open_decoder(const char* name) {
    converter made = open_converter(name);
    UErrorCode status = U_ZERO_ERROR;
    ucnv_setToUCallBack(made.get(), substitute_replacement, nullptr, nullptr, nullptr, &status);
    return made;
}

// Converters keep state and are not thread-safe: one of each per thread.
UConverter& gbk_decoder() {
    thread_local converter c = open_decoder("gb18030");
    return *c;
}

// Some two-byte GBK sequences (A8BC, A8BF, A989 to A995, FE50 to FEA0)
// decode to characters that code page 936 keeps in the private use area
// instead: the encoder has no form for them. GB18030 gives each its
// two-byte form back, the bytes that came in. Any other character that the
// encoder cannot write becomes a decimal character reference; ICU's own
// escape callback would drop the default-ignorable ones (U+200D, U+FE0F,
// U+FEFF...) without a trace.
void two_byte_gbk_or_reference(const void*, UConverterFromUnicodeArgs* args, const UChar* units, int32_t length,
                               UChar32 code_point, UConverterCallbackReason reason, UErrorCode* status) {
    if (reason > UCNV_IRREGULAR) {
        return;  // reset, close and clone need nothing
    }
    if (reason == UCNV_UNASSIGNED) {
        thread_local converter gb18030 = open_converter("gb18030");
        char form[8];
        UErrorCode converted = U_ZERO_ERROR;
        if (ucnv_fromUChars(gb18030.get(), form, sizeof form, units, length, &converted) == 2 &&
            U_SUCCESS(converted)) {
            *status = U_ZERO_ERROR;
            ucnv_cbFromUWriteBytes(args, form, 2, 0, status);
            return;
        }
    }
    char reference[16];
    const int written = std::snprintf(reference, sizeof reference, "&#%d;", static_cast<int>(code_point));
    *status = U_ZERO_ERROR;
    ucnv_cbFromUWriteBytes(args, reference, written, 0, status);
}

UConverter& gbk_encoder() {
    thread_local converter c = [] {
        converter made = open_converter("windows-936-2000");
        UErrorCode status = U_ZERO_ERROR;
        ucnv_setFromUCallBack(made.get(), two_byte_gbk_or_reference, nullptr, nullptr, nullptr, &status);
        return made;
    }();
    return *c;
}

// ---------------------------------------------------------------- decoding

std::size_t pending_bytes(UConverter& conv) {
    UErrorCode status = U_ZERO_ERROR;
    return static_cast<std::size_t>(ucnv_toUCountPending(&conv, &status));
}

// Appends the decoding of `bytes` to `out`. Unless `flush`, the converter
// holds an incomplete sequence at the end back for the next call.
void convert_to(UConverter& conv, std::string_view bytes, bool flush, std::u16string& out) {
    const char* source = bytes.data();
    const char* source_end = source + bytes.size();
    UErrorCode status = U_BUFFER_OVERFLOW_ERROR;
    while (status == U_BUFFER_OVERFLOW_ERROR) {
        std::size_t done = out.size();
        // Bytes held back by the last call may come out now as well.
        out.resize(done + static_cast<std::size_t>(source_end - source) + pending_bytes(conv) + 8);
        auto* target = reinterpret_cast<UChar*>(out.data() + done);
        auto* const target_start = target;
        auto* const target_end = reinterpret_cast<UChar*>(out.data() + out.size());
        status = U_ZERO_ERROR;
        ucnv_toUnicode(&conv, &target, target_end, &source, source_end, nullptr, flush, &status);
        out.resize(done + static_cast<std::size_t>(target - target_start));
    }
    if (U_FAILURE(status)) {
        throw std::runtime_error("decode failed");
    }
}

std::size_t ascii_prefix(const unsigned char* data, std::size_t size) {
    std::size_t i = 0;
    while (i < size && data[i] < 0x80) {
        ++i;
    }
    return i;
}

// Code page 936 and GB18030 leave an ASCII byte as it is wherever no
// multi-byte sequence is open: such runs are copied without the converter,
// the rest goes through it with its state kept from piece to piece.
std::u16string decode_ascii_based(UConverter& conv, std::string_view bytes) {
    std::u16string out;
    out.reserve(bytes.size());
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t size = bytes.size();
    ucnv_resetToUnicode(&conv);
    std::size_t pos = 0;
    while (pos < size) {
        bool sequence_open = pending_bytes(conv) > 0;
        if (!sequence_open) {
            std::size_t run = ascii_prefix(data + pos, size - pos);
            out.append(data + pos, data + pos + run);
            pos += run;
            if (pos == size) {
                break;
            }
        }
        // A piece runs up to two ASCII bytes in a row, where every sequence
        // has normally ended; one still open takes a byte at a time.
        std::size_t end = pos + 1;
        if (!sequence_open) {
            while (end < size && !(data[end] < 0x80 && data[end - 1] < 0x80)) {
                ++end;
            }
        }
        convert_to(conv, bytes.substr(pos, end - pos), false, out);
        pos = end;
    }
    // A sequence still open at the end becomes U+FFFD.
    convert_to(conv, {}, true, out);
    return out;
}

std::u16string decode_whole(UConverter& conv, std::string_view bytes) {
    std::u16string out;
    convert_to(conv, bytes, true, out);
    return out;
}

bool is_gbk_name(std::string_view charset) {
    std::string lower;
    for (char c : charset) {
        lower.push_back(static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c));
    }
    return lower == "gb2312" || lower == "gbk" || lower == "cp936" || lower == "gb18030" ||
           lower == "windows-936" || lower == "x-gbk";
}

}  // namespace

// ---------------------------------------------------------------- interface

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

std::u16string decode_gbk(std::string_view bytes) { return decode_ascii_based(gbk_decoder(), bytes); }

std::string encode_gbk(std::u16string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t pos = 0;
    UConverter& conv = gbk_encoder();
    std::string chunk;
    while (pos < text.size()) {
        while (pos < text.size() && text[pos] < 0x80) {
            out.push_back(static_cast<char>(text[pos++]));
        }
        if (pos == text.size()) {
            break;
        }
        std::size_t end = pos;
        while (end < text.size() && text[end] >= 0x80) {
            ++end;
        }
        ucnv_resetFromUnicode(&conv);
        // Each character may become a reference of up to ten bytes ("&#1114111;").
        chunk.resize((end - pos) * 10 + 16);
        UErrorCode status = U_ZERO_ERROR;
        int32_t length = ucnv_fromUChars(&conv, chunk.data(), static_cast<int32_t>(chunk.size()),
                                         reinterpret_cast<const UChar*>(text.data() + pos),
                                         static_cast<int32_t>(end - pos), &status);
        if (U_FAILURE(status)) {
            throw std::runtime_error("encode failed");
        }
        out.append(chunk.data(), length);
        pos = end;
    }
    return out;
}

std::u16string decode_charset(std::string_view bytes, std::string_view charset) {
    if (is_gbk_name(charset)) {
        return decode_gbk(bytes);
    }
    // Other character sets may keep state across ASCII bytes or not be
    // ASCII-based at all: no fast path.
    converter conv = open_decoder(std::string(charset).c_str());
    return decode_whole(*conv, bytes);
}

}  // namespace platform
