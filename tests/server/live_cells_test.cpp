// The live updates' comparison of two readings of the match tables: which
// cells changed, which tables go whole, which changes are goals, and the
// readings that must change nothing.

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "platform/codec.hpp"
#include "server/live/cells.hpp"

namespace {

using server::live::compare;
using server::live::match_table;
using server::live::read_tables;
using server::live::tables_change;

// The strings go into the table as raw markup. `half_time` lands in a cell without an id, so a
// change there belongs to the table's frame and not to a cell of its own.
struct row {
    int id;
    std::u16string state;
    std::u16string score;
    std::u16string half_time = u"&nbsp;";
};

// Gives match 1 the cell ids `st_1` and `sc_1`; the team names, the time and the half-time score
// carry no id.
std::u16string table(std::u16string_view name, const std::vector<row>& rows) {
    std::u16string out = u"<table id='" + std::u16string(name) + u"'>\r\n";
    for (const row& r : rows) {
        const std::u16string id = platform::from_utf8(std::to_string(r.id));
        out += u"<tr lid='1'><td>12:00</td><td id='st_" + id + u"'>" + r.state + u"</td><td>Home</td><td id='sc_" + id +
               u"'>" + r.score + u"</td><td>Away</td><td>" + r.half_time + u"</td></tr>\r\n";
    }
    return out + u"<tr id='theoneover'><td></td></tr></table>";
}

// The earlier reading in each parameterized case: match 1 under way at 0-0, match 2 not started,
// with a dash for its score.
const std::vector<row> two_matches{{1, u"<font color=green>21'</font>", u"<b>0-0</b>"},
                                   {2, u"&nbsp;", u"<font color=#999999>-</font>"}};

// Takes the rows by value, so the shared `two_matches` stays as it was. `at` must be an index of
// an existing row.
std::vector<row> with(std::vector<row> rows, std::size_t at, row changed) {
    rows[at] = std::move(changed);
    return rows;
}

// The two strings are the later reading's first and second table, as given to `read_tables`.
// Expectations left out are empty, so a case that names none expects no change.
struct cells_case {
    const char* name;
    std::u16string first_after;
    std::u16string second_after = {};
    // What the comparison gives; no reading when the second reading fails.
    bool reads = true;
    // Compared as ordered lists: where a row's state and score both change, `st_2` must come
    // before `sc_2`, as in the markup.
    std::vector<std::string> cells = {};
    std::vector<std::string> tables = {};
    std::vector<std::string> goals = {};
};

// GoogleTest finds this by its name and signature and prints the case's name in place of the
// struct's bytes.
void PrintTo(const cells_case& c, std::ostream* os) { *os << c.name; }

// Brings ids and table names to UTF-8, so that they compare with the expected strings and print
// readably on a failure.
std::vector<std::string> names(const std::vector<std::u16string_view>& list) {
    std::vector<std::string> out;
    for (std::u16string_view id : list) {
        out.push_back(platform::to_utf8(id));
    }
    return out;
}

class live_cells : public testing::TestWithParam<cells_case> {};

// The earlier reading has no second table, so a case that supplies one tests its first appearance.
TEST_P(live_cells, compare_with_the_last_reading) {
    const cells_case& c = GetParam();
    const auto before = read_tables(table(u"Tableone", two_matches), {});
    ASSERT_TRUE(before);
    const auto after = read_tables(c.first_after, c.second_after);
    // An assertion, not an expectation: a mismatch ends the test here, before `*after` is used. A
    // case that expects no reading passes this line and returns below, with nothing to compare.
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
    // Goals are left out of the formula because they only mark changes already carried by a cell
    // or a table; no case lists a goal without one of these.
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
        cells_case{"a_cell_does_not_close", u"<table id='Tableone'><tr><td id='sc_1'>1-0", u"", false},
        cells_case{"a_cell_ends_inside_a_comment",
                   u"<table id='Tableone'><tr><td id='sc_1'>1-0<!--</td></tr></table>", u"", false},
        cells_case{"a_cell_ends_inside_a_script",
                   u"<table id='Tableone'><tr><td id='sc_1'><script>x='</td></tr></table>", u"", false},
        cells_case{"a_quote_does_not_close",
                   u"<table id='Tableone'><tr title=\"x><td id='sc_1'>1-0</td></tr></table>", u"", false},
        cells_case{"a_start_tag_does_not_close", u"<table id='Tableone'><tr><td id='sc_1'", u"", false}));

// Cells are found by the ids that the site's scripts use, in any letter
// case and quoting of the markup; other ids and look-alike attributes are
// part of the table's frame.
TEST(live_cells_reading, finds_the_cells_by_their_ids) {
    // `sc_9` and `sc_2` look like score ids but sit in `lid` and `data-id`, so a search for the
    // bare text `id=` would wrongly pick them up. The real ids appear once in double quotes and
    // once without any.
    const auto reading = read_tables(
        u"<TABLE id=Tableone><TR lid='sc_9'><TD ID=\"sc_1\" align=center>1-0</TD><td id=st_1>HT</td>"
        u"<td id='other_1'>x</td><td data-id='sc_2'>y</td></TR></TABLE>",
        {});
    ASSERT_TRUE(reading);
    const auto& cells = reading->tables[0].cells;
    // Stops the test on a wrong count, since the lines below index both cells.
    ASSERT_EQ(cells.size(), 2u);
    EXPECT_EQ(platform::to_utf8(cells[0].id), "sc_1");
    EXPECT_EQ(platform::to_utf8(cells[0].content), "1-0");
    EXPECT_EQ(platform::to_utf8(cells[1].id), "st_1");
    EXPECT_EQ(platform::to_utf8(cells[1].content), "HT");
}

// The table again from its frame and its cells.
std::u16string put_back(const match_table& table) {
    std::u16string out = table.frame;
    for (auto c = table.cells.rbegin(); c != table.cells.rend(); ++c) {
        out.insert(c->at, c->content);
    }
    return out;
}

// A score cell ends where a browser ends it, in any letter case and with
// attributes; what only looks like such a tag stays in the cell.
TEST(live_cells_reading, a_cell_ends_where_the_browser_ends_it) {
    struct ending {
        std::u16string after_cell;  // up to the table's end
        std::u16string content = u"1-0";
    };
    const std::vector<ending> endings = {
        {u"</td><td>Home</td></tr></table>"},
        {u"<td>Home</td></tr></table>"},
        {u"<th>Home</th></tr></table>"},
        {u"<tr><td>Home</td></tr></table>"},
        {u"</tr></table>"},
        {u"</tbody></table>"},
        {u"<tbody><tr><td>x</td></tr></tbody></table>"},
        {u"</table>"},
        {u"</td\n><td>Home</td></table>"},
        {u"<td/></table>"},
        {u"<tdx>Home</tdx></table>", u"1-0<tdx>Home</tdx>"},
        {u"</th></table>", u"1-0</th>"},
        {u"<!-- </td> --></td></table>", u"1-0<!-- </td> -->"},
        {u"<!----></td></table>", u"1-0<!---->"},
        {u"<b title='</td>'>!</b></td></table>", u"1-0<b title='</td>'>!</b>"},
        {u"<script>if (a<td) x='</td>';</script></td></table>", u"1-0<script>if (a<td) x='</td>';</script>"},
        {u"<x</td></table>", u"1-0<x</td>"},  // one tag: "<x</td>"
        {u"< td></td></table>", u"1-0< td>"},
    };
    const auto upper = [](std::u16string text) {
        for (char16_t& c : text) {
            c = c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - (u'a' - u'A')) : c;
        }
        return text;
    };
    for (const ending& e : endings) {
        std::vector<std::pair<std::u16string, std::u16string>> spellings = {{e.after_cell, e.content},
                                                                            {upper(e.after_cell), upper(e.content)}};
        if (e.content == u"1-0") {  // the cell's ending tag comes first: give it attributes
            std::u16string with_attributes = e.after_cell;
            with_attributes.insert(with_attributes.find(u'>'), u" class='a>b' ID=x");
            spellings.emplace_back(with_attributes, e.content);
        }
        for (const auto& [after_cell, content] : spellings) {
            const std::u16string markup = u"<table id=Tableone><tr><td id=sc_1>1-0" + after_cell;
            SCOPED_TRACE(platform::to_utf8(markup));
            const auto reading = read_tables(markup, {});
            ASSERT_TRUE(reading);
            const match_table& table = reading->tables[0];
            ASSERT_EQ(table.cells.size(), 1u);
            EXPECT_EQ(platform::to_utf8(table.cells[0].content), platform::to_utf8(content));
            EXPECT_EQ(put_back(table), markup);
        }
    }
}

// The steps of a match on a page that leaves out its cells' end tags.
TEST(live_cells_reading, end_tags_left_out_change_nothing_shown) {
    const auto step = [](std::u16string_view score_cell) {
        return *read_tables(u"<table id=Tableone><tr>" + std::u16string(score_cell) + u"Home</td></tr></table>", {});
    };
    const auto closed = step(u"<td id=sc_1>1-0</td><td>");
    const auto open = step(u"<td id=sc_1>1-0<td>");
    const auto scored = step(u"<td id=sc_1>2-0<td>");
    const tables_change same = compare(closed, open);
    EXPECT_TRUE(same.goals.empty());
    const tables_change goal = compare(open, scored);
    ASSERT_EQ(goal.cells.size(), 1u);
    EXPECT_EQ(platform::to_utf8(goal.cells[0]->content), "2-0");
    EXPECT_TRUE(goal.tables.empty());
    EXPECT_EQ(names(goal.goals), std::vector<std::string>{"sc_1"});
}

// A score cell that stands twice, as in a table nested in another or in
// both tables: its goal is named once, and a table with a changed copy goes
// whole, as a change by id would reach only the first copy.
TEST(live_cells_reading, a_cell_that_stands_twice) {
    const auto nested = [](std::u16string_view score) {
        const std::u16string cell = u"<td id=sc_1>" + std::u16string(score) + u"</td>";
        return u"<table id=Tableone><tr>" + cell + u"<td><table><tr>" + cell + u"</tr></table></td></tr></table>";
    };
    const auto before = read_tables(nested(u"1-0"), {});
    const auto after = read_tables(nested(u"2-0"), {});
    ASSERT_TRUE(before && after);
    const tables_change change = compare(*before, *after);
    EXPECT_TRUE(change.cells.empty());
    ASSERT_EQ(change.tables.size(), 1u);
    EXPECT_EQ(names(change.goals), std::vector<std::string>{"sc_1"});

    const std::u16string first = u"<table id=Tableone><tr><td id=sc_1>1-0</td></tr></table>";
    const auto in_both = [&first](std::u16string_view second_score) {
        return read_tables(first, u"<table id=Tabletwo><tr><td id=sc_1>" + std::u16string(second_score) +
                                      u"</td><td id=st_1>HT</td></tr></table>");
    };
    const tables_change second_only = compare(*in_both(u"1-0"), *in_both(u"1-1"));
    EXPECT_TRUE(second_only.cells.empty());
    ASSERT_EQ(second_only.tables.size(), 1u);
    EXPECT_EQ(second_only.tables[0]->name, u"Tabletwo");
    EXPECT_EQ(names(second_only.goals), std::vector<std::string>{"sc_1"});
}

}  // namespace
