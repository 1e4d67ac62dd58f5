// Code page 936 decoding and encoding: any bytes decode and any text
// encodes as ICU alone does over the whole input (tests/support/
// icu_reference, the model of the codec's tables and vector scans), and
// bytes are said to encode back exactly when ICU writes them back; GBK text
// comes back as the same bytes; and any text survives encoding, with what
// code page 936 cannot hold written as "&#N;". Private use characters are
// left out of the last: code page 936 writes some of them with the bytes
// that GBK, and browsers, read as the standard characters that took their
// place (U+E7C7 as A8BC, read U+1E3F).

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/codec/codec.hpp"
#include "tests/support/icu_reference.hpp"

namespace {

// The data as GBK: ASCII bytes, the euro byte 0x80, and pairs of a lead
// byte 0x81 to 0xFE and a trail byte 0x40 to 0xFE other than 0x7F; a byte
// that cannot start a character is dropped and a trail is drawn from the
// next byte.
std::string as_gbk(std::string_view data) {
    std::string out;
    for (std::size_t i = 0; i < data.size(); ++i) {
        const auto byte = static_cast<unsigned char>(data[i]);
        if (byte <= 0x80) {
            out += static_cast<char>(byte);
        } else if (byte < 0xFF && i + 1 < data.size()) {
            unsigned trail = 0x40 + static_cast<unsigned char>(data[++i]) % 190;
            trail += trail >= 0x7F ? 1 : 0;
            out += static_cast<char>(byte);
            out += static_cast<char>(trail);
        }
    }
    return out;
}

// A2E3 is the euro sign as well as 0x80; code page 936 writes it 0x80.
std::string with_one_euro(const std::string& gbk) {
    std::string out;
    for (std::size_t i = 0; i < gbk.size(); ++i) {
        const auto byte = static_cast<unsigned char>(gbk[i]);
        if (byte == 0xA2 && static_cast<unsigned char>(gbk[i + 1]) == 0xE3) {
            out += '\x80';
            ++i;
        } else {
            out += gbk[i];
            if (byte > 0x80) {
                out += gbk[++i];
            }
        }
    }
    return out;
}

// Every "&#N;" as the character N.
std::u16string references_resolved(std::u16string_view text) {
    std::u16string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const std::size_t end = text.substr(i).starts_with(u"&#") ? text.find(u';', i) : std::u16string_view::npos;
        char32_t code = 0;
        bool digits = end != std::u16string_view::npos && end > i + 2 && end - i <= 9;
        for (std::size_t d = i + 2; digits && d < end; ++d) {
            digits = text[d] >= u'0' && text[d] <= u'9';
            code = code * 10 + (text[d] - u'0');
        }
        if (!digits || code > 0x10FFFF) {
            out += text[i];
        } else if (code >= 0x10000) {
            out += static_cast<char16_t>(0xD800 + ((code - 0x10000) >> 10));
            out += static_cast<char16_t>(0xDC00 + ((code - 0x10000) & 0x3FF));
            i = end;
        } else {
            out += static_cast<char16_t>(code);
            i = end;
        }
    }
    return out;
}

[[noreturn]] void differ(const char* what, std::string_view data) {
    std::fprintf(stderr, "%s:", what);
    for (unsigned char byte : data) {
        std::fprintf(stderr, " %02X", byte);
    }
    std::fprintf(stderr, "\n");
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    const std::string_view data(reinterpret_cast<const char*>(bytes), size);
    const std::u16string decoded = platform::decode_gbk(data);
    if (decoded != icu_reference::decode(data)) {
        differ("decoding differs from ICU's", data);
    }
    const std::string encoded = platform::encode_gbk(decoded);
    if (encoded != icu_reference::encode(decoded)) {
        differ("encoding of the decoded text differs from ICU's", data);
    }
    const bool encodes_back = platform::gbk_encodes_back(data);
    if (encodes_back != icu_reference::encodes_back(data)) {
        differ("encoding back said otherwise than by ICU", data);
    }
    if (encodes_back && encoded != data) {
        differ("bytes said to encode back do not", data);
    }

    const std::string gbk = as_gbk(data);
    if (platform::encode_gbk(platform::decode_gbk(gbk)) != with_one_euro(gbk)) {
        differ("GBK does not come back as its bytes", gbk);
    }

    std::u16string text(size / 2, u'\0');
    std::memcpy(text.data(), bytes, text.size() * sizeof(char16_t));
    if (platform::encode_gbk(text) != icu_reference::encode(text)) {
        differ("encoding differs from ICU's", data.substr(0, size / 2 * 2));
    }
    for (char16_t& c : text) {
        if (c >= 0xE000 && c <= 0xF8FF) {
            c = u'x';
        }
    }
    const std::u16string back = platform::decode_gbk(platform::encode_gbk(text));
    if (references_resolved(back) != references_resolved(text)) {
        differ("text does not survive encoding", data.substr(0, size / 2 * 2));
    }
    return 0;
}
