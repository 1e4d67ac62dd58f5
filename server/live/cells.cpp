/*
 * Cuts table markup into a frame and a list of cells, then compares two such readings.
 * read_tables() scans each table for td tags whose id has a known prefix and moves their contents
 * out of the frame. compare() pairs tables by position and cells by index where the frames are
 * equal, but looks scores up by id to find goals. Its result holds pointers and views into the
 * later reading, which must outlive it and stay unmodified.
 */
#include "server/live/cells.hpp"

#include <algorithm>
#include <unordered_map>

namespace server::live {

namespace {

constexpr std::size_t npos = std::u16string_view::npos;

struct cell_kind {
    std::u16string_view id_prefix;
    bool score;  // its changes are goals for the goal box
};

// The cells that the site's scripts address by id: main_goal.js reads the
// score cells; the state cells beside them hold the minute or the match
// state.
constexpr cell_kind cell_kinds[] = {
    {u"sc_", true},
    {u"st_", false},
};

const cell_kind* kind_of(std::u16string_view id) {
    for (const cell_kind& kind : cell_kinds) {
        if (id.starts_with(kind.id_prefix)) {
            return &kind;
        }
    }
    return nullptr;
}

char16_t lower(char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + (u'a' - u'A')) : c; }

bool is_space(char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; }

// `word` (lower case) in `text` from `from` on, in any letter case.
std::size_t find_word(std::u16string_view text, std::u16string_view word, std::size_t from) {
    // Searching for both cases of the first letter skips quickly to candidates: "id=" looks for
    // "i" or "I". A word such as "<td" has no second case, so only one character is used.
    const char16_t first[] = {word.front(), static_cast<char16_t>(word.front() - (u'a' - u'A'))};
    const std::u16string_view firsts(first, word.front() >= u'a' && word.front() <= u'z' ? 2 : 1);
    for (std::size_t at = text.find_first_of(firsts, from); at != npos; at = text.find_first_of(firsts, at + 1)) {
        if (text.size() - at >= word.size() &&
            std::equal(word.begin(), word.end(), text.begin() + static_cast<std::ptrdiff_t>(at),
                       [](char16_t w, char16_t t) { return w == lower(t); })) {
            return at;
        }
    }
    return npos;
}

// The id attribute of a start tag (without its ">"), quoted or not.
std::u16string_view id_of(std::u16string_view start_tag) {
    for (std::size_t at = find_word(start_tag, u"id=", 0); at != npos; at = find_word(start_tag, u"id=", at + 1)) {
        // Testing for 0 first keeps the index from wrapping below the start of the tag.
        if (at == 0 || !is_space(start_tag[at - 1])) {
            continue;  // the end of another attribute's name, such as "lid="
        }
        const std::u16string_view value = start_tag.substr(at + 3);
        if (!value.empty() && (value.front() == u'\'' || value.front() == u'"')) {
            const std::size_t end = value.find(value.front(), 1);
            // A quoted value that never closes counts as no id, so its cell stays part of the
            // frame.
            return end == npos ? std::u16string_view() : value.substr(1, end - 1);
        }
        return value.substr(0, std::min(value.size(), value.find_first_of(u" \t\r\n")));
    }
    return {};
}

// Copies the markup into the frame piece by piece, leaving out the contents of known cells. For
// <td id="sc_7">1-0</td> the frame keeps <td id="sc_7"></td> and the cell holds "1-0". Empty
// markup gives a table with an empty frame and no cells.
std::optional<match_table> read_table(std::u16string_view name, std::u16string markup) {
    match_table table{name, std::move(markup), {}, {}};
    // The view must be taken from the table's own copy, as the parameter has been moved from.
    const std::u16string_view text = table.markup;
    std::size_t copied = 0;
    for (std::size_t at = find_word(text, u"<td", 0); at != npos; at = find_word(text, u"<td", at + 3)) {
        if (at + 3 < text.size() && !is_space(text[at + 3]) && text[at + 3] != u'>') {
            continue;  // another tag, such as <tdx>
        }
        const std::size_t tag_end = text.find(u'>', at);
        if (tag_end == npos) {
            return std::nullopt;
        }
        const std::u16string_view id = id_of(text.substr(at, tag_end - at));
        if (!kind_of(id)) {
            continue;
        }
        const std::size_t content = tag_end + 1;
        const std::size_t content_end = find_word(text, u"</td", content);
        if (content_end == npos) {
            return std::nullopt;
        }
        table.frame.append(text.substr(copied, content - copied));
        table.cells.push_back({std::u16string(id), std::u16string(text.substr(content, content_end - content))});
        // The next piece of the frame starts at the end tag, so the content between is skipped.
        copied = content_end;
        at = content_end;
    }
    table.frame.append(text.substr(copied));
    return table;
}

// What the browser shows of a cell: its markup without the tags.
std::u16string shown_text(std::u16string_view markup) {
    std::u16string shown;
    bool in_tag = false;
    for (char16_t c : markup) {
        if (c == u'<' || c == u'>') {
            in_tag = c == u'<';
        } else if (!in_tag) {
            shown.push_back(c);
        }
    }
    return shown;
}

// "N-N", the score of a match under way or over; a match that kicks off
// turns "-" into "0-0", which is no goal.
bool is_score(std::u16string_view text) {
    const std::size_t dash = text.find(u'-');
    const auto digits = [](std::u16string_view part) {
        return !part.empty() &&
               std::all_of(part.begin(), part.end(), [](char16_t c) { return c >= u'0' && c <= u'9'; });
    };
    // Both sides need at least one digit, so "-" fails, and "1-0-1" fails because "0-1" is not all
    // digits.
    return dash != npos && digits(text.substr(0, dash)) && digits(text.substr(dash + 1));
}

}  // namespace

std::optional<tables_state> read_tables(std::u16string first, std::u16string second) {
    if (first.empty()) {
        return std::nullopt;
    }
    tables_state state;
    // The pairs hold pointers because the elements of an initializer list are const: strings held
    // by value could only be copied out. An empty second table is accepted, unlike an empty first.
    for (auto& [name, markup] : {std::pair{u"Tableone", &first}, std::pair{u"Tabletwo", &second}}) {
        std::optional<match_table> table = read_table(name, std::move(*markup));
        if (!table) {
            return std::nullopt;
        }
        state.tables.push_back(std::move(*table));
    }
    return state;
}

// Both states must hold the same number of tables, as those from read_tables() do.
tables_change compare(const tables_state& before, const tables_state& after) {
    tables_change change;
    std::unordered_map<std::u16string_view, std::u16string> scores_before;
    for (const match_table& table : before.tables) {
        for (const cell& c : table.cells) {
            // kind_of() cannot return null here, since read_table() keeps only cells of a known
            // kind.
            if (kind_of(c.id)->score) {
                scores_before.emplace(c.id, shown_text(c.content));
            }
        }
    }
    for (std::size_t t = 0; t < after.tables.size(); ++t) {
        const match_table& was = before.tables[t];
        const match_table& now = after.tables[t];
        // Start tags are part of the frame, so equal frames mean the same ids in the same order,
        // and the cells can be compared by index.
        if (was.frame != now.frame || was.cells.size() != now.cells.size()) {
            change.tables.push_back(&now);
        } else {
            for (std::size_t i = 0; i < now.cells.size(); ++i) {
                if (was.cells[i].content != now.cells[i].content) {
                    change.cells.push_back(&now.cells[i]);
                }
            }
        }
        for (const cell& c : now.cells) {
            const auto score = scores_before.find(c.id);
            // Goals are sought even in a table that goes whole, and a match that moved to another
            // row or table is still found by its id. From "0-0" to "1-0" is announced; from "-" to
            // "0-0" is not, nor is a score with no earlier reading or one where only the tags
            // changed.
            if (score != scores_before.end() && is_score(score->second) && score->second != shown_text(c.content)) {
                change.goals.push_back(c.id);
            }
        }
    }
    return change;
}

}  // namespace server::live
