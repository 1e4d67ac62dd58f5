#include "platform/codec/codec.hpp"

#include <unicode/ucnv_cb.h>
#include <unicode/ucnv_err.h>

#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "platform/codec/tables.hpp"
#include "platform/codec/vector_scan.hpp"

namespace platform {

namespace {

using gbk::converter;
using gbk::open_converter;

// ---------------------------------------------------------------- converters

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

// ---------------------------------------------------------------- encoding

// Appends the encoding of a piece of text; the buffer capacity starts at two
// bytes a character, as most take, and grows when references need more.
void append_encoded(UConverter& conv, std::u16string_view text, std::string& out) {
    ucnv_resetFromUnicode(&conv);
    const auto* source = reinterpret_cast<const UChar*>(text.data());
    const auto* const source_end = source + text.size();
    std::size_t capacity = text.size() * 2 + 16;
    UErrorCode status = U_BUFFER_OVERFLOW_ERROR;
    while (status == U_BUFFER_OVERFLOW_ERROR) {
        std::size_t done = out.size();
        out.resize(done + capacity);
        char* target = out.data() + done;
        status = U_ZERO_ERROR;
        ucnv_fromUnicode(&conv, &target, out.data() + out.size(), &source, source_end, nullptr, true, &status);
        out.resize(static_cast<std::size_t>(target - out.data()));
        capacity *= 2;
    }
    if (U_FAILURE(status)) {
        throw std::runtime_error("encode failed");
    }
}

}  // namespace

// ---------------------------------------------------------------- interface

gbk_writer::gbk_writer(std::size_t expected_bytes) { out_.reserve(expected_bytes); }

void gbk_writer::append(std::u16string_view text) {
    if (held_ != 0) {
        const bool pair = !text.empty() && text.front() >= 0xDC00 && text.front() <= 0xDFFF;
        const char16_t units[] = {held_, pair ? text.front() : u'\0'};
        held_ = 0;
        append_encoded(gbk_encoder(), std::u16string_view(units, pair ? 2 : 1), out_);
        text.remove_prefix(pair ? 1 : 0);
    }
    if (!text.empty() && text.back() >= 0xD800 && text.back() <= 0xDBFF) {
        held_ = text.back();  // its other half may open the next piece
        text.remove_suffix(1);
    }
    // Capacity for two bytes a character, what a table character takes at
    // most; the converter grows the buffer itself for what it writes.
    const gbk::tables& table = gbk::built_tables();
    std::size_t written = out_.size();
    out_.resize(written + text.size() * 2);
    std::size_t pos = 0;
    while (pos < text.size()) {
        char* target = out_.data() + written;
        const std::size_t run = gbk::narrow_ascii(text.data() + pos, text.size() - pos, target);
        pos += run;
        target += run;
        // Then characters from the table, and the single ASCII units
        // between them, as in Chinese text, up to a run of ASCII. Each
        // takes one store of two bytes, the second of a lone byte written
        // over by what follows.
        for (; pos < text.size(); ++pos) {
            const char16_t c = text[pos];
            if (c < 0x80 && pos + 1 < text.size() && text[pos + 1] < 0x80) {
                break;
            }
            const std::uint16_t bytes = c < 0x80 ? c : table.bytes(c);
            if (bytes == 0) {
                break;
            }
            const bool two = bytes >= 0x100;
            const char written[2] = {static_cast<char>(two ? bytes >> 8 : bytes), static_cast<char>(bytes)};
            std::memcpy(target, written, 2);
            target += two ? 2 : 1;
        }
        written = static_cast<std::size_t>(target - out_.data());
        std::size_t end = pos;
        while (end < text.size() && text[end] >= 0x80 && table.bytes(text[end]) == 0) {
            ++end;
        }
        if (end > pos) {
            out_.resize(written);
            append_encoded(gbk_encoder(), text.substr(pos, end - pos), out_);
            pos = end;
            written = out_.size();
            out_.resize(written + (text.size() - pos) * 2);
        }
    }
    out_.resize(written);
}

void gbk_writer::append_bytes(std::string_view bytes) {
    end_text();
    out_.append(bytes);
}

std::size_t gbk_writer::end_text() {
    append({});
    return out_.size();
}

std::string gbk_writer::finish() {
    if (held_ != 0) {
        append_encoded(gbk_encoder(), std::u16string_view(&held_, 1), out_);
        held_ = 0;
    }
    return std::move(out_);
}

std::string encode_gbk(std::u16string_view text) {
    gbk_writer writer(2 * text.size());
    writer.append(text);
    return writer.finish();
}

}  // namespace platform
