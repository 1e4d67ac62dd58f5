#include <gtest/gtest.h>

#include <string>

#include "platform/codec.hpp"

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
                    encode_case{"lone_surrogate_as_reference", std::u16string(1, u'\xD800') + u"x", "&#55296;x"}),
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
    testing::Values(charset_case{"gb2312_reads_gbk", "GB2312", "\xd9\x90\x88\xf6", u"賽場"},
                    charset_case{"lower_case_name", "gb2312", "\xd6\xd0", u"中"},
                    charset_case{"utf8", "UTF-8", "\xe4\xb8\xad" "a\xff", u"中a\uFFFD"},
                    // Not ASCII-based: its ASCII-looking bytes are halves of characters.
                    charset_case{"utf16le", "UTF-16LE", std::string("a\0b\0", 4), u"ab"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(codec, unknown_charset_is_refused) { EXPECT_THROW(decode_charset("abc", "no-such-set"), std::exception); }

TEST(codec, utf8_round_trips_and_replaces_invalid_input) {
    EXPECT_EQ(platform::to_utf8(u"賽 A"), "\xe8\xb3\xbd A");
    EXPECT_EQ(platform::from_utf8("\xe8\xb3\xbd A"), u"賽 A");
    EXPECT_EQ(platform::from_utf8("a\xc3"), u"a\uFFFD");
}

}  // namespace
