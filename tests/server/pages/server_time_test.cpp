// The server time script, end to end, for set clock readings.

#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <memory>
#include <vector>

#include "platform/host/clock.hpp"
#include "tests/support/http_exchange.hpp"
#include "tests/support/running_site.hpp"

namespace {

std::tm reading(int year, int month, int day, int hour, int minute, int second) {
    std::tm t{};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    return t;
}

struct clock_case {
    const char* name;
    std::vector<std::tm> readings;  // successive readings of the clock
    const char* first_line;
};

void PrintTo(const clock_case& c, std::ostream* os) { *os << c.name; }

class server_time : public testing::TestWithParam<clock_case> {
protected:
    ~server_time() override { platform::set_clock({}); }
    server_tests::running_site site;
};

TEST_P(server_time, writes_one_reading_of_the_local_clock) {
    auto readings = std::make_shared<std::vector<std::tm>>(GetParam().readings);
    auto next = std::make_shared<std::size_t>(0);
    platform::set_clock([readings, next] { return (*readings)[std::min((*next)++, readings->size() - 1)]; });

    const auto response = server_tests::exchange(site.port(), server_tests::get_request("/difftimea.asp"));
    EXPECT_EQ(response.result_int(), 200);
    EXPECT_EQ(server_tests::as_string(response[server_tests::http::field::content_type]), "text/html");
    EXPECT_EQ(response.body(), std::string(GetParam().first_line) +
                                   "\r\nclientTime = new Date();\r\n"
                                   "diffTime =Math.round((serverTime-clientTime)/1000/60);");
}

INSTANTIATE_TEST_SUITE_P(
    readings, server_time,
    testing::Values(clock_case{"summer_afternoon", {reading(2004, 7, 31, 14, 5, 9)},
                               "serverTime = new Date(2004, 6, 31, 14, 5, 9);"},
                    clock_case{"january_is_month_0", {reading(2005, 1, 15, 8, 30, 0)},
                               "serverTime = new Date(2005, 0, 15, 8, 30, 0);"},
                    clock_case{"single_digits", {reading(2009, 2, 3, 1, 2, 3)},
                               "serverTime = new Date(2009, 1, 3, 1, 2, 3);"},
                    clock_case{"midnight", {reading(2010, 10, 10, 0, 0, 0)},
                               "serverTime = new Date(2010, 9, 10, 0, 0, 0);"},
                    // The clock moves on to the next year while the page
                    // writes: every field comes from the first reading.
                    clock_case{"last_second_of_december",
                               {reading(2004, 12, 31, 23, 59, 59), reading(2005, 1, 1, 0, 0, 0)},
                               "serverTime = new Date(2004, 11, 31, 23, 59, 59);"}),
    [](const testing::TestParamInfo<clock_case>& info) { return std::string(info.param.name); });

}  // namespace
