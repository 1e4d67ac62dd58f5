/*
 * Converts whole strings between code page 936 bytes and UTF-16 with ICU's converters. decode and
 * encode install callbacks that write a substitute wherever ICU reports a sequence it cannot
 * convert, while encodes_back installs callbacks that stop, so that such a sequence shows as an
 * error. Each call opens converters of its own and closes them through unique_ptr, so calls share
 * no state here.
 */
#include "tests/support/icu_reference.hpp"

#include <unicode/ucnv.h>
#include <unicode/ucnv_cb.h>
#include <unicode/ucnv_err.h>

#include <cstdio>
#include <memory>
#include <stdexcept>

namespace icu_reference {

namespace {

struct closer {
    void operator()(UConverter* c) const { ucnv_close(c); }
};
using converter = std::unique_ptr<UConverter, closer>;

converter open(const char* name) {
    UErrorCode status = U_ZERO_ERROR;
    converter c(ucnv_open(name, &status));
    if (U_FAILURE(status)) {
        throw std::runtime_error(std::string("no ICU converter ") + name);
    }
    return c;
}

// ICU also calls this for events such as reset and close, when nothing may be written, hence the
// test of the reason. Clearing the status tells ICU that the error is dealt with and conversion
// goes on. A sequence gets one unit: the lone byte 0x80 gives U+20AC, any other U+FFFD.
void euro_or_replacement(const void*, UConverterToUnicodeArgs* args, const char* units, int32_t length,
                         UConverterCallbackReason reason, UErrorCode* status) {
    if (reason == UCNV_UNASSIGNED || reason == UCNV_ILLEGAL || reason == UCNV_IRREGULAR) {
        const bool euro = length == 1 && units[0] == '\x80';
        const UChar written = euro ? 0x20AC : 0xFFFD;
        *status = U_ZERO_ERROR;
        ucnv_cbToUWriteUChars(args, &written, 1, 0, status);
    }
}

void gb18030_pair_or_reference(const void*, UConverterFromUnicodeArgs* args, const UChar* units, int32_t length,
                               UChar32 code_point, UConverterCallbackReason reason, UErrorCode* status) {
    if (reason != UCNV_UNASSIGNED && reason != UCNV_ILLEGAL && reason != UCNV_IRREGULAR) {
        return;
    }
    std::string written;
    // Only a character without a mapping is tried in GB18030; a lone surrogate such as U+D800 goes
    // straight to its reference, "&#55296;".
    if (reason == UCNV_UNASSIGNED) {
        const converter gb18030 = open("gb18030");
        char form[8];
        UErrorCode converted = U_ZERO_ERROR;
        // Only a form of exactly two bytes is taken. U+1F600 has four bytes in GB18030, so it
        // becomes "&#128512;".
        if (ucnv_fromUChars(gb18030.get(), form, sizeof form, units, length, &converted) == 2 && U_SUCCESS(converted)) {
            written.assign(form, 2);
        }
    }
    if (written.empty()) {
        written = "&#" + std::to_string(code_point) + ";";
    }
    *status = U_ZERO_ERROR;
    ucnv_cbFromUWriteBytes(args, written.data(), static_cast<int32_t>(written.size()), 0, status);
}

// One character of `pair` alone, or nothing when ICU reads it otherwise.
std::u16string strict_decode(UConverter& decoder, std::string_view pair) {
    // Room for more than one unit, so that a longer result is seen as such by the caller's size
    // check. Too long a result fails and reads as nothing.
    UChar out[4];
    UErrorCode status = U_ZERO_ERROR;
    ucnv_resetToUnicode(&decoder);
    const int32_t length = ucnv_toUChars(&decoder, out, 4, pair.data(), static_cast<int32_t>(pair.size()), &status);
    return U_SUCCESS(status) ? std::u16string(out, out + length) : std::u16string();
}

// Returns an empty string on failure, which never equals the two-byte pair it is compared with.
// Strict only because encodes_back has set the stopping callback on the converter.
std::string strict_encode(UConverter& encoder, std::u16string_view text) {
    char out[8];
    UErrorCode status = U_ZERO_ERROR;
    ucnv_resetFromUnicode(&encoder);
    const int32_t length =
        ucnv_fromUChars(&encoder, out, sizeof out, text.data(), static_cast<int32_t>(text.size()), &status);
    return U_SUCCESS(status) ? std::string(out, length) : std::string();
}

}  // namespace

std::u16string decode(std::string_view bytes) {
    const converter decoder = open("gb18030");
    UErrorCode status = U_ZERO_ERROR;
    ucnv_setToUCallBack(decoder.get(), euro_or_replacement, nullptr, nullptr, nullptr, &status);
    // Two units for each byte, and two more so that empty input still has a buffer. Output that
    // did not fit would be a failure status and throw below.
    std::u16string out(bytes.size() * 2 + 2, u'\0');
    const int32_t length = ucnv_toUChars(decoder.get(), out.data(), static_cast<int32_t>(out.size()), bytes.data(),
                                         static_cast<int32_t>(bytes.size()), &status);
    if (U_FAILURE(status)) {
        throw std::runtime_error("ICU decode failed");
    }
    // Cuts the buffer to what ICU wrote.
    out.resize(length);
    return out;
}

std::string encode(std::u16string_view text) {
    const converter encoder = open("windows-936-2000");
    UErrorCode status = U_ZERO_ERROR;
    ucnv_setFromUCallBack(encoder.get(), gb18030_pair_or_reference, nullptr, nullptr, nullptr, &status);
    // A reference takes at most ten bytes for a unit.
    std::string out(text.size() * 10 + 2, '\0');
    const int32_t length = ucnv_fromUChars(encoder.get(), out.data(), static_cast<int32_t>(out.size()), text.data(),
                                           static_cast<int32_t>(text.size()), &status);
    if (U_FAILURE(status)) {
        throw std::runtime_error("ICU encode failed");
    }
    out.resize(length);
    return out;
}

bool encodes_back(std::string_view bytes) {
    const converter decoder = open("gb18030");
    const converter encoder = open("windows-936-2000");
    UErrorCode status = U_ZERO_ERROR;
    ucnv_setToUCallBack(decoder.get(), UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
    ucnv_setFromUCallBack(encoder.get(), UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (static_cast<unsigned char>(bytes[i]) < 0x80) {
            continue;
        }
        // A lead byte at the very end gives a pair of size 1 and so false. The bytes "A", 0xD6,
        // 0xD0 pass: "A" is skipped as ASCII, and D6 D0 reads as U+4E2D and is written back the
        // same.
        const std::string_view pair = bytes.substr(i, 2);
        const std::u16string character = strict_decode(*decoder, pair);
        if (pair.size() != 2 || character.size() != 1 || strict_encode(*encoder, character) != pair) {
            return false;
        }
        // Steps over the second byte, which may itself be below 0x80 and must not be taken for
        // ASCII.
        ++i;
    }
    return true;
}

}  // namespace icu_reference
