#pragma once
// Code page 936 (GBK) on ICU. Decoding reads every GBK byte sequence (and the
// four-byte forms browsers accept) through ICU's "gb18030" converter, never
// ICU's strict "gb2312"; invalid sequences become U+FFFD. Encoding writes
// with "windows-936-2000" and turns every character it cannot encode into a
// decimal character reference "&#N;", except those that GBK writes in two
// bytes where code page 936 has a private use character: they get those
// two bytes, so that every GBK page comes out as it came in. Both copy
// runs of ASCII as they are with vector instructions (vector_scan.hpp) and
// take two-byte characters from tables built once from those same
// converters (tables.hpp); what is left goes through ICU.

#include <optional>
#include <string>
#include <string_view>

namespace platform {

std::u16string decode_gbk(std::string_view bytes);
std::string encode_gbk(std::u16string_view text);

// Encodes text that comes in pieces, as a page writes it, into one run of
// bytes: a surrogate pair split between two pieces is still one character.
class gbk_writer {
public:
    // Buffer capacity for this many bytes is reserved at once: two for each
    // unit of text hold every character the tables encode.
    explicit gbk_writer(std::size_t expected_bytes);
    void append(std::u16string_view text);
    // Bytes that are already this encoding's, as a gbk_text's are.
    void append_bytes(std::string_view bytes);
    // Ends the text before bytes that go out elsewhere: a high surrogate
    // held from the last piece stands alone. Gives the bytes written so far.
    std::size_t end_text();
    std::string finish();

private:
    std::string out_;
    char16_t held_ = 0;  // a high surrogate that ended the last piece
};

// Whether decoding the bytes as code page 936 and encoding the text gives
// these very bytes again: each is ASCII or in a two-byte sequence that
// encodes back to itself, as in most pages. A scan of the bytes, with no
// text made.
bool gbk_encodes_back(std::string_view bytes);

// The text's code page 936 bytes, when they encode back to themselves and
// decode to the text again: bytes that can stand for the text among bytes
// that encode back.
std::optional<std::string> exact_gbk(std::u16string_view text);

// Decoding in a named character set, as the text stream offers it: those
// of is_gbk_charset read as above; other names are opened in ICU.
std::u16string decode_charset(std::string_view bytes, std::string_view charset);

// "GB2312", "GBK", "CP936", "GB18030" and the other names of code page 936,
// as ICU matches converter names: any letter case, with or without the
// marks between letters and digits ("gb_2312", "Windows936").
bool is_gbk_charset(std::string_view charset);

// UTF-8 for logs, settings and the console; invalid input becomes U+FFFD.
std::string to_utf8(std::u16string_view text);
std::u16string from_utf8(std::string_view text);

}  // namespace platform
