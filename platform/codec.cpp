#include "platform/codec.hpp"

#include <unicode/ucnv.h>
#include <unicode/ucnv_cb.h>
#include <unicode/ucnv_err.h>
#include <unicode/ustring.h>

#include <cstdint>
#include <cstring>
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

// ---------------------------------------------------------------- decoding

std::size_t pending_bytes(UConverter& conv) {
    UErrorCode status = U_ZERO_ERROR;
    return static_cast<std::size_t>(ucnv_toUCountPending(&conv, &status));
}

// The length of the run of ASCII bytes at the start, eight bytes a step.
std::size_t ascii_prefix(const unsigned char* data, std::size_t size) {
    std::size_t i = 0;
    for (; i + 8 <= size; i += 8) {
        std::uint64_t word;
        std::memcpy(&word, data + i, 8);
        if (word & 0x8080808080808080ull) {
            break;
        }
    }
    while (i < size && data[i] < 0x80) {
        ++i;
    }
    return i;
}

// The text of a code page 936 decode, written in place. No byte gives more
// than one UTF-16 unit (a four-byte form gives at most two), so a unit per
// byte is room enough, and the room is never filled before it is written.
class decoded_text {
public:
    explicit decoded_text(std::size_t bytes)
        : start_(std::make_unique_for_overwrite<char16_t[]>(bytes + 1)),
          end_(start_.get()),
          limit_(start_.get() + bytes + 1) {}

    // ASCII bytes as they are, in blocks of sixteen that the compiler
    // turns into vector instructions.
    void widen(const unsigned char* data, std::size_t size) {
        std::size_t i = 0;
        for (; i + 16 <= size; i += 16) {
            char16_t block[16];
            for (int k = 0; k < 16; ++k) {
                block[k] = data[i + k];
            }
            std::memcpy(end_ + i, block, sizeof block);
        }
        for (; i < size; ++i) {
            end_[i] = data[i];
        }
        end_ += size;
    }

    // Unless `flush`, the converter holds an incomplete sequence at the end
    // back for the next call.
    void convert(UConverter& conv, std::string_view bytes, bool flush) {
        const char* source = bytes.data();
        auto* target = reinterpret_cast<UChar*>(end_);
        UErrorCode status = U_ZERO_ERROR;
        ucnv_toUnicode(&conv, &target, reinterpret_cast<UChar*>(limit_), &source, source + bytes.size(), nullptr,
                       flush, &status);
        if (U_FAILURE(status)) {
            throw std::runtime_error("decode failed");
        }
        end_ = reinterpret_cast<char16_t*>(target);
    }

    std::u16string text() const { return std::u16string(start_.get(), end_); }

private:
    std::unique_ptr<char16_t[]> start_;
    char16_t* end_;
    char16_t* limit_;
};

// Code page 936 and GB18030 leave an ASCII byte as it is wherever no
// multi-byte sequence is open: such runs are copied without the converter,
// the rest goes through it with its state kept from piece to piece.
std::u16string decode_ascii_based(UConverter& conv, std::string_view bytes) {
    decoded_text out(bytes.size());
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t size = bytes.size();
    ucnv_resetToUnicode(&conv);
    std::size_t pos = 0;
    while (pos < size) {
        bool sequence_open = pending_bytes(conv) > 0;
        if (!sequence_open) {
            std::size_t run = ascii_prefix(data + pos, size - pos);
            out.widen(data + pos, run);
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
        out.convert(conv, bytes.substr(pos, end - pos), false);
        pos = end;
    }
    // A sequence still open at the end becomes U+FFFD.
    out.convert(conv, {}, true);
    return out.text();
}

// Any character set, in one call; when the first guess of room is too
// small, the converter has measured what is needed.
std::u16string decode_whole(UConverter& conv, std::string_view bytes) {
    std::u16string out(bytes.size() + 8, u'\0');
    UErrorCode status = U_ZERO_ERROR;
    auto convert = [&] {
        return ucnv_toUChars(&conv, reinterpret_cast<UChar*>(out.data()), static_cast<int32_t>(out.size()),
                             bytes.data(), static_cast<int32_t>(bytes.size()), &status);
    };
    int32_t length = convert();
    if (status == U_BUFFER_OVERFLOW_ERROR) {
        out.resize(static_cast<std::size_t>(length));
        status = U_ZERO_ERROR;
        length = convert();
    }
    if (U_FAILURE(status)) {
        throw std::runtime_error("decode failed");
    }
    out.resize(static_cast<std::size_t>(length));
    return out;
}

// ---------------------------------------------------------------- encoding

// The length of the run of ASCII units at the start, eight units a step.
std::size_t ascii_units(const char16_t* text, std::size_t size) {
    std::size_t i = 0;
    for (; i + 8 <= size; i += 8) {
        char16_t any = 0;
        for (int k = 0; k < 8; ++k) {
            any |= text[i + k];
        }
        if (any >= 0x80) {
            break;
        }
    }
    while (i < size && text[i] < 0x80) {
        ++i;
    }
    return i;
}

// ASCII units as their bytes, in blocks of sixteen for vector instructions.
void append_narrowed(std::string& out, const char16_t* text, std::size_t size) {
    std::size_t done = out.size();
    out.resize(done + size);
    char* target = out.data() + done;
    std::size_t i = 0;
    for (; i + 16 <= size; i += 16) {
        char block[16];
        for (int k = 0; k < 16; ++k) {
            block[k] = static_cast<char>(text[i + k]);
        }
        std::memcpy(target + i, block, sizeof block);
    }
    for (; i < size; ++i) {
        target[i] = static_cast<char>(text[i]);
    }
}

// Appends the encoding of a piece of text; the room starts at two bytes a
// character, as most take, and grows when references need more.
void append_encoded(UConverter& conv, std::u16string_view text, std::string& out) {
    ucnv_resetFromUnicode(&conv);
    const auto* source = reinterpret_cast<const UChar*>(text.data());
    const auto* const source_end = source + text.size();
    std::size_t room = text.size() * 2 + 16;
    UErrorCode status = U_BUFFER_OVERFLOW_ERROR;
    while (status == U_BUFFER_OVERFLOW_ERROR) {
        std::size_t done = out.size();
        out.resize(done + room);
        char* target = out.data() + done;
        status = U_ZERO_ERROR;
        ucnv_fromUnicode(&conv, &target, out.data() + out.size(), &source, source_end, nullptr, true, &status);
        out.resize(static_cast<std::size_t>(target - out.data()));
        room *= 2;
    }
    if (U_FAILURE(status)) {
        throw std::runtime_error("encode failed");
    }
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
    UConverter& conv = gbk_encoder();
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t run = ascii_units(text.data() + pos, text.size() - pos);
        append_narrowed(out, text.data() + pos, run);
        pos += run;
        if (pos == text.size()) {
            break;
        }
        std::size_t end = pos;
        while (end < text.size() && text[end] >= 0x80) {
            ++end;
        }
        append_encoded(conv, text.substr(pos, end - pos), out);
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
