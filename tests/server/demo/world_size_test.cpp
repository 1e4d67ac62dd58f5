// The demo world at other sizes than the demo upstream's own (the
// benchmark's busy day among them): every match keeps a number of its own
// that finds it again, every document path is served, and a day's
// kick-offs stay on that day, in order.

#include <gtest/gtest.h>

#include <ctime>
#include <set>

#include "server/demo/documents.hpp"

namespace server::demo {
namespace {

constexpr std::int64_t a_wall_clock = 1766400000;  // a December afternoon

struct size_case {
    const char* name;
    world_size size;
};

const size_case size_cases[] = {
    {"demo", {}},
    {"busy_day", {.live_slots = 440, .matches_per_day = 58}},
    {"ten_a_day", {.live_slots = 3, .matches_per_day = 10}},
    {"eleven_a_day", {.live_slots = 3, .matches_per_day = 11}},
    {"one_a_day", {.live_slots = 1, .matches_per_day = 1}},
};

int local_month_day(std::int64_t epoch) {
    const std::time_t t = epoch;
    std::tm local{};
    localtime_r(&t, &local);
    return local.tm_mday;
}

TEST(demo_world_size, every_match_is_found_by_its_own_number) {
    for (const size_case& c : size_cases) {
        const moment at{5425, a_wall_clock + 5425, c.size};
        std::vector<match> all = live_matches(at);
        ASSERT_EQ(all.size(), static_cast<std::size_t>(c.size.live_slots)) << c.name;
        for (int day = -7; day <= 7; ++day) {
            const std::vector<match> matches = day_matches(at, day);
            ASSERT_EQ(matches.size(), static_cast<std::size_t>(c.size.matches_per_day)) << c.name;
            all.insert(all.end(), matches.begin(), matches.end());
        }
        std::set<std::int64_t> numbers;
        for (const match& m : all) {
            EXPECT_TRUE(numbers.insert(m.id).second) << c.name << ": " << m.id << " twice";
            const std::optional<match> found = match_by_id(at, m.id);
            ASSERT_TRUE(found) << c.name << ": " << m.id;
            EXPECT_EQ(found->kickoff_epoch, m.kickoff_epoch) << c.name << ": " << m.id;
            EXPECT_EQ(found->home, m.home) << c.name << ": " << m.id;
            EXPECT_EQ(found->away, m.away) << c.name << ": " << m.id;
        }
    }
}

TEST(demo_world_size, a_days_kickoffs_stay_on_that_day_in_order) {
    for (const size_case& c : size_cases) {
        const moment at{0, a_wall_clock, c.size};
        for (int day = -7; day <= 7; ++day) {
            const std::vector<match> matches = day_matches(at, day);
            for (std::size_t i = 1; i < matches.size(); ++i) {
                EXPECT_LT(matches[i - 1].kickoff_epoch, matches[i].kickoff_epoch) << c.name << " day " << day;
                EXPECT_EQ(local_month_day(matches[i].kickoff_epoch), local_month_day(matches[0].kickoff_epoch))
                    << c.name << " day " << day << " match " << i;
            }
        }
    }
}

TEST(demo_world_size, every_document_path_is_served) {
    for (const size_case& c : size_cases) {
        const moment at{5425, a_wall_clock + 5425, c.size};
        for (const std::string& path : document_paths(at)) {
            EXPECT_TRUE(document_for(path, at, "score.example.com")) << c.name << ": " << path;
        }
    }
}

}  // namespace
}  // namespace server::demo
