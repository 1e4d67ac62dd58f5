#include "platform/codec.hpp"

#include <unicode/ucnv.h>
#include <unicode/ucnv_cb.h>
#include <unicode/ucnv_err.h>
#include <unicode/ustring.h>

#include <array>
#include <cstdint>
#include <cstdio>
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

// ---------------------------------------------------------------- tables

// Every character that a two-byte sequence of code page 936 gives, and the
// bytes of every character below U+10000 in it, taken once from the same
// ICU converters that the rest of the conversion uses: most of a page goes
// through these, character for character as ICU would have read or
// written it; 0 marks what ICU still has to do (invalid, four-byte,
// unencodable, or a pair not written back as itself). Sequences and
// characters stand alone in these converters, so a table entry is what ICU
// gives in any context.
class gbk_tables {
public:
    gbk_tables() {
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

    // The character of a lead byte (0x80 or more) and the byte after it.
    char16_t character(unsigned char lead, unsigned char trail) const {
        return characters_[(lead - 0x80u) * 256 + trail];
    }
    // One byte below 0x100, two bytes (lead first) from 0x8100 on.
    std::uint16_t bytes(char16_t c) const { return bytes_[c]; }

private:
    std::array<char16_t, 128 * 256> characters_{};
    std::array<std::uint16_t, 0x10000> bytes_{};
};

const gbk_tables& tables() {
    static const gbk_tables built;
    return built;
}

// ---------------------------------------------------------------- decoding

std::size_t pending_bytes(UConverter& conv) {
    UErrorCode status = U_ZERO_ERROR;
    return static_cast<std::size_t>(ucnv_toUCountPending(&conv, &status));
}

// The text of a code page 936 decode, written in place. No byte gives more
// than one UTF-16 unit (a four-byte form gives at most two), so a unit per
// byte is room enough, and the room is never filled before it is written.
class decoded_text {
public:
    explicit decoded_text(std::size_t bytes) : text_(bytes + 1, u'\0'), end_(text_.data()) {}

    // The run of ASCII bytes at the start, as they are, in blocks of
    // sixteen that the compiler turns into vector instructions; gives its
    // length.
    std::size_t widen_ascii(const unsigned char* data, std::size_t size) {
        std::size_t i = 0;
        for (; i + 16 <= size; i += 16) {
            std::uint64_t words[2];
            std::memcpy(words, data + i, sizeof words);
            if ((words[0] | words[1]) & 0x8080808080808080ull) {
                break;
            }
            char16_t block[16];
            for (int k = 0; k < 16; ++k) {
                block[k] = data[i + k];
            }
            std::memcpy(end_ + i, block, sizeof block);
        }
        for (; i < size && data[i] < 0x80; ++i) {
            end_[i] = data[i];
        }
        end_ += i;
        return i;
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

    // The text itself, without a copy unless most of the room went unused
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
// converter with its state kept from piece to piece. The bytes encode back
// when all of them went through the tables.
decoding decode_ascii_based(UConverter& conv, std::string_view bytes) {
    const gbk_tables& table = tables();
    decoded_text out(bytes.size());
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t size = bytes.size();
    ucnv_resetToUnicode(&conv);
    bool encodes_back = true;
    std::size_t pos = 0;
    while (pos < size) {
        const bool sequence_open = pending_bytes(conv) > 0;
        if (!sequence_open) {
            for (;;) {
                pos += out.widen_ascii(data + pos, size - pos);
                if (pos + 1 >= size) {
                    break;
                }
                const char16_t c = table.character(data[pos], data[pos + 1]);
                if (c == 0) {
                    break;
                }
                out.put(c);
                pos += 2;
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
        encodes_back = false;
        pos = end;
    }
    // A sequence still open at the end becomes U+FFFD.
    out.convert(conv, {}, true);
    return {out.take(), encodes_back};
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

// The run of ASCII units at the start as their bytes, in blocks of sixteen
// for vector instructions; gives its length.
std::size_t narrow_ascii(const char16_t* text, std::size_t size, char* target) {
    std::size_t i = 0;
    for (; i + 16 <= size; i += 16) {
        char16_t any = 0;
        for (int k = 0; k < 16; ++k) {
            any |= text[i + k];
        }
        if (any >= 0x80) {
            break;
        }
        char block[16];
        for (int k = 0; k < 16; ++k) {
            block[k] = static_cast<char>(text[i + k]);
        }
        std::memcpy(target + i, block, sizeof block);
    }
    for (; i < size && text[i] < 0x80; ++i) {
        target[i] = static_cast<char>(text[i]);
    }
    return i;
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

std::u16string decode_gbk(std::string_view bytes) { return decode_ascii_based(gbk_decoder(), bytes).text; }

gbk_writer::gbk_writer(std::size_t expected_units) { out_.reserve(expected_units); }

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
    // Room for two bytes a character, what a table character takes at most;
    // the converter makes its own room for what it writes.
    const gbk_tables& table = tables();
    std::size_t written = out_.size();
    out_.resize(written + text.size() * 2);
    std::size_t pos = 0;
    while (pos < text.size()) {
        char* target = out_.data() + written;
        const std::size_t run = narrow_ascii(text.data() + pos, text.size() - pos, target);
        pos += run;
        target += run;
        for (; pos < text.size() && text[pos] >= 0x80; ++pos) {
            const std::uint16_t bytes = table.bytes(text[pos]);
            if (bytes == 0) {
                break;
            }
            if (bytes >= 0x100) {
                *target++ = static_cast<char>(bytes >> 8);
            }
            *target++ = static_cast<char>(bytes & 0xFF);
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
    append({});  // a high surrogate held from the last piece stands alone
    out_.append(bytes);
}

std::string gbk_writer::finish() {
    if (held_ != 0) {
        append_encoded(gbk_encoder(), std::u16string_view(&held_, 1), out_);
        held_ = 0;
    }
    return std::move(out_);
}

std::string encode_gbk(std::u16string_view text) {
    gbk_writer writer(text.size());
    writer.append(text);
    return writer.finish();
}

decoding decode_charset(std::string_view bytes, std::string_view charset) {
    if (is_gbk_name(charset)) {
        return decode_ascii_based(gbk_decoder(), bytes);
    }
    // Other character sets may keep state across ASCII bytes or not be
    // ASCII-based at all: no fast path.
    converter conv = open_decoder(std::string(charset).c_str());
    return {decode_whole(*conv, bytes), false};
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
