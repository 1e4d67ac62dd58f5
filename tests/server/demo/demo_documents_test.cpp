// The demo upstream's documents: each carries, in order, the markers that
// the site's pages cut their regions by; they follow from the moment alone;
// the live scores and the odds move on over time in ways a page can use.

#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "platform/codec/codec.hpp"
#include "server/demo/documents.hpp"

namespace server::demo {
namespace {

constexpr std::string_view host = "score.example.com";
constexpr std::int64_t a_wall_clock = 1766400000;  // a December afternoon

moment at(std::int64_t elapsed) { return {elapsed, a_wall_clock + elapsed}; }

std::string text_of(std::string_view path, const moment& when) {
    const std::optional<document> found = document_for(path, when, host);
    if (!found) {
        return {};
    }
    return platform::to_utf8(platform::decode_gbk(found->body));
}

struct marker_case {
    std::string name;
    std::string path;
    std::vector<std::string> markers;  // each after the one before
};

void PrintTo(const marker_case& c, std::ostream* out) { *out << c.name; }

class demo_markers : public testing::TestWithParam<marker_case> {};

TEST_P(demo_markers, come_in_the_order_the_pages_cut_by) {
    const std::string text = text_of(GetParam().path, at(600));
    ASSERT_FALSE(text.empty()) << GetParam().path;
    std::size_t from = 0;
    for (const std::string& marker : GetParam().markers) {
        const std::size_t found = text.find(marker, from);
        ASSERT_NE(found, std::string::npos) << marker << " after offset " << from;
        from = found + marker.size();
    }
}

std::vector<marker_case> marker_cases() {
    const std::vector<std::string> live{"<div",        "id='optionlayer'", "</table>",         "</div>",
                                        "id='Tableone'", "id='theoneover'", "</table>",         "id='Tabletwo'",
                                        "id='thetwoover'", "</table>"};
    // Seven date sections between the start table and the last two tables.
    std::vector<std::string> days{"width='768'", "<table"};
    for (int i = 0; i < 7; ++i) {
        days.push_back("id='showdate_" + std::to_string(i) + "'");
    }
    for (int i = 0; i < 7; ++i) {
        days.push_back("id='fixdate" + std::to_string(i) + "'");
    }
    days.insert(days.end(), {"</table>", "</table>", "</body>"});
    return {
        {"live_traditional", "/score/goal.html", live},
        {"live_simplified", "/score/goal_cn.html", live},
        {"live_english", "/score/goal_en.html", live},
        {"score_script", "/score/js/score.js", {"listcount=12;"}},
        {"results_traditional", "/score/last.html", days},
        {"results_simplified", "/score/last_cn.html", days},
        {"results_english", "/score/last_en.html", days},
        {"fixtures_traditional", "/score/data/fixture.htm", days},
        {"fixtures_simplified", "/score/data/fixture_cn.htm", days},
        {"fixtures_english", "/score/data/fixture_en.htm", days},
        {"results_colour", "/score/last.html", {"#8F1836"}},
        {"match_information",
         "/score/match_info/900001.htm",
         {"<table width='668'", "/swf/match_vs.swf", "/swf/match_one.swf", "</table>", ":::相关连接:::"}},
        {"goal_scorers",
         "/score/goalplayer/mivo_900001.htm",
         {"<style>", "知</font><font face='Arial' color=#cc0066>足</font><font face='Arial' color=#cc6699>球",
          "score.example.com", "../images", "</html>"}},
        {"print_table", "/score/data/mivo_table.htm", {"score.example.com", "比赛结果咨询", "知足球。"}},
        {"livescore_xml", "/score/js/livescore.xml", {"<?xml", "<livescore>", "</livescore>"}},
        {"livescore_all_xml", "/score/js/livescore_all.xml", {"<?xml", "<match ", "</livescore>"}},
        {"odds_root",
         "/odds/",
         {"<font", "id=\"oddstips\"", "bgColor=#ffa200 border=1", "#FFFFC8", "id=tr_1001", "id=td_hb1001", "</table>",
          "id=htmlpankou"}},
        {"odds_feed", "/odds/i.asp", {"parent.document.all.newzt.value=zt"}},
    };
}

INSTANTIATE_TEST_SUITE_P(documents, demo_markers, testing::ValuesIn(marker_cases()),
                         [](const testing::TestParamInfo<marker_case>& info) { return info.param.name; });

TEST(demo_documents, other_paths_are_not_served) {
    for (const char* path : {"/", "/score/", "/score/nothing.html", "/score/match_info/12x.htm",
                             "/score/match_info/.htm", "/odds/other.asp", "/score/../odds/i.asp"}) {
        EXPECT_FALSE(document_for(path, at(0), host)) << path;
    }
}

TEST(demo_documents, the_same_moment_gives_the_same_bytes) {
    for (const char* path : {"/score/goal.html", "/score/last_en.html", "/odds/", "/odds/i.asp"}) {
        EXPECT_EQ(document_for(path, at(1234), host)->body, document_for(path, at(1234), host)->body) << path;
    }
}

// ----------------------------------------------------------- live scores

// The score cells of the traditional live page.
std::map<std::string, std::pair<int, int>> live_scores(const moment& when) {
    const std::string text = text_of("/score/goal.html", when);
    const std::regex cell("id='sc_(\\d+)'><font color=#CC0000><b>(\\d+)-(\\d+)</b>");
    std::map<std::string, std::pair<int, int>> scores;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), cell); it != std::sregex_iterator(); ++it) {
        scores[(*it)[1]] = {std::stoi((*it)[2]), std::stoi((*it)[3])};
    }
    return scores;
}

TEST(demo_live, scores_only_grow_and_goals_fall_within_a_few_minutes) {
    bool a_goal = false;
    std::map<std::string, std::pair<int, int>> before = live_scores(at(0));
    for (std::int64_t elapsed = 10; elapsed <= 600; elapsed += 10) {
        const auto now = live_scores(at(elapsed));
        for (const auto& [id, score] : now) {
            const auto was = before.find(id);
            if (was == before.end()) {
                continue;  // kicked off, or a new match in the slot
            }
            EXPECT_GE(score.first, was->second.first) << id << " at " << elapsed;
            EXPECT_GE(score.second, was->second.second) << id << " at " << elapsed;
            a_goal = a_goal || score != was->second;
        }
        before = now;
    }
    EXPECT_TRUE(a_goal);
}

// A match minute lasts 10 seconds.
TEST(demo_live, the_minutes_tick) {
    const std::regex minute("id='st_(\\d+)'><font color=green>(\\d+)'");
    const std::string now = text_of("/score/goal.html", at(0));
    const std::string later = text_of("/score/goal.html", at(30));
    int seen = 0;
    for (auto it = std::sregex_iterator(now.begin(), now.end(), minute); it != std::sregex_iterator(); ++it) {
        const int was = std::stoi((*it)[2]);
        if ((was > 42 && was < 46) || was > 87) {
            continue;  // half time or full time may come first
        }
        std::smatch next;
        const std::regex same("id='st_" + (*it)[1].str() + "'><font color=green>(\\d+)'");
        ASSERT_TRUE(std::regex_search(later, next, same)) << (*it)[1];
        EXPECT_EQ(std::stoi(next[1]), was + 3);
        ++seen;
    }
    EXPECT_GE(seen, 3);
}

TEST(demo_live, every_match_number_on_a_page_has_its_information_and_goal_scorers) {
    const std::regex link("(?:data\\.asp\\?id=|openplayer\\()(\\d+)");
    std::set<std::string> ids;
    for (const char* path : {"/score/goal.html", "/score/last.html", "/score/data/fixture.htm"}) {
        const std::string text = text_of(path, at(0));
        for (auto it = std::sregex_iterator(text.begin(), text.end(), link); it != std::sregex_iterator(); ++it) {
            ids.insert((*it)[1]);
        }
    }
    ASSERT_GE(ids.size(), 12u + 35u + 35u);
    for (const std::string& id : ids) {
        EXPECT_TRUE(document_for("/score/match_info/" + id + ".htm", at(0), host)) << id;
        EXPECT_TRUE(document_for("/score/goalplayer/mivo_" + id + ".htm", at(0), host)) << id;
    }
}

// ------------------------------------------------------------------ odds

std::vector<std::vector<std::string>> records_of(const std::string& update) {
    std::vector<std::vector<std::string>> records;
    std::size_t from = 0;
    for (std::size_t end = update.find("_A_"); end != std::string::npos; end = update.find("_A_", from)) {
        std::vector<std::string> fields;
        const std::string record = update.substr(from, end - from);
        std::size_t start = 0;
        for (std::size_t blank = record.find(' '); blank != std::string::npos; blank = record.find(' ', start)) {
            fields.push_back(record.substr(start, blank - start));
            start = blank + 1;
        }
        fields.push_back(record.substr(start));
        records.push_back(fields);
        from = end + 3;
    }
    EXPECT_EQ(from, update.size()) << "text after the last separator";
    return records;
}

TEST(demo_odds, every_record_names_a_cell_or_row_of_the_root_page_it_goes_with) {
    int updates = 0;
    int removals = 0;
    for (std::int64_t step = 0; step < 90; ++step) {
        const std::string page = text_of("/odds/", at(step * odds_step_seconds));
        // A removal stays in the string for two steps.
        const std::string before = text_of("/odds/", at((step - 2) * odds_step_seconds));
        for (const auto& fields : records_of(odds_update_string(step))) {
            if (fields.size() == 1) {
                ++removals;
                EXPECT_NE(before.find("id=tr_" + fields[0] + " "), std::string::npos) << step;
                EXPECT_EQ(page.find("id=tr_" + fields[0] + " "), std::string::npos) << step;
                continue;
            }
            ++updates;
            ASSERT_EQ(fields.size(), 11u) << step;
            EXPECT_NE(page.find("id=td_" + fields[3] + fields[0] + " "), std::string::npos) << step;
            EXPECT_TRUE(fields[10] == "1" || fields[10] == "0");
            EXPECT_TRUE(std::regex_match(fields[6], std::regex("[01]\\.\\d\\d"))) << fields[6];
        }
    }
    EXPECT_GT(updates, 90);
    EXPECT_GE(removals, 2);
}

TEST(demo_odds, the_update_string_changes_every_step_and_ends_with_an_update) {
    std::string before;
    for (std::int64_t step = 0; step < 40; ++step) {
        const std::string update = odds_update_string(step);
        EXPECT_NE(update, before) << step;
        const auto records = records_of(update);
        ASSERT_FALSE(records.empty()) << step;
        // A removal last would leave the ticker's tips line as it was.
        EXPECT_EQ(records.back().size(), 11u) << step;
        before = update;
    }
}

TEST(demo_odds, a_removed_row_comes_back_in_the_next_cycle) {
    for (std::int64_t step = 0; step < 200; ++step) {
        if (const auto removed = row_removed_at(step)) {
            EXPECT_TRUE(row_open_at(*removed, step - 1));
            EXPECT_FALSE(row_open_at(*removed, step));
            EXPECT_TRUE(row_open_at(*removed, step + 20));
        }
    }
}

}  // namespace
}  // namespace server::demo
