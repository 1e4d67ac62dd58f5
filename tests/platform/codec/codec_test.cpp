#include <gtest/gtest.h>

#include <unicode/ucnv.h>
#include <unicode/ucnv_err.h>

#include <memory>
#include <string>

#include "platform/codec/codec.hpp"

namespace {

using platform::decode_charset;
using platform::decode_gbk;
using platform::encode_gbk;

struct decode_case {
    const char* name;
    std::string bytes;
    std::u16string text;
};

void PrintTo(const decode_case& c, std::ostream* os) { *os << c.name; }

class decode_cases : public testing::TestWithParam<decode_case> {};

TEST_P(decode_cases, reads_code_page_936) { EXPECT_EQ(decode_gbk(GetParam().bytes), GetParam().text); }

INSTANTIATE_TEST_SUITE_P(
    codec, decode_cases,
    testing::Values(
        decode_case{"ascii", "<td class=x>1:0</td>", u"<td class=x>1:0</td>"},
        decode_case{"simplified", "\xd6\xd0\xce\xc4", u"中文"},
        decode_case{"traditional_gbk_only", "\xd9\x90\x88\xf6", u"賽場"},
        // Trail bytes 0x40 to 0x7E look like ASCII and must stay with their lead.
        decode_case{"trail_in_ascii_range", "<b>\xc5\x5f\x9e\xb3\x95\x72</b>", u"<b>臺灣時</b>"},
        decode_case{"trail_then_ascii", "x\x81\x40\x41y", u"x丂Ay"},
        decode_case{"four_byte_form", "\x81\x30\x81\x30", u"\u0080"},
        decode_case{"four_byte_supplementary", "a\x95\x32\x82\x36z", u"a\U00020000z"},
        decode_case{"euro_single_byte", "\x80", u"€"},
        decode_case{"invalid_byte", "a\xff" "b", u"a\uFFFDb"},
        decode_case{"lead_then_blank", "\x81 x", u"\uFFFD x"},
        decode_case{"lead_at_end", "ab\x81", u"ab\uFFFD"},
        // A four-byte form broken after two bytes: the digit and what
        // follows read as ASCII, as in one pass over the whole text.
        decode_case{"broken_four_byte", "\x81\x30\x41\x42", u"\uFFFD0AB"},
        decode_case{"broken_four_byte_at_end", "ab\x81\x30", u"ab\uFFFD"},
        decode_case{"empty", "", u""}),
    [](const auto& info) { return std::string(info.param.name); });

struct encode_case {
    const char* name;
    std::u16string text;
    std::string bytes;
};

void PrintTo(const encode_case& c, std::ostream* os) { *os << c.name; }

class encode_cases : public testing::TestWithParam<encode_case> {};

TEST_P(encode_cases, writes_code_page_936) { EXPECT_EQ(encode_gbk(GetParam().text), GetParam().bytes); }

INSTANTIATE_TEST_SUITE_P(
    codec, encode_cases,
    testing::Values(encode_case{"ascii", u"<br>\r\n", "<br>\r\n"},
                    encode_case{"simplified", u"中文", "\xd6\xd0\xce\xc4"},
                    encode_case{"traditional", u"臺灣賽場", "\xc5\x5f\x9e\xb3\xd9\x90\x88\xf6"},
                    encode_case{"euro", u"€", "\x80"},
                    encode_case{"hangul_as_reference", u"a한b", "a&#54620;b"},
                    // More bytes than the room first given to a run of characters.
                    encode_case{"run_of_references", u"한국어한국어한국어", "&#54620;&#44397;&#50612;&#54620;&#44397;"
                                "&#50612;&#54620;&#44397;&#50612;"},
                    encode_case{"supplementary_as_reference", u"\U0001F600", "&#128512;"},
                    encode_case{"lone_surrogate_as_reference", std::u16string(1, u'\xD800') + u"x", "&#55296;x"},
                    encode_case{"default_ignorable_as_reference", u"a\u200Db\uFE0F\uFEFF", "a&#8205;b&#65039;&#65279;"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(codec, traditional_page_round_trips) {
    const std::u16string page = u"<td>臺灣足球聯賽 時間 賽場</td>\r\n<td>中国 比赛</td>";
    EXPECT_EQ(decode_gbk(encode_gbk(page)), page);
}

TEST(codec, every_gbk_pair_decodes_to_one_character) {
    // Every two-byte sequence of code page 936 (lead 81..FE, trail 40..FE
    // without 7F) gives one character, wherever it stands between ASCII.
    for (int lead = 0x81; lead <= 0xFE; ++lead) {
        for (int trail = 0x40; trail <= 0xFE; ++trail) {
            if (trail == 0x7F) {
                continue;
            }
            std::string bytes = {'a', static_cast<char>(lead), static_cast<char>(trail), 'b'};
            std::u16string text = decode_gbk(bytes);
            ASSERT_EQ(text.size(), 3u) << std::hex << lead << ' ' << trail;
            ASSERT_EQ(text.front(), u'a');
            ASSERT_EQ(text.back(), u'b');
        }
    }
}

// ICU's own conversion of a whole text, with the converters and callbacks
// that the codec names, to hold the codec's tables against.
struct icu_converter {
    explicit icu_converter(const char* name) {
        UErrorCode status = U_ZERO_ERROR;
        handle.reset(ucnv_open(name, &status));
    }
    struct closer {
        void operator()(UConverter* c) const { ucnv_close(c); }
    };
    std::unique_ptr<UConverter, closer> handle;
};

TEST(codec, every_gbk_pair_decodes_as_icu_reads_it) {
    const icu_converter icu("gb18030");
    for (int lead = 0x81; lead <= 0xFE; ++lead) {
        for (int trail = 0x40; trail <= 0xFE; ++trail) {
            if (trail == 0x7F) {
                continue;
            }
            const char pair[] = {static_cast<char>(lead), static_cast<char>(trail)};
            UChar expected[4];
            UErrorCode status = U_ZERO_ERROR;
            const int32_t length = ucnv_toUChars(icu.handle.get(), expected, 4, pair, 2, &status);
            ASSERT_EQ(decode_gbk(std::string(pair, 2) + "x"), std::u16string(expected, length) + u"x")
                << std::hex << lead << ' ' << trail;
        }
    }
}

TEST(codec, every_gbk_pair_encodes_back_to_its_bytes) {
    // Also the pairs that code page 936 maps to the private use area and
    // the decoder reads as their proper characters (A8BC, FE50...). A2E3
    // is the euro sign as well, which code page 936 writes 80.
    for (int lead = 0x81; lead <= 0xFE; ++lead) {
        for (int trail = 0x40; trail <= 0xFE; ++trail) {
            if (trail == 0x7F) {
                continue;
            }
            const std::string bytes = {static_cast<char>(lead), static_cast<char>(trail)};
            const std::string expected = bytes == "\xA2\xE3" ? "\x80" : bytes;
            ASSERT_EQ(encode_gbk(decode_gbk(bytes)), expected) << std::hex << lead << ' ' << trail;
        }
    }
}

// What ICU cannot write is the encoder's own (two GBK bytes or a reference,
// as above), and so are the default-ignorable characters, which ICU's
// callbacks drop; everything else comes out as ICU writes it.
TEST(codec, every_character_below_U10000_encodes_as_icu_writes_it) {
    const icu_converter icu("windows-936-2000");
    UErrorCode status = U_ZERO_ERROR;
    ucnv_setFromUCallBack(icu.handle.get(), UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
    for (char16_t c = 0x80; c != 0; ++c) {
        char expected[16];
        status = U_ZERO_ERROR;
        const int32_t length = ucnv_fromUChars(icu.handle.get(), expected, 16, &c, 1, &status);
        if (U_FAILURE(status) || length == 0) {
            continue;
        }
        ASSERT_EQ(encode_gbk(std::u16string(1, c) + u"x"), std::string(expected, length) + "x")
            << std::hex << static_cast<unsigned>(c);
    }
}

TEST(codec, writer_joins_a_surrogate_pair_split_between_pieces) {
    const std::u16string face = u"\U0001F600";
    platform::gbk_writer writer(8);
    writer.append(std::u16string(u"a").append(face, 0, 1));
    writer.append(face.substr(1) + u"中");
    writer.append(face.substr(0, 1));
    EXPECT_EQ(writer.finish(), "a&#128512;\xd6\xd0&#55357;");
}

struct charset_case {
    const char* name;
    const char* charset;
    std::string bytes;
    std::u16string text;
};

void PrintTo(const charset_case& c, std::ostream* os) { *os << c.name; }

class charset_cases : public testing::TestWithParam<charset_case> {};

TEST_P(charset_cases, decodes_in_named_set) {
    EXPECT_EQ(decode_charset(GetParam().bytes, GetParam().charset), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    codec, charset_cases,
    testing::Values(charset_case{"gb2312_reads_gbk", "GB2312", "<b>\xd9\x90\x88\xf6</b>", u"<b>賽場</b>"},
                    charset_case{"lower_case_name", "gb2312", "\xd6\xd0", u"中"},
                    charset_case{"trail_in_ascii_range", "GBK", "\xc5\x5f\x9e\xb3", u"臺灣"},
                    charset_case{"euro_pair", "GB2312", "\xa2\xe3", u"€"},
                    charset_case{"euro_byte", "GB2312", "\x80", u"€"},
                    charset_case{"invalid_byte", "GB2312", "a\xff", u"a\uFFFD"},
                    charset_case{"lead_at_end", "GB2312", "ab\x81", u"ab\uFFFD"},
                    charset_case{"four_byte_form", "GB18030", "\x81\x30\x81\x30", u"\u0080"},
                    charset_case{"private_use_pair", "GB2312", "\xa8\xbc", u"\u1E3F"},
                    charset_case{"utf8", "UTF-8", "\xe4\xb8\xad" "a\xff", u"中a\uFFFD"},
                    // Not ASCII-based: its ASCII-looking bytes are halves of characters.
                    charset_case{"utf16le", "UTF-16LE", std::string("a\0b\0", 4), u"ab"},
                    charset_case{"ascii_in_utf8", "UTF-8", "abc", u"abc"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(codec, names_of_code_page_936_are_known_in_any_case) {
    for (const char* name : {"GB2312", "gb2312", "GBK", "CP936", "GB18030", "windows-936", "x-gbk", "gb_2312",
                             "Windows936"}) {
        EXPECT_TRUE(platform::is_gbk_charset(name)) << name;
    }
    for (const char* name : {"UTF-8", "UTF-16LE", "Big5", "gb2312x", ""}) {
        EXPECT_FALSE(platform::is_gbk_charset(name)) << name;
    }
}

struct encodes_back_case {
    const char* name;
    std::string bytes;
    bool encodes_back;
};

void PrintTo(const encodes_back_case& c, std::ostream* os) { *os << c.name; }

class encodes_back_cases : public testing::TestWithParam<encodes_back_case> {};

TEST_P(encodes_back_cases, tells_bytes_that_encode_back) {
    EXPECT_EQ(platform::gbk_encodes_back(GetParam().bytes), GetParam().encodes_back);
}

INSTANTIATE_TEST_SUITE_P(
    codec, encodes_back_cases,
    testing::Values(encodes_back_case{"gbk_only_pairs", "<b>\xd9\x90\x88\xf6</b>", true},
                    encodes_back_case{"trail_in_ascii_range", "\xc5\x5f\x9e\xb3", true},
                    encodes_back_case{"empty", "", true},
                    // Encoding writes the euro sign 80, not A2E3; 80 itself
                    // goes through the converter, as do invalid and
                    // four-byte sequences and the private use pairs.
                    encodes_back_case{"euro_pair", "\xa2\xe3", false},
                    encodes_back_case{"euro_byte", "\x80", false},
                    encodes_back_case{"invalid_byte", "a\xff", false},
                    encodes_back_case{"lead_at_end", "ab\x81", false},
                    encodes_back_case{"four_byte_form", "\x81\x30\x81\x30", false},
                    encodes_back_case{"private_use_pair", "\xa8\xbc", false}),
    [](const auto& info) { return std::string(info.param.name); });

// A text that says its bytes are its encoding is written as them: that must
// be what encoding it gives, for every pair.
TEST(codec, every_pair_that_encodes_back_is_its_encoding) {
    for (int lead = 0x81; lead <= 0xFE; ++lead) {
        for (int trail = 0x40; trail <= 0xFE; ++trail) {
            const std::string bytes = {static_cast<char>(lead), static_cast<char>(trail)};
            if (platform::gbk_encodes_back(bytes)) {
                ASSERT_EQ(encode_gbk(decode_gbk(bytes)), bytes) << std::hex << lead << ' ' << trail;
            }
        }
    }
}

TEST(codec, writer_writes_kept_bytes_after_a_held_surrogate) {
    const std::u16string face = u"\U0001F600";
    platform::gbk_writer writer(8);
    writer.append(std::u16string(u"a").append(face, 0, 1));
    writer.append_bytes("\xd6\xd0");
    EXPECT_EQ(writer.finish(), "a&#55357;\xd6\xd0");
}

TEST(codec, unknown_charset_is_refused) { EXPECT_THROW(decode_charset("abc", "no-such-set"), std::exception); }

TEST(codec, utf8_round_trips_and_replaces_invalid_input) {
    EXPECT_EQ(platform::to_utf8(u"賽 A"), "\xe8\xb3\xbd A");
    EXPECT_EQ(platform::from_utf8("\xe8\xb3\xbd A"), u"賽 A");
    EXPECT_EQ(platform::from_utf8("a\xc3"), u"a\uFFFD");
}

}  // namespace
