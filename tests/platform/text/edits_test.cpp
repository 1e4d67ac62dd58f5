// Every occurrence of a text replaced, as the pages' rewrites and the
// copyright line use it.

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "platform/text/edits.hpp"

namespace {

struct replace_case {
    const char* name;
    std::u16string text, from, to, replaced;
};

void PrintTo(const replace_case& c, std::ostream* os) { *os << c.name; }

class replace_cases : public testing::TestWithParam<replace_case> {};

TEST_P(replace_cases, replaces_every_occurrence_left_to_right) {
    const replace_case& c = GetParam();
    EXPECT_EQ(platform::replace_all(c.text, c.from, c.to), c.replaced);
}

INSTANTIATE_TEST_SUITE_P(
    edits, replace_cases,
    testing::Values(replace_case{"none", u"<p>1:0</p>", u"比分", u"x", u"<p>1:0</p>"},
                    replace_case{"at_both_ends", u"abXab", u"ab", u"-", u"-X-"},
                    replace_case{"adjacent", u"ababab", u"ab", u"c", u"ccc"},
                    // Occurrences do not overlap, and the replacement is not searched again.
                    replace_case{"overlapping", u"aaaa", u"aaa", u"b", u"ba"},
                    replace_case{"replacement_holds_pattern", u"a.a", u"a", u"aa", u"aa.aa"},
                    replace_case{"longer_than_text", u"ab", u"abc", u"x", u"ab"},
                    replace_case{"empty_pattern", u"ab", u"", u"x", u"ab"},
                    replace_case{"past_a_block", std::u16string(30, u'.') + u"知足球。" + std::u16string(30, u'.'),
                                 u"知足球。", u"Lanmoor",
                                 std::u16string(30, u'.') + u"Lanmoor" + std::u16string(30, u'.')}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
