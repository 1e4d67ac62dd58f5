#include "platform/codec/codec.hpp"

#include <unicode/ucnv.h>
#include <unicode/ucnv_cb.h>
#include <unicode/ucnv_err.h>

#include <stdexcept>

#include "platform/codec/tables.hpp"
#include "platform/codec/vector_scan.hpp"

namespace platform {

namespace {

using gbk::converter;
using gbk::open_converter;

// ---------------------------------------------------------------- converters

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

// Converters keep state and are not thread-safe: one per thread.
UConverter& gbk_decoder() {
    thread_local converter c = open_decoder("gb18030");
    return *c;
}

// ---------------------------------------------------------------- decoding

std::size_t pending_bytes(UConverter& conv) {
    UErrorCode status = U_ZERO_ERROR;
    return static_cast<std::size_t>(ucnv_toUCountPending(&conv, &status));
}

// The text of a code page 936 decode, written in place. No byte gives more
// than one UTF-16 unit (a four-byte form gives at most two), so a unit per
// byte is capacity enough, and the buffer is never filled before it is
// written.
class decoded_text {
public:
    explicit decoded_text(std::size_t bytes) : text_(bytes + 1, u'\0'), end_(text_.data()) {}

    // The run of ASCII bytes at the start, as they are; gives its length.
    std::size_t widen_ascii(const unsigned char* data, std::size_t size) {
        const std::size_t run = gbk::widen_ascii(data, size, end_);
        end_ += run;
        return run;
    }

    void put(char16_t c) { *end_++ = c; }

    // Unless `flush`, the converter holds an incomplete sequence at the end
    // back for the next call.
    void convert(UConverter& conv, std::string_view bytes, bool flush) {
        const char* source = bytes.data();
        auto* target = reinterpret_cast<UChar*>(end_);
        UErrorCode status = U_ZERO_ERROR;
        ucnv_toUnicode(&conv, &target, reinterpret_cast<UChar*>(text_.data() + text_.size()), &source,
                       source + bytes.size(), nullptr, flush, &status);
        if (U_FAILURE(status)) {
            throw std::runtime_error("decode failed");
        }
        end_ = reinterpret_cast<char16_t*>(target);
    }

    // The text itself, without a copy unless most of the capacity went unused
    // (text of Chinese characters, two bytes each).
    std::u16string take() {
        text_.resize(static_cast<std::size_t>(end_ - text_.data()));
        if (text_.size() < text_.capacity() / 2) {
            text_.shrink_to_fit();
        }
        return std::move(text_);
    }

private:
    std::u16string text_;
    char16_t* end_;
};

// Code page 936 and GB18030 leave an ASCII byte as it is wherever no
// multi-byte sequence is open: such runs are copied without the converter,
// and two-byte sequences come from the table; the rest goes through the
// converter with its state kept from piece to piece.
std::u16string decode_ascii_based(UConverter& conv, std::string_view bytes) {
    const gbk::tables& table = gbk::built_tables();
    decoded_text out(bytes.size());
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t size = bytes.size();
    ucnv_resetToUnicode(&conv);
    std::size_t pos = 0;
    while (pos < size) {
        const bool sequence_open = pending_bytes(conv) > 0;
        if (!sequence_open) {
            for (;;) {
                pos += out.widen_ascii(data + pos, size - pos);
                // Then two-byte forms, and the single ASCII bytes between
                // them, as in Chinese text, up to a run of ASCII.
                while (pos + 1 < size) {
                    const unsigned char lead = data[pos];
                    if (lead < 0x80) {
                        if (data[pos + 1] < 0x80) {
                            break;
                        }
                        out.put(lead);
                        ++pos;
                        continue;
                    }
                    const char16_t c = table.character(lead, data[pos + 1]);
                    if (c == 0) {
                        break;
                    }
                    out.put(c);
                    pos += 2;
                }
                if (pos == size || data[pos] >= 0x80) {
                    break;
                }
            }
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
    return out.take();
}

// Any character set, in one call; when the first guess of capacity is too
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

}  // namespace

// ---------------------------------------------------------------- interface

std::u16string decode_gbk(std::string_view bytes) { return decode_ascii_based(gbk_decoder(), bytes); }

bool gbk_encodes_back(std::string_view bytes) { return gbk::table_bytes_only(bytes, gbk::built_tables()); }

std::optional<std::string> exact_gbk(std::u16string_view text) {
    std::string bytes = encode_gbk(text);
    if (!gbk_encodes_back(bytes) || decode_gbk(bytes) != text) {
        return std::nullopt;
    }
    return bytes;
}

std::u16string decode_charset(std::string_view bytes, std::string_view charset) {
    if (is_gbk_charset(charset)) {
        return decode_ascii_based(gbk_decoder(), bytes);
    }
    // Other character sets may keep state across ASCII bytes or not be
    // ASCII-based at all: no fast path.
    converter conv = open_decoder(std::string(charset).c_str());
    return decode_whole(*conv, bytes);
}

bool is_gbk_charset(std::string_view charset) {
    // Every fetch reads its page in the same named character set: the
    // thread keeps its last answer for the name it was asked about.
    struct answer {
        std::string name;
        bool gbk = false;
        bool known = false;
    };
    thread_local answer last;
    if (last.known && last.name == charset) {
        return last.gbk;
    }
    last.name.assign(charset);
    last.known = true;
    last.gbk = false;
    // Compared as ICU compares converter names, so that no spelling of one
    // of these names reaches ICU's alias table and its strict "gb2312".
    for (const char* gbk_name : {"gb2312", "gbk", "cp936", "gb18030", "windows-936", "x-gbk"}) {
        if (ucnv_compareNames(last.name.c_str(), gbk_name) == 0) {
            last.gbk = true;
            break;
        }
    }
    return last.gbk;
}

}  // namespace platform
