// A text held as its code page 936 bytes finds positions and searches its
// bytes as its decoded text would, wherever the two-byte characters lie
// against the blocks of its index.

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "platform/codec/codec.hpp"
#include "platform/text/gbk_text.hpp"
#include "tests/support/held_text.hpp"

namespace {

using platform::variant;
using test_support::held_text;

constexpr std::size_t npos = std::u16string_view::npos;

// Pieces of texts: ASCII, pairs whose trail byte is "a" or "x" (a search for
// those must not stop in the pair) and a pair with a high trail byte.
constexpr std::string_view pieces[] = {"a", "x", "<", "\x81\x61", "\x81\x78", "\xB1\xC8"};

// Texts that put pairs across every place of a 64-byte block: runs of
// pairs that start a block on a trail byte, and pairs after ASCII runs of
// every length; then mixed texts from a fixed seed.
std::vector<std::string> texts() {
    std::vector<std::string> all = {"", "\x81\x61", std::string(63, 'a') + "\x81\x61" + "a"};
    std::string pairs;
    for (int i = 0; i < 100; ++i) {
        pairs += i % 3 == 0 ? "\x81\x61" : "\xB1\xC8";
    }
    all.push_back(pairs);
    all.push_back("a" + pairs);
    for (std::size_t ascii = 0; ascii < 70; ++ascii) {
        all.push_back(std::string(ascii, 'x') + "\x81\x78" + "x\xB1\xC8\x81\x61");
    }
    std::minstd_rand draw(16);
    for (int i = 0; i < 60; ++i) {
        std::string text;
        for (std::size_t n = draw() % 220; n > 0; --n) {
            text += pieces[draw() % std::size(pieces)];
        }
        all.push_back(text);
    }
    return all;
}

TEST(gbk_text, finds_what_its_decoded_text_finds) {
    const std::string_view patterns[] = {"a", "x", "ax", "a<", "\x81\x61", "a\x81\x61", "\xB1\xC8\x81\x78x"};
    for (const std::string& bytes : texts()) {
        ASSERT_TRUE(platform::gbk_encodes_back(bytes));
        const variant value = held_text(bytes);
        const platform::gbk_text& held = *value.as_gbk_text();
        const std::u16string decoded = platform::decode_gbk(bytes);
        ASSERT_EQ(held.size(), decoded.size());
        for (std::string_view pattern : patterns) {
            const std::u16string text = platform::decode_gbk(pattern);
            for (std::size_t at = 0; at <= decoded.size(); ++at) {
                const std::size_t last = at < text.size() ? npos : decoded.rfind(text, at - text.size());
                ASSERT_EQ(held.find_first(pattern, at), decoded.find(text, at)) << bytes << ' ' << pattern << ' ' << at;
                ASSERT_EQ(held.find_last(pattern, at), last) << bytes << ' ' << pattern << ' ' << at;
            }
        }
        for (std::size_t from = 0; from <= decoded.size(); from += 7) {
            for (std::size_t count : {std::size_t{0}, std::size_t{1}, std::size_t{2}, decoded.size() - from}) {
                if (from + count <= decoded.size()) {
                    ASSERT_EQ(held.bytes_of(from, count), platform::encode_gbk(decoded.substr(from, count)));
                }
            }
        }
    }
}

// Replacing in the bytes gives the bytes of the decoded text with the same
// replacement, and no new text where nothing matched.
TEST(gbk_text, replaces_what_its_decoded_text_replaces) {
    const std::string_view patterns[] = {"a", "ax", "\x81\x61", "\xB1\xC8\x81\x78x"};
    const std::string_view replacements[] = {"", "xa", "\x81\x78"};
    for (const std::string& bytes : texts()) {
        const variant value = held_text(bytes);
        const std::u16string decoded = platform::decode_gbk(bytes);
        for (std::string_view pattern : patterns) {
            for (std::string_view replacement : replacements) {
                const std::shared_ptr<const platform::gbk_text> changed =
                    value.as_gbk_text()->replaced(pattern, replacement);
                const std::u16string text = platform::decode_gbk(pattern);
                if (decoded.find(text) == npos) {
                    ASSERT_EQ(changed, nullptr) << bytes << ' ' << pattern;
                    continue;
                }
                ASSERT_NE(changed, nullptr) << bytes << ' ' << pattern;
                std::u16string expected;
                std::size_t kept = 0;
                for (std::size_t at; (at = decoded.find(text, kept)) != npos; kept = at + text.size()) {
                    expected.append(decoded, kept, at - kept).append(platform::decode_gbk(replacement));
                }
                expected.append(decoded, kept);
                ASSERT_EQ(changed->encoded(), platform::encode_gbk(expected)) << bytes << ' ' << pattern;
            }
        }
    }
}

}  // namespace
