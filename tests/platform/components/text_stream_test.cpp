// "adodb.stream" driven by member name, as the page fetch decodes bytes.

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "platform/codec/codec.hpp"
#include "platform/components/text_stream.hpp"
#include "platform/text/gbk_text.hpp"

namespace {

using platform::variant;

std::int32_t failure_of(const std::function<void()>& step) {
    try {
        step();
    } catch (const platform::failure& f) {
        return f.number();
    }
    return 0;
}

// Open in binary, write `body`, and set the stream up to read text in
// `charset`, as the decode does; the failure number of the write, or 0.
std::int32_t load(platform::object& stream, const variant& body, std::u16string_view charset) {
    stream.put("Type", variant(std::int16_t{1}));
    stream.put("Mode", variant(std::int16_t{3}));
    stream.call("Open", {});
    std::int32_t written = failure_of([&] { stream.call("Write", {&body, 1}); });
    stream.put("Position", variant(std::int32_t{0}));
    stream.put("Type", variant(std::int16_t{2}));
    stream.put("Charset", variant(charset));
    return written;
}

platform::bytes bytes_of(std::string_view text) { return platform::bytes(text.begin(), text.end()); }

TEST(text_stream, reads_written_bytes_as_gb2312_text) {
    platform::text_stream stream;
    ASSERT_EQ(load(stream, variant(bytes_of("<td>\xd9\x90\x88\xf6\xff</td>")), u"GB2312"), 0);
    EXPECT_EQ(stream.call("ReadText", {}).text(), u"<td>賽場\uFFFD</td>");
    // The whole content was read.
    EXPECT_EQ(stream.call("readtext", {}).text(), u"");
}

// The text of bytes written as one array is held as them, to be written out
// as they are and decoded only when read; they stay with the text when the
// stream and the array go.
TEST(text_stream, text_of_one_written_array_is_held_as_its_bytes) {
    const std::string bytes = "<td>\xd9\x90\x88\xf6</td>";
    variant text;
    {
        platform::text_stream stream;
        ASSERT_EQ(load(stream, variant(bytes_of(bytes)), u"GB2312"), 0);
        text = stream.call("ReadText", {});
    }
    const platform::gbk_text* held = text.as_gbk_text();
    ASSERT_NE(held, nullptr);
    EXPECT_EQ(held->encoded(), bytes);
    EXPECT_TRUE(text.is_text());
    EXPECT_EQ(text.text(), u"<td>賽場</td>");
    EXPECT_EQ(*text.to_shared_text(), u"<td>賽場</td>");
    EXPECT_EQ(text.as_gbk_text(), held) << "still held as its bytes once read";
}

// Read from the position on: the bytes before it are not the text's.
TEST(text_stream, text_read_from_a_position_is_held_as_the_bytes_after_it) {
    platform::text_stream stream;
    ASSERT_EQ(load(stream, variant(bytes_of("ab\xd6\xd0")), u"GBK"), 0);
    stream.put("Position", variant(std::int32_t{2}));
    const variant text = stream.call("ReadText", {});
    ASSERT_NE(text.as_gbk_text(), nullptr);
    EXPECT_EQ(text.as_gbk_text()->encoded(), "\xd6\xd0");
    EXPECT_EQ(text.text(), u"中");
}

struct unheld_case {
    const char* name;
    std::string bytes;
    std::u16string_view charset;
};

void PrintTo(const unheld_case& c, std::ostream* os) { *os << c.name; }

class unheld_cases : public testing::TestWithParam<unheld_case> {};

TEST_P(unheld_cases, text_is_decoded_and_not_held_as_bytes) {
    platform::text_stream stream;
    ASSERT_EQ(load(stream, variant(bytes_of(GetParam().bytes)), GetParam().charset), 0);
    const variant text = stream.call("ReadText", {});
    EXPECT_EQ(text.as_gbk_text(), nullptr);
    EXPECT_EQ(text.text(), platform::decode_charset(GetParam().bytes, platform::to_utf8(GetParam().charset)));
}

INSTANTIATE_TEST_SUITE_P(text_stream, unheld_cases,
                         testing::Values(unheld_case{"bytes_that_do_not_encode_back", "<td>\xff</td>", u"GB2312"},
                                         unheld_case{"another_character_set", "abc", u"UTF-8"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(text_stream, a_write_goes_on_from_the_position_over_what_follows) {
    platform::text_stream stream;
    stream.put("Type", variant(std::int16_t{1}));
    stream.call("Open", {});
    const variant first(bytes_of("abcd"));
    const variant second(bytes_of("XY"));
    stream.call("Write", {&first, 1});
    stream.put("Position", variant(std::int32_t{1}));
    stream.call("Write", {&second, 1});
    stream.call("Write", {&second, 1});
    stream.put("Position", variant(std::int32_t{0}));
    stream.put("Type", variant(std::int16_t{2}));
    stream.put("Charset", variant(u"GB2312"));
    const variant text = stream.call("ReadText", {});
    EXPECT_EQ(text.text(), u"aXYXY");
    EXPECT_EQ(text.as_gbk_text(), nullptr);  // bytes of its own, not held
    // The first byte array is the caller's and stays as it was.
    EXPECT_EQ(first.as_bytes(), bytes_of("abcd"));
}

TEST(text_stream, empty_body_fails_the_write_and_reads_empty_text) {
    platform::text_stream stream;
    EXPECT_EQ(load(stream, variant(), u"GB2312"), platform::type_mismatch_number);
    variant text = stream.call("ReadText", {});
    ASSERT_TRUE(text.is_text());
    EXPECT_EQ(text.text(), u"");
}

TEST(text_stream, unknown_charset_fails_the_read) {
    platform::text_stream stream;
    load(stream, variant(bytes_of("abc")), u"no-such-set");
    EXPECT_EQ(failure_of([&] { stream.call("ReadText", {}); }), platform::invalid_argument_number);
}

TEST(text_stream, refuses_what_its_state_does_not_allow) {
    platform::text_stream stream;
    const variant body(bytes_of("abc"));
    EXPECT_EQ(failure_of([&] { stream.call("Write", {&body, 1}); }), platform::invalid_argument_number)
        << "write before open";
    stream.put("Type", variant(std::int16_t{1}));
    stream.call("Open", {});
    EXPECT_EQ(failure_of([&] { stream.call("ReadText", {}); }), platform::invalid_argument_number)
        << "read text in binary mode";
    EXPECT_EQ(failure_of([&] { stream.put("Position", variant(std::int32_t{1})); }),
              platform::invalid_argument_number)
        << "position past the end";
    EXPECT_EQ(failure_of([&] { stream.put("Type", variant(std::int16_t{3})); }), platform::invalid_argument_number)
        << "no such type";
    stream.call("Close", {});
    stream.put("Type", variant(std::int16_t{2}));
    EXPECT_EQ(failure_of([&] { stream.call("ReadText", {}); }), platform::invalid_argument_number)
        << "read after close";
}

}  // namespace
