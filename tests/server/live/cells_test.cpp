// The live updates' comparison of two readings of the match tables: which
// cells changed, which tables go whole, which changes are goals, and the
// readings that must change nothing.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>
#include <ostream>
#include <random>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "platform/codec/codec.hpp"
#include "server/live/cells.hpp"

namespace {

using server::live::compare;
using server::live::match_table;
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
        {u"<table><tr><td>x</td></tr></table></td></table>", u"1-0<table><tr><td>x</td></tr></table>"},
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
    const auto level = in_both(u"1-0");
    const auto scored = in_both(u"1-1");
    ASSERT_TRUE(level && scored);
    const tables_change second_only = compare(*level, *scored);
    EXPECT_TRUE(second_only.cells.empty());
    ASSERT_EQ(second_only.tables.size(), 1u);
    EXPECT_EQ(second_only.tables[0]->name, u"Tabletwo");
    EXPECT_EQ(names(second_only.goals), std::vector<std::string>{"sc_1"});
}

// ------------------------------------------------------------ match days

struct match {
    int id;
    int home = 0, away = 0;
    bool kicked_off = false;
    int minute = 0;
};

std::u16string number(int n) { return platform::from_utf8(std::to_string(n)); }

std::u16string score_text(const match& m) {
    return m.kicked_off ? number(m.home) + u"-" + number(m.away) : std::u16string(u"-");
}

// Writes tables as upstream pages do, in one of the spellings that show the
// same (letter case, quotes, end tags left out, comments and look-alike
// tags in the cells), the same for the same seed.
class page_writer {
public:
    explicit page_writer(unsigned seed) : random_(seed) {}

    // `copy`: a table nested in a last row repeats the first score cell,
    // showing this.
    std::u16string table(std::u16string_view name, const std::vector<match>& matches,
                         const std::optional<std::u16string>& copy = std::nullopt) {
        std::u16string out = u"<table id=" + std::u16string(name) + u">";
        for (const match& m : matches) {
            out += one_of({u"<tr lid=1>", u"<TR>"});
            out += cell(u"st_" + number(m.id), m.minute > 0 ? number(m.minute) + u"'" : u"&nbsp;");
            out += u"<td>Home</td>" + cell(u"sc_" + number(m.id), score_text(m));
            out += one_of({u"<td>Away", u"<td>Away</td>"}) + one_of({u"</tr>", u""});
        }
        if (copy && !matches.empty()) {
            out += u"<tr><td><table><tr>" + cell(u"sc_" + number(matches[0].id), *copy) +
                   u"</tr></table></td></tr>";
        }
        return out + one_of({u"</table>", u"</TBODY></TABLE>"});
    }

private:
    std::u16string one_of(std::initializer_list<std::u16string_view> choices) {
        return std::u16string(
            choices.begin()[std::uniform_int_distribution<std::size_t>(0, choices.size() - 1)(random_)]);
    }

    std::u16string cell(const std::u16string& id, const std::u16string& shown) {
        const std::u16string quote = one_of({u"", u"'", u"\""});
        std::u16string out = one_of({u"<td id=", u"<TD class=s ID="}) + quote + id + quote + u">";
        const std::size_t wrapper = std::uniform_int_distribution<std::size_t>(0, 4)(random_);
        constexpr std::u16string_view opens[] = {u"", u"<b>", u"<font color='#f00'>", u"<!-- <td> -->",
                                                 u"<span title='</td>'>"};
        constexpr std::u16string_view closes[] = {u"", u"</b>", u"</font>", u"", u"</span>"};
        out += std::u16string(opens[wrapper]) + shown + std::u16string(closes[wrapper]);
        return out + one_of({u"</td>", u"</TD >", u""});
    }

    std::mt19937 random_;
};

struct match_day {
    std::vector<match> first, second;
    std::optional<std::u16string> copy;  // of the first score cell, which may lag behind it
    unsigned spelling = 0;
    int next_id = 1;

    // One thing that happens between two readings.
    void step(std::mt19937& random) {
        const auto chance = [&random](int in) { return std::uniform_int_distribution<int>(0, in - 1)(random) == 0; };
        std::vector<match>& table = chance(4) ? second : first;
        match* m = table.empty() ? nullptr : &table[std::uniform_int_distribution<std::size_t>(0, table.size() - 1)(random)];
        switch (std::uniform_int_distribution<int>(0, 7)(random)) {
        case 0:
            if (m && m->kicked_off) {
                ++(chance(2) ? m->home : m->away);
            }
            break;
        case 1:
            if (m) {
                m->kicked_off = true;
                ++m->minute;
            }
            break;
        case 2:
            table.push_back({next_id++});
            break;
        case 3:
            if (m) {
                table.erase(table.begin() + (m - table.data()));
            }
            break;
        case 4:
            copy = copy || first.empty() ? std::nullopt : std::optional(score_text(first[0]));
            break;
        case 6:
            if (copy && !first.empty()) {
                copy = score_text(first[0]);
            }
            break;
        case 5:
            spelling = static_cast<unsigned>(random());  // the same page, written another way
            break;
        default:
            break;  // nothing changes
        }
    }

    std::optional<server::live::tables_state> read() const {
        page_writer writer(spelling);
        const std::u16string one = writer.table(u"Tableone", first, copy);
        return read_tables(one, second.empty() ? std::u16string() : writer.table(u"Tabletwo", second));
    }

    // Score texts by id, as the site's script collects them from the page:
    // of an id that stands twice, the last in the document.
    std::map<int, std::u16string> scores() const {
        std::map<int, std::u16string> out;
        for (const match& m : first) {
            out[m.id] = score_text(m);
        }
        if (copy && !first.empty()) {
            out[first[0].id] = *copy;
        }
        for (const match& m : second) {
            out[m.id] = score_text(m);
        }
        return out;
    }
};

bool is_score(const std::u16string& text) {
    static const std::regex score("[0-9]+-[0-9]+");  // as main_goal.js tells a score
    return std::regex_match(platform::to_utf8(text), score);
}

// The goals the site's script finds between two pages.
std::vector<std::string> goals_between(const match_day& before, const match_day& after) {
    std::vector<std::string> goals;
    const std::map<int, std::u16string> was = before.scores();
    for (const auto& [id, now] : after.scores()) {
        const auto score = was.find(id);
        if (score != was.end() && is_score(score->second) && score->second != now) {
            goals.push_back("sc_" + std::to_string(id));
        }
    }
    std::sort(goals.begin(), goals.end());
    return goals;
}

// The tables after a change, applied as the site's script applies it:
// tables whole by their name, then each changed cell's content into the
// first cell of its id in the page.
std::vector<std::u16string> applied(const server::live::tables_state& before, const tables_change& change) {
    std::vector<match_table> tables = before.tables;
    for (match_table& table : tables) {
        for (const match_table* whole : change.tables) {
            if (whole->name == table.name) {
                table = *whole;
            }
        }
    }
    for (const server::live::cell* changed : change.cells) {
        bool found = false;
        for (match_table& table : tables) {
            for (server::live::cell& c : table.cells) {
                if (!found && c.id == changed->id) {
                    c.content = changed->content;
                    found = true;
                }
            }
        }
    }
    std::vector<std::u16string> markups;
    for (const match_table& table : tables) {
        markups.push_back(put_back(table));
    }
    return markups;
}

// Seeded match days: every reading reads, each change applied to the page
// before gives the page after, and the goals are the score cells whose
// shown score changed from a score.
TEST(live_cells_match_days, each_change_gives_the_next_page_and_its_goals) {
    for (unsigned seed = 1; seed <= 200; ++seed) {
        std::mt19937 random(seed);
        match_day day;
        day.first = {{day.next_id++}, {day.next_id++}};
        auto reading = day.read();
        for (int step = 0; step < 30; ++step) {
            SCOPED_TRACE("seed " + std::to_string(seed) + ", step " + std::to_string(step));
            match_day next = day;
            next.step(random);
            auto next_reading = next.read();
            ASSERT_TRUE(reading && next_reading);
            const tables_change change = compare(*reading, *next_reading);
            std::vector<std::u16string> expected;
            for (const match_table& table : next_reading->tables) {
                expected.push_back(table.markup);
            }
            ASSERT_EQ(applied(*reading, change), expected);
            std::vector<std::string> goals = names(change.goals);
            EXPECT_EQ(std::set<std::string>(goals.begin(), goals.end()).size(), goals.size());
            std::sort(goals.begin(), goals.end());
            ASSERT_EQ(goals, goals_between(day, next));
            day = std::move(next);
            reading = std::move(next_reading);
        }
    }
}

}  // namespace
