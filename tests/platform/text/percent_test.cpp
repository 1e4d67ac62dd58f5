// Percent decoding in its three modes: what "+" and a "%" that escapes
// nothing mean in a query value, an upstream address and a request path.

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>

#include "platform/text/percent.hpp"

namespace {

using platform::percent_mode;

struct percent_case {
    const char* name;
    std::string raw;
    std::optional<std::string> query, address, strict;  // nothing: unreadable
};

void PrintTo(const percent_case& c, std::ostream* os) { *os << c.name; }

class percent_cases : public testing::TestWithParam<percent_case> {};

std::optional<std::string> decoded(const std::string& raw, percent_mode mode) {
    std::string out = "kept:";
    if (!platform::percent_decode(raw, mode, out)) {
        return std::nullopt;
    }
    return out.substr(5);
}

TEST_P(percent_cases, decodes_as_its_mode_reads_the_text) {
    const percent_case& c = GetParam();
    EXPECT_EQ(decoded(c.raw, percent_mode::query), c.query);
    EXPECT_EQ(decoded(c.raw, percent_mode::address), c.address);
    EXPECT_EQ(decoded(c.raw, percent_mode::strict), c.strict);
}

INSTANTIATE_TEST_SUITE_P(
    percent, percent_cases,
    testing::Values(percent_case{"plain", "/index.asp", "/index.asp", "/index.asp", "/index.asp"},
                    percent_case{"escapes_either_case", "%d6%D0%2F", "\xd6\xd0/", "\xd6\xd0/", "\xd6\xd0/"},
                    percent_case{"plus", "a+b%2B", "a b+", "a+b+", "a+b+"},
                    percent_case{"escape_of_nothing", "100%", "100%", "100%", std::nullopt},
                    percent_case{"escape_cut_short", "%4", "%4", "%4", std::nullopt},
                    percent_case{"not_hexadecimal", "%zz%41", "%zzA", "%zzA", std::nullopt},
                    percent_case{"escaped_percent", "%25%41", "%A", "%A", "%A"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
