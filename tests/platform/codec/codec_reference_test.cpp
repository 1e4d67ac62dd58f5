// The codec against ICU alone (tests/support/icu_reference): decoding,
// encoding and the check that bytes encode back give what one ICU call over
// the whole input gives, for every input of the codec fuzz corpus and for
// the forms that leave the fast paths, placed across every boundary of the
// vector scans (blocks of 16, 32 and 64 bytes, of 8, 16 and 32 units).

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "platform/codec/codec.hpp"
#include "tests/support/files.hpp"
#include "tests/support/icu_reference.hpp"

namespace {

using platform::decode_gbk;
using platform::encode_gbk;

std::string hex(std::string_view bytes) {
    std::string out;
    for (unsigned char byte : bytes) {
        char digits[4];
        std::snprintf(digits, sizeof digits, "%02X ", byte);
        out += digits;
    }
    return out;
}

std::string hex(std::u16string_view text) {
    std::string out;
    for (char16_t unit : text) {
        char digits[6];
        std::snprintf(digits, sizeof digits, "%04X ", static_cast<unsigned>(unit));
        out += digits;
    }
    return out;
}

void expect_bytes_as_icu(std::string_view bytes) {
    const std::u16string text = decode_gbk(bytes);
    ASSERT_EQ(text, icu_reference::decode(bytes)) << hex(bytes);
    ASSERT_EQ(encode_gbk(text), icu_reference::encode(text)) << hex(bytes);
    ASSERT_EQ(platform::gbk_encodes_back(bytes), icu_reference::encodes_back(bytes)) << hex(bytes);
}

void expect_text_as_icu(std::u16string_view text) {
    ASSERT_EQ(encode_gbk(text), icu_reference::encode(text)) << hex(text);
}

TEST(codec_reference, every_corpus_input_converts_as_icu_does) {
    const auto corpus = test_support::source_tree() / "fuzz/corpus/gbk";
    int inputs = 0;
    for (const auto& entry : std::filesystem::directory_iterator(corpus)) {
        SCOPED_TRACE(entry.path().filename().string());
        const std::string bytes = test_support::read_file(entry.path());
        expect_bytes_as_icu(bytes);
        // The fuzz target reads its input as UTF-16 text too.
        std::u16string text(bytes.size() / 2, u'\0');
        std::memcpy(text.data(), bytes.data(), text.size() * sizeof(char16_t));
        expect_text_as_icu(text);
        ++inputs;
    }
    EXPECT_GT(inputs, 0) << corpus;
}

// Every lead byte from 0x80 with every byte after it, alone, at the end of
// the first 64 bytes scanned together, and across their end.
TEST(codec_reference, every_pair_is_said_to_encode_back_as_icu_writes_it_back) {
    for (int lead = 0x80; lead <= 0xFF; ++lead) {
        for (int trail = 0; trail <= 0xFF; ++trail) {
            const std::string pair = {static_cast<char>(lead), static_cast<char>(trail)};
            for (const std::string& bytes : {pair, std::string(62, 'a') + pair, std::string(63, 'a') + pair + "b"}) {
                ASSERT_EQ(platform::gbk_encodes_back(bytes), icu_reference::encodes_back(bytes)) << hex(bytes);
            }
        }
    }
}

// `unit` repeated to fill `size` bytes (or units), what does not fit of it
// made up with 'a'.
template <class String>
String filled(const String& unit, std::size_t size) {
    String out;
    while (out.size() + unit.size() <= size) {
        out += unit;
    }
    out.resize(size, 'a');
    return out;
}

// `form` after each filler, at each offset below `offsets`, both last and
// followed by `more` bytes (or units) of the filler.
template <class String, class Expect>
void expect_at_every_offset(std::initializer_list<String> fillers, const String& form, std::size_t offsets,
                            std::size_t more, Expect expect) {
    for (const String& filler : fillers) {
        for (std::size_t offset = 0; offset < offsets; ++offset) {
            const String before = filled(filler, offset) + form;
            expect(before);
            expect(before + filled(filler, more));
            if (testing::Test::HasFatalFailure()) {
                return;
            }
        }
    }
}

struct byte_form {
    const char* name;
    std::string bytes;
};

void PrintTo(const byte_form& f, std::ostream* os) { *os << f.name; }

class byte_forms : public testing::TestWithParam<byte_form> {};

// Before and after the form: ASCII, two-byte forms of high bytes, two-byte
// forms whose trail byte looks like ASCII, and a mix.
TEST_P(byte_forms, convert_as_icu_does_at_every_offset) {
    expect_at_every_offset<std::string>({"a", "\xd6\xd0", "\xc5\x5f", "a\xd6\xd0\xc5\x5f"}, GetParam().bytes, 100, 70,
                                        expect_bytes_as_icu);
}

INSTANTIATE_TEST_SUITE_P(
    codec, byte_forms,
    testing::Values(byte_form{"two_byte_form", "\xd6\xd0"}, byte_form{"trail_in_ascii_range", "\xc5\x5f"},
                    byte_form{"lowest_trail", "\x81\x40"}, byte_form{"highest_pair", "\xfe\xfe"},
                    byte_form{"euro_byte", "\x80"}, byte_form{"euro_pair", "\xa2\xe3"},
                    byte_form{"pair_beside_the_euro_pair", "\xa2\xe2"}, byte_form{"four_byte_form", "\x81\x30\x81\x30"},
                    byte_form{"four_byte_supplementary", "\x95\x32\x82\x36"}, byte_form{"private_use_pair", "\xa8\xbc"},
                    byte_form{"private_use_pair_fe", "\xfe\x51"}, byte_form{"box_drawing_pair", "\xa9\xa4"},
                    byte_form{"lead_byte", "\x81"}, byte_form{"lead_then_7f", "\x81\x7f"},
                    byte_form{"lead_then_ff", "\x81\xff"}, byte_form{"invalid_byte", "\xff"}),
    [](const auto& info) { return std::string(info.param.name); });

struct text_form {
    const char* name;
    std::u16string text;
};

void PrintTo(const text_form& f, std::ostream* os) { *os << f.name; }

class text_forms : public testing::TestWithParam<text_form> {};

// Before and after the form: ASCII, Chinese characters, and a mix.
TEST_P(text_forms, encode_as_icu_does_at_every_offset) {
    expect_at_every_offset<std::u16string>({u"a", u"中", u"a中"}, GetParam().text, 70, 40, expect_text_as_icu);
}

INSTANTIATE_TEST_SUITE_P(codec, text_forms,
                         testing::Values(text_form{"chinese", u"中"}, text_form{"euro", u"€"}, text_form{"latin", u"é"},
                                         text_form{"u0080", u"\u0080"}, text_form{"unencodable", u"한"},
                                         text_form{"supplementary", u"\U0001F600"},
                                         text_form{"lone_high_surrogate", u"\xD800"},
                                         text_form{"lone_low_surrogate", u"\xDC00"},
                                         text_form{"private_use", u"\uE7C7"},
                                         text_form{"default_ignorable", u"\u200D"}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
