// The search that scans upstream pages sixteen or thirty-two places at a
// time must find what a plain search finds, wherever the pattern lies
// against those blocks, in UTF-16 and in bytes.

#include <gtest/gtest.h>

#include <string>

#include "platform/text/search.hpp"

namespace {

constexpr std::size_t npos = std::u16string_view::npos;

// Texts of every length up to past two blocks, with the pattern planted at
// every place and a near miss (last unit wrong) around it.
template <typename Char>
void expect_plain_results(std::basic_string<Char> pattern) {
    std::basic_string<Char> near_miss = pattern;
    near_miss.back() = '#';
    for (std::size_t length = 0; length <= 72; ++length) {
        for (std::size_t place = 0; place + pattern.size() <= length; ++place) {
            std::basic_string<Char> text(length, '.');
            if (near_miss.size() > 1 && place > 0 && place - 1 + near_miss.size() <= length) {
                text.replace(place - 1, near_miss.size(), near_miss);
            }
            text.replace(place, pattern.size(), pattern);
            const std::basic_string_view<Char> view(text);
            ASSERT_EQ(platform::find_first(view, pattern), view.find(pattern)) << length << ' ' << place;
            ASSERT_EQ(platform::find_last(view, pattern), view.rfind(pattern)) << length << ' ' << place;
        }
        const std::basic_string<Char> plain(length, '.');
        ASSERT_EQ(platform::find_first(plain, pattern), npos);
        ASSERT_EQ(platform::find_last(plain, pattern), npos);
    }
}

TEST(search, finds_what_a_plain_search_finds_at_every_place) {
    for (const std::u16string pattern : {u"x", u"ab", u"比分", u"score.example.com"}) {
        expect_plain_results(pattern);
    }
}

TEST(search, finds_bytes_that_a_plain_search_finds_at_every_place) {
    for (const std::string pattern : {"x", "ab", "\xB1\xC8\xB7\xD6", "score.example.com/live/index.htm"}) {
        expect_plain_results(pattern);
    }
}

}  // namespace
