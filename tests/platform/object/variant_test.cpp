#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>

#include "platform/object/failure.hpp"
#include "platform/object/variant.hpp"

namespace {

using platform::variant;

// The conversion's result, or the number it failed with.
struct converted {
    std::optional<std::int16_t> value;
    std::int32_t failure = 0;
    bool operator==(const converted&) const = default;
};

converted to_i16(const variant& v) {
    try {
        return {v.to_i16(), 0};
    } catch (const platform::failure& f) {
        return {std::nullopt, f.number()};
    }
}

converted ok(std::int16_t value) { return {value, 0}; }
converted failed(std::int32_t number) { return {std::nullopt, number}; }

std::ostream& operator<<(std::ostream& os, const converted& c) {
    return c.value ? os << *c.value : os << "failure " << c.failure;
}

struct i16_case {
    const char* name;
    variant value;
    converted expected;
};

void PrintTo(const i16_case& c, std::ostream* os) { *os << c.name; }

class to_i16_cases : public testing::TestWithParam<i16_case> {};

TEST_P(to_i16_cases, converts_as_the_platform_does) { EXPECT_EQ(to_i16(GetParam().value), GetParam().expected); }

INSTANTIATE_TEST_SUITE_P(
    variant, to_i16_cases,
    testing::Values(i16_case{"empty_is_zero", variant(), ok(0)},
                    i16_case{"i16", variant(std::int16_t{-7}), ok(-7)},
                    i16_case{"i32_in_range", variant(std::int32_t{32767}), ok(32767)},
                    i16_case{"i32_out_of_range", variant(std::int32_t{32768}), failed(platform::overflow_number)},
                    i16_case{"half_down_to_even", variant(2.5), ok(2)},
                    i16_case{"half_up_to_even", variant(3.5), ok(4)},
                    i16_case{"negative_half_to_even", variant(-2.5), ok(-2)},
                    i16_case{"below_half", variant(2.49), ok(2)},
                    i16_case{"top_edge", variant(32767.4), ok(32767)},
                    i16_case{"rounds_out_of_range", variant(32767.5), failed(platform::overflow_number)},
                    i16_case{"bottom_edge_rounds_to_even", variant(-32768.5), ok(-32768)},
                    i16_case{"below_range", variant(-32769.0), failed(platform::overflow_number)},
                    i16_case{"true_is_minus_one", variant(true), ok(-1)},
                    i16_case{"digits", variant(u"12345"), ok(12345)},
                    i16_case{"blanks_and_sign", variant(u" +12 "), ok(12)},
                    i16_case{"decimal_text_half_to_even", variant(u"-4.5"), ok(-4)},
                    i16_case{"text_out_of_range", variant(u"40000"), failed(platform::overflow_number)},
                    i16_case{"empty_text", variant(u""), failed(platform::type_mismatch_number)},
                    i16_case{"fixed_digits", variant::fixed(u" 42"), ok(42)},
                    i16_case{"fixed_letters", variant::fixed(u"x"), failed(platform::type_mismatch_number)},
                    i16_case{"letters_after_digits", variant(u"12a"), failed(platform::type_mismatch_number)},
                    i16_case{"semicolon", variant(u"1;2"), failed(platform::type_mismatch_number)},
                    i16_case{"two_points", variant(u"1.2.3"), failed(platform::type_mismatch_number)},
                    i16_case{"sign_alone", variant(u"-"), failed(platform::type_mismatch_number)},
                    i16_case{"null", variant::null(), failed(platform::invalid_null_number)},
                    i16_case{"bytes", variant(platform::bytes{1, 2}), failed(platform::type_mismatch_number)}),
    [](const auto& info) { return std::string(info.param.name); });

struct text_case {
    const char* name;
    variant value;
    std::u16string text;
};

void PrintTo(const text_case& c, std::ostream* os) { *os << c.name; }

class to_text_cases : public testing::TestWithParam<text_case> {};

TEST_P(to_text_cases, writes_plain_digits) { EXPECT_EQ(GetParam().value.to_text(), GetParam().text); }

INSTANTIATE_TEST_SUITE_P(variant, to_text_cases,
                         testing::Values(text_case{"empty", variant(), u""},
                                         text_case{"i16", variant(std::int16_t{-5}), u"-5"},
                                         text_case{"i32", variant(std::int32_t{1234567}), u"1234567"},
                                         text_case{"whole_double", variant(3.0), u"3"},
                                         text_case{"fraction", variant(0.25), u"0.25"},
                                         text_case{"boolean", variant(false), u"False"},
                                         text_case{"text", variant(u"賽場"), u"賽場"},
                                         text_case{"fixed_text", variant::fixed(u"賽場"), u"賽場"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(variant, null_has_no_text) {
    try {
        variant::null().to_text();
        FAIL() << "null converted to text";
    } catch (const platform::failure& f) {
        EXPECT_EQ(f.number(), platform::invalid_null_number);
    }
}

TEST(variant, copies_share_their_text) {
    variant page(std::u16string(100000, u'x'));
    variant copy = page;
    EXPECT_EQ(copy.text().data(), page.text().data());
}

TEST(variant, fixed_and_empty_texts_are_texts) {
    static constexpr std::u16string_view constant = u"Get";
    const variant fixed = variant::fixed(constant);
    const variant copy = fixed;
    EXPECT_EQ(copy.type(), variant::kind::text);
    EXPECT_EQ(copy.text().data(), constant.data());
    EXPECT_EQ(*copy.to_shared_text(), u"Get");
    for (const variant& empty : {variant(std::u16string()), variant(platform::shared_text()), variant::fixed(u"")}) {
        EXPECT_EQ(empty.type(), variant::kind::text);
        EXPECT_TRUE(empty.is_empty_text());
        EXPECT_EQ(empty.text(), u"");
        EXPECT_EQ(*empty.to_shared_text(), u"");
    }
}

}  // namespace
