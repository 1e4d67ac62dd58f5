#include "platform/codec/tables.hpp"

#include <stdexcept>
#include <string>

namespace platform::gbk {

converter open_converter(const char* name) {
    UErrorCode status = U_ZERO_ERROR;
    converter c(ucnv_open(name, &status));
    if (U_FAILURE(status)) {
        throw std::runtime_error(std::string("cannot open converter ") + name);
    }
    return c;
}

tables::tables() {
    converter decoder = open_converter("gb18030");
    converter encoder = open_converter("windows-936-2000");
    UErrorCode status = U_ZERO_ERROR;
    ucnv_setToUCallBack(decoder.get(), UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
    ucnv_setFromUCallBack(encoder.get(), UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
    for (unsigned lead = 0x81; lead <= 0xFE; ++lead) {
        for (unsigned trail = 0x40; trail <= 0xFE; ++trail) {
            const char pair[] = {static_cast<char>(lead), static_cast<char>(trail)};
            UChar unit[2];
            status = U_ZERO_ERROR;
            ucnv_resetToUnicode(decoder.get());
            if (ucnv_toUChars(decoder.get(), unit, 2, pair, 2, &status) == 1 && U_SUCCESS(status)) {
                characters_[(lead - 0x80) * 256 + trail] = unit[0];
            }
        }
    }
    for (unsigned c = 0x80; c <= 0xFFFF; ++c) {
        if (c >= 0xD800 && c <= 0xDFFF) {
            continue;  // surrogates come in pairs
        }
        const UChar unit = static_cast<UChar>(c);
        char encoded[4];
        status = U_ZERO_ERROR;
        ucnv_resetFromUnicode(encoder.get());
        const int32_t length = ucnv_fromUChars(encoder.get(), encoded, 4, &unit, 1, &status);
        const auto first = static_cast<unsigned char>(encoded[0]);
        const auto second = static_cast<unsigned char>(encoded[1]);
        if (U_SUCCESS(status) && length == 1 && first != 0) {
            bytes_[c] = first;
        } else if (U_SUCCESS(status) && length == 2 && first >= 0x81) {
            bytes_[c] = static_cast<std::uint16_t>(first << 8 | second);
        }
    }
    // The few pairs whose character is written otherwise (A2E3, the
    // euro sign, is written 80; the private use pairs are written by the
    // converter) are left to the converter too: whatever the table
    // reads encodes back to the same bytes.
    for (unsigned lead = 0x81; lead <= 0xFE; ++lead) {
        for (unsigned trail = 0x40; trail <= 0xFE; ++trail) {
            char16_t& c = characters_[(lead - 0x80) * 256 + trail];
            if (c != 0 && bytes_[c] != (lead << 8 | trail)) {
                c = 0;
            }
        }
    }
}

const tables& built_tables() {
    static const tables built;
    return built;
}

}  // namespace platform::gbk
