// The live updates' comparison of two readings of the match tables: which
// cells changed, which tables go whole, which changes are goals, and the
// readings that must change nothing.

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "platform/codec/codec.hpp"
#include "server/live/cells.hpp"

namespace {

using server::live::compare;
using server::live::read_tables;
using server::live::tables_change;

struct row {
    int id;
    std::u16string state;
    std::u16string score;
    std::u16string half_time = u"&nbsp;";
};

std::u16string table(std::u16string_view name, const std::vector<row>& rows) {
    std::u16string out = u"<table id='" + std::u16string(name) + u"'>\r\n";
    for (const row& r : rows) {
        const std::u16string id = platform::from_utf8(std::to_string(r.id));
        out += u"<tr lid='1'><td>12:00</td><td id='st_" + id + u"'>" + r.state + u"</td><td>Home</td><td id='sc_" + id +
               u"'>" + r.score + u"</td><td>Away</td><td>" + r.half_time + u"</td></tr>\r\n";
    }
    return out + u"<tr id='theoneover'><td></td></tr></table>";
}

const std::vector<row> two_matches{{1, u"<font color=green>21'</font>", u"<b>0-0</b>"},
                                   {2, u"&nbsp;", u"<font color=#999999>-</font>"}};

std::vector<row> with(std::vector<row> rows, std::size_t at, row changed) {
    rows[at] = std::move(changed);
    return rows;
}

struct cells_case {
    const char* name;
    std::u16string first_after;
    std::u16string second_after = {};
    // What the comparison gives; no reading when the second reading fails.
    bool reads = true;
    std::vector<std::string> cells = {};
    std::vector<std::string> tables = {};
    std::vector<std::string> goals = {};
};

void PrintTo(const cells_case& c, std::ostream* os) { *os << c.name; }

std::vector<std::string> names(const std::vector<std::u16string_view>& list) {
    std::vector<std::string> out;
    for (std::u16string_view id : list) {
        out.push_back(platform::to_utf8(id));
    }
    return out;
}

class live_cells : public testing::TestWithParam<cells_case> {};

TEST_P(live_cells, compare_with_the_last_reading) {
    const cells_case& c = GetParam();
    const auto before = read_tables(table(u"Tableone", two_matches), {});
    ASSERT_TRUE(before);
    const auto after = read_tables(c.first_after, c.second_after);
    ASSERT_EQ(after.has_value(), c.reads);
    if (!after) {
        return;
    }
    const tables_change change = compare(*before, *after);
    std::vector<std::u16string_view> cells, tables;
    for (const auto* cell : change.cells) {
        cells.push_back(cell->id);
    }
    for (const auto* t : change.tables) {
        tables.push_back(t->name);
    }
    EXPECT_EQ(names(cells), c.cells);
    EXPECT_EQ(names(tables), c.tables);
    EXPECT_EQ(names(change.goals), c.goals);
    EXPECT_EQ(change.empty(), c.cells.empty() && c.tables.empty());
}

INSTANTIATE_TEST_SUITE_P(
    readings, live_cells,
    testing::Values(
        cells_case{"nothing_changes", table(u"Tableone", two_matches)},
        cells_case{"a_score_changes",
                   table(u"Tableone", with(two_matches, 0, {1, two_matches[0].state, u"<b>1-0</b>"})),
                   {},
                   true,
                   {"sc_1"},
                   {},
                   {"sc_1"}},
        cells_case{"a_kick_off_is_no_goal",
                   table(u"Tableone", with(two_matches, 1, {2, u"1'", u"<b>0-0</b>"})),
                   {},
                   true,
                   {"st_2", "sc_2"}},
        cells_case{"the_minute_moves",
                   table(u"Tableone", with(two_matches, 0, {1, u"<font color=green>22'</font>", u"<b>0-0</b>"})),
                   {},
                   true,
                   {"st_1"}},
        cells_case{"only_the_colour_of_a_score_changes",
                   table(u"Tableone", with(two_matches, 0, {1, two_matches[0].state, u"<i>0-0</i>"})),
                   {},
                   true,
                   {"sc_1"}},
        cells_case{"a_row_appears",
                   table(u"Tableone", {two_matches[0], two_matches[1], {3, u"&nbsp;", u"-"}}),
                   {},
                   true,
                   {},
                   {"Tableone"}},
        cells_case{"a_row_goes_with_a_goal_elsewhere",
                   table(u"Tableone", {{1, two_matches[0].state, u"0-1"}}),
                   {},
                   true,
                   {},
                   {"Tableone"},
                   {"sc_1"}},
        cells_case{"the_half_time_score_is_filled_in",
                   table(u"Tableone", with(two_matches, 0, {1, u"HT", u"<b>0-0</b>", u"0-0"})),
                   {},
                   true,
                   {},
                   {"Tableone"}},
        cells_case{"the_second_table_appears",
                   table(u"Tableone", two_matches),
                   table(u"Tabletwo", {{4, u"", u"-"}}),
                   true,
                   {},
                   {"Tabletwo"}},
        cells_case{"the_upstream_answers_empty", u"", u"", false},
        cells_case{"the_first_table_is_missing", u"", table(u"Tabletwo", two_matches), false},
        cells_case{"a_cell_does_not_close", u"<table id='Tableone'><tr><td id='sc_1'>1-0</tr></table>", u"", false},
        cells_case{"a_start_tag_does_not_close", u"<table id='Tableone'><tr><td id='sc_1'", u"", false}));

// Cells are found by the ids that the site's scripts use, in any letter
// case and quoting of the markup; other ids and look-alike attributes are
// part of the table's frame.
TEST(live_cells_reading, finds_the_cells_by_their_ids) {
    const auto reading = read_tables(
        u"<TABLE id=Tableone><TR lid='sc_9'><TD ID=\"sc_1\" align=center>1-0</TD><td id=st_1>HT</td>"
        u"<td id='other_1'>x</td><td data-id='sc_2'>y</td></TR></TABLE>",
        {});
    ASSERT_TRUE(reading);
    const auto& cells = reading->tables[0].cells;
    ASSERT_EQ(cells.size(), 2u);
    EXPECT_EQ(platform::to_utf8(cells[0].id), "sc_1");
    EXPECT_EQ(platform::to_utf8(cells[0].content), "1-0");
    EXPECT_EQ(platform::to_utf8(cells[1].id), "st_1");
    EXPECT_EQ(platform::to_utf8(cells[1].content), "HT");
}

}  // namespace
