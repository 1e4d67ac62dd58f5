// The live score page in its three editions, against an in-process upstream.
// The expected pages in live_golden/ were written out line by line from the
// page tables for the fixture upstream below.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/codec/codec.hpp"
#include "platform/host/page_settings.hpp"
#include "tests/support/failing_write.hpp"
#include "tests/support/fake_http.hpp"
#include "tests/support/files.hpp"
#include "tests/support/page_run.hpp"
#include "tests/support/test_site.hpp"

namespace {

using test_support::logged;
using test_support::inline_error;
using test_support::read_file;
using test_support::u8;

const std::string score_site_base = "http://127.0.0.1:9/score/";

// The upstream live page: the selection layer (the upstream host in two
// letter cases), then the two match tables, each a whole region.
constexpr std::u16string_view selection_layer =
    u"<div class='wrap'><div id='optionlayer' style='display:none'><table><tr><td>"
    u"<a href='http://score.upstream.test/league'>score.upstream.test</a> SCORE.UPSTREAM.TEST</td></tr></table>"
    u"<span>x</span></div></div>";
// The layer as the page writes it: cut from its own <div> to the first
// </div> after its table, the host in its exact case replaced.
constexpr std::u16string_view written_layer =
    u"<div id='optionlayer' style='display:none'><table><tr><td>"
    u"<a href='http://live.site.test/league'>live.site.test</a> SCORE.UPSTREAM.TEST</td></tr></table>"
    u"<span>x</span></div>";
constexpr std::u16string_view first_table =
    u"<table width='100%' id='Tableone'><tr><td>\u6bd4\u5206 score.upstream.test</td></tr>"
    u"<tr id='theoneover'><td></td></tr></table>";
constexpr std::u16string_view second_table =
    u"<table width='100%' id='Tabletwo'><tr><td>two</td></tr><tr id='thetwoover'><td></td></tr></table>";
constexpr std::u16string_view score_script = u"listcount=2;var loadscore=1;";
constexpr std::u16string_view list_count_statement = u"listcount=2;";

std::u16string live_page(std::u16string_view first, std::u16string_view second) {
    std::u16string page = u"<html><body>";
    page.append(selection_layer).append(u"\r\n");
    page.append(first).append(u"\r\n");
    page.append(second).append(u"\r\n");
    page.append(u"</body></html>");
    return page;
}

// The match list with a second table: two cells side by side.
std::string two_columns(std::u16string_view first, std::u16string_view second) {
    return "<TABLE style=\"BORDER-COLLAPSE: collapse\" cellSpacing=2 cellPadding=0  border=0>"
           "     <TBODY><TR><TD vAlign=top width=\"50%\">" +
           u8(first) + "</td><TD vAlign=top width=\"50%\">" + u8(second) + "</td></TR></TBODY></TABLE>";
}

std::string golden(const std::string& name) {
    return read_file(test_support::source_tree() / "tests/pages/live_golden" / (name + ".html"));
}

struct edition_case {
    const char* name;
    std::string page_class;
    std::string live_resource;
    int list_count_manage_line;
};

void PrintTo(const edition_case& c, std::ostream* os) { *os << c.name; }

const edition_case editions[] = {
    {"traditional", "a2dindex", "goal.html", 581},
    {"simplified", "a2dindexcn", "goal_cn.html", 775},
    {"english", "a2dindexen", "goal_en.html", 967},
};

class live_editions : public testing::TestWithParam<edition_case> {
protected:
    void SetUp() override { platform::set_site(test_support::live_test_site()); }

    void serve_live(std::u16string_view text) {
        http_.serve(score_site_base + GetParam().live_resource, platform::encode_gbk(text));
    }
    void serve_score(std::u16string_view text) {
        http_.serve(score_site_base + "js/score.js", platform::encode_gbk(text));
    }
    std::vector<std::string> expected_fetches() const {
        return {score_site_base + GetParam().live_resource, score_site_base + "js/score.js"};
    }

    test_support::fake_http http_;
};

TEST_P(live_editions, writes_the_whole_page_with_two_fetches_in_order) {
    serve_live(live_page(first_table, second_table));
    serve_score(score_script);
    const auto out = test_support::run_page(GetParam().page_class);
    EXPECT_EQ(u8(out.body), golden(GetParam().page_class));
    EXPECT_EQ(out.log, std::vector<std::string>{});
    EXPECT_EQ(http_.requested(), expected_fetches());
}

// The same page with the four regions left out.
TEST_P(live_editions, without_upstream_writes_the_page_with_empty_regions_and_no_error) {
    const auto out = test_support::run_page(GetParam().page_class);
    std::string expected = golden(GetParam().page_class);
    for (const std::string& region :
         {u8(written_layer), two_columns(first_table, second_table), u8(list_count_statement)}) {
        ASSERT_NE(expected.find(region), std::string::npos) << region;
        expected.erase(expected.find(region), region.size());
    }
    EXPECT_EQ(u8(out.body), expected);
    EXPECT_EQ(out.log, std::vector<std::string>{});
    EXPECT_EQ(http_.requested(), expected_fetches());
}

TEST_P(live_editions, query_string_changes_nothing) {
    serve_live(live_page(first_table, second_table));
    serve_score(score_script);
    const auto out = test_support::run_page(GetParam().page_class, "id=7&page=2&name=%D6%D0+x");
    EXPECT_EQ(u8(out.body), golden(GetParam().page_class));
}

// A first ";" well before "listcount=" makes a negative length: the page
// ends at the list count extraction's manage, after the match list.
TEST_P(live_editions, early_semicolon_in_score_script_ends_page_at_list_count_manage) {
    serve_live(live_page(first_table, second_table));
    serve_score(u"var a=1;b=2;listcount=2;");
    const auto out = test_support::run_page(GetParam().page_class);
    const std::string description = "Invalid procedure call or argument";
    const std::string routine = GetParam().page_class + ".I_init";
    const std::string whole = golden(GetParam().page_class);
    const std::string match_list = two_columns(first_table, second_table);
    const std::string up_to_match_list = whole.substr(0, whole.find(match_list) + match_list.size());
    EXPECT_EQ(u8(out.body), up_to_match_list + inline_error(description, GetParam().list_count_manage_line, routine));
    EXPECT_EQ(out.log, (std::vector<std::string>{logged(5, description, GetParam().list_count_manage_line, routine)}));
}

TEST_P(live_editions, second_table_missing_writes_the_first_alone) {
    serve_live(live_page(first_table, u""));
    serve_score(score_script);
    const std::string body = u8(test_support::run_page(GetParam().page_class).body);
    EXPECT_NE(body.find("\t\t\t" + u8(first_table) + "<!--"), std::string::npos);
    EXPECT_EQ(body.find("<TABLE style="), std::string::npos);
}

TEST_P(live_editions, first_table_missing_leaves_the_left_cell_empty) {
    serve_live(live_page(u"", second_table));
    serve_score(score_script);
    const std::string body = u8(test_support::run_page(GetParam().page_class).body);
    EXPECT_NE(body.find("\t\t\t" + two_columns(u"", second_table)), std::string::npos);
}

// Only the selection layer is rewritten, and only where the host name
// stands in its exact letter case.
TEST_P(live_editions, upstream_host_replaced_in_selection_layer_only) {
    serve_live(live_page(first_table, second_table));
    serve_score(score_script);
    const std::string body = u8(test_support::run_page(GetParam().page_class).body);
    EXPECT_NE(body.find(u8(written_layer)), std::string::npos);
    EXPECT_EQ(body.find("score.upstream.test</a>"), std::string::npos);
    EXPECT_NE(body.find(u8(first_table)), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(live, live_editions, testing::ValuesIn(editions),
                         [](const auto& info) { return std::string(info.param.name); });

// The source line that a failure names, per edition: a Response that
// refuses one step's text makes that step fail.
struct line_case {
    const char* name;
    std::u16string_view trigger;  // a text that only the failing step writes
    std::array<int, 3> lines;     // traditional, simplified, English
};

void PrintTo(const line_case& c, std::ostream* os) { *os << c.name; }

const line_case line_cases[] = {
    {"title", u"<title>", {449, 644, 837}},
    {"top_script", u"js/top_g", {475, 670, 863}},
    {"banner_cell", u"valign=\"bottom\"", {480, 675, 868}},
    {"edition_links", u"EngLish", {485, 680, 872}},
    {"loading_box", u"bordercolor=black", {517, 711, 903}},
    {"notice_cell", u"show_messagetable", {522, 716, 908}},
    {"first_table", u"id='Tableone'", {567, 761, 953}},
    {"legend_first", u"1T</font>", {586, 780, 972}},
    {"legend_last", u"WT</font>", {593, 787, 979}},
    {"list_count_script", u"listcount=", {598, 791, 984}},
    {"script_includes", u"main_goal.js", {599, 792, 985}},
    {"load_check_end", u"checkloadpage()\",2000", {613, 806, 999}},
    {"page_end", u"</html>", {638, 831, 1011}},
};

class live_lines : public testing::TestWithParam<std::tuple<edition_case, line_case>> {
protected:
    void SetUp() override { platform::set_site(test_support::live_test_site()); }
    test_support::fake_http http_;
};

TEST_P(live_lines, failure_names_the_editions_own_line_and_ends_the_page) {
    const auto& [edition, step] = GetParam();
    http_.serve(score_site_base + edition.live_resource, platform::encode_gbk(live_page(first_table, second_table)));
    http_.serve(score_site_base + "js/score.js", platform::encode_gbk(score_script));
    const auto out = test_support::run_page_failing_write(edition.page_class, step.trigger);
    const auto column = std::ranges::find(editions, edition.page_class, &edition_case::page_class) - std::begin(editions);
    const int line = step.lines[static_cast<std::size_t>(column)];
    const std::string routine = edition.page_class + ".I_init";
    EXPECT_EQ(out.log, (std::vector<std::string>{logged(test_support::refused_write_number, "Write refused", line,
                                                        routine)}));
    EXPECT_TRUE(u8(out.body).ends_with(inline_error("Write refused", line, routine))) << u8(out.body);
}

INSTANTIATE_TEST_SUITE_P(live, live_lines, testing::Combine(testing::ValuesIn(editions), testing::ValuesIn(line_cases)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
                         });

}  // namespace
