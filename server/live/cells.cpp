#include "server/live/cells.hpp"

#include <algorithm>
#include <unordered_map>

#include "platform/text/ascii_case.hpp"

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

// ------------------------------------------------------------ markup

bool is_letter(char16_t c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }

bool is_space(char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n' || c == u'\f'; }

// Tag and attribute names compare without regard to the case of ASCII
// letters.
bool same_name(std::u16string_view a, std::u16string_view b) { return platform::ascii_iequals(a, b); }

bool named_one_of(std::u16string_view name, std::initializer_list<std::u16string_view> names) {
    return std::any_of(names.begin(), names.end(), [name](std::u16string_view n) { return same_name(name, n); });
}

// What a "<" begins, read as the HTML tokenizer reads it.
struct token {
    enum kind_t { text, comment, start_tag, end_tag } kind;
    std::size_t end;              // just past it; npos when the markup ends first
    std::u16string_view name;     // of a tag, as written
    std::u16string_view id = {};  // of a start tag: its first id attribute's value
    std::size_t start = 0;        // where it begins
};

std::size_t after_name(std::u16string_view text, std::size_t at) {
    while (at < text.size() && !is_space(text[at]) && text[at] != u'/' && text[at] != u'>') {
        ++at;
    }
    return at;
}

// From just after a tag's name to just past its ">": attribute values in
// quotes may hold ">". Keeps the first id attribute's value.
std::size_t read_attributes(std::u16string_view text, std::size_t at, std::u16string_view& id) {
    bool has_id = false;
    for (;;) {
        while (at < text.size() && (is_space(text[at]) || text[at] == u'/')) {
            ++at;
        }
        if (at >= text.size()) {
            return npos;
        }
        if (text[at] == u'>') {
            return at + 1;
        }
        const std::size_t name_start = at++;  // a name may begin with "="
        while (at < text.size() && !is_space(text[at]) && text[at] != u'/' && text[at] != u'>' && text[at] != u'=') {
            ++at;
        }
        const std::u16string_view name = text.substr(name_start, at - name_start);
        while (at < text.size() && is_space(text[at])) {
            ++at;
        }
        std::u16string_view value;
        if (at < text.size() && text[at] == u'=') {
            ++at;
            while (at < text.size() && is_space(text[at])) {
                ++at;
            }
            if (at < text.size() && (text[at] == u'"' || text[at] == u'\'')) {
                const std::size_t close = text.find(text[at], at + 1);
                if (close == npos) {
                    return npos;
                }
                value = text.substr(at + 1, close - at - 1);
                at = close + 1;
            } else {
                const std::size_t start = at;
                while (at < text.size() && !is_space(text[at]) && text[at] != u'>') {
                    ++at;
                }
                value = text.substr(start, at - start);
            }
        }
        if (!has_id && same_name(name, u"id")) {
            has_id = true;
            id = value;
        }
    }
}

// A comment runs to "-->" or "--!>"; "<!-->" and "<!--->" are empty ones.
std::size_t comment_end(std::u16string_view text, std::size_t at) {
    const std::u16string_view rest = text.substr(at + 4);
    if (rest.starts_with(u">")) {
        return at + 5;
    }
    if (rest.starts_with(u"->")) {
        return at + 6;
    }
    for (std::size_t dashes = rest.find(u"--"); dashes != npos; dashes = rest.find(u"--", dashes + 1)) {
        const std::u16string_view after = rest.substr(dashes + 2);
        if (after.starts_with(u">") || after.starts_with(u"!>")) {
            return at + 4 + dashes + 2 + (after.front() == u'>' ? 1 : 2);
        }
    }
    return npos;
}

std::size_t past(std::u16string_view text, std::size_t at, char16_t c) {
    const std::size_t found = text.find(c, at);
    return found == npos ? npos : found + 1;
}

// `text[at]` is "<".
token token_at(std::u16string_view text, std::size_t at) {
    const std::u16string_view rest = text.substr(at + 1);
    if (rest.starts_with(u"!--")) {
        return {token::comment, comment_end(text, at), {}};
    }
    if (rest.starts_with(u"!") || rest.starts_with(u"?")) {
        return {token::comment, past(text, at, u'>'), {}};
    }
    const bool closing = rest.starts_with(u"/");
    const std::size_t name_start = at + (closing ? 2 : 1);
    if (name_start >= text.size()) {
        return {token::text, at + 1, {}};
    }
    if (!is_letter(text[name_start])) {
        if (!closing) {
            return {token::text, at + 1, {}};
        }
        return {token::comment, past(text, at, u'>'), {}};  // "</>" and "</ ...>" show nothing
    }
    const std::size_t name_end = after_name(text, name_start);
    token t{closing ? token::end_tag : token::start_tag, npos, text.substr(name_start, name_end - name_start)};
    t.end = read_attributes(text, name_end, t.id);
    return t;
}

// Elements whose content is text up to their own end tag.
bool holds_raw_text(const token& t) {
    return t.kind == token::start_tag && named_one_of(t.name, {u"script", u"style", u"textarea", u"title", u"xmp",
                                                               u"iframe", u"noembed", u"noframes"});
}

// Where a raw text element's content that starts at `at` ends: at its end
// tag, or at the end of the markup.
std::size_t raw_text_end(std::u16string_view text, std::size_t at, std::u16string_view name) {
    for (std::size_t lt = text.find(u"</", at); lt != npos; lt = text.find(u"</", lt + 1)) {
        const std::size_t name_end = lt + 2 + name.size();
        if (same_name(text.substr(lt + 2, name.size()), name) &&
            (name_end == text.size() || is_space(text[name_end]) || text[name_end] == u'/' || text[name_end] == u'>')) {
            return lt;
        }
    }
    return text.size();
}

// The tags that end a table cell that is open: the next cell, row or
// table section, the cell's own end, or the end of its row or table.
bool ends_a_cell(const token& t) {
    if (t.kind == token::start_tag) {
        return named_one_of(t.name,
                            {u"td", u"th", u"tr", u"tbody", u"thead", u"tfoot", u"caption", u"col", u"colgroup"});
    }
    return t.kind == token::end_tag && named_one_of(t.name, {u"td", u"tr", u"tbody", u"thead", u"tfoot", u"table"});
}

// The tags and comments of a markup in order, from `at` on, passing over
// its text and the content of raw text elements.
struct scanner {
    std::u16string_view text;
    std::size_t at;
    bool broken = false;  // the markup ended inside a tag or comment

    std::optional<token> next() {
        for (std::size_t lt = text.find(u'<', at); lt != npos; lt = text.find(u'<', lt + 1)) {
            token t = token_at(text, lt);
            if (t.end == npos) {
                broken = true;
                break;
            }
            if (t.kind != token::text) {
                t.start = lt;
                at = holds_raw_text(t) ? raw_text_end(text, t.end, t.name) : t.end;
                return t;
            }
        }
        at = text.size();
        return std::nullopt;
    }
};

// ------------------------------------------------------------ tables

// Where the content of a cell that starts at `from` ends: at the first
// tag that ends the cell, outside any table nested in the cell. Nothing
// when none comes.
std::optional<std::size_t> cell_end(std::u16string_view text, std::size_t from) {
    scanner tags{text, from};
    int nested_tables = 0;
    while (const std::optional<token> t = tags.next()) {
        if (t->kind == token::start_tag && same_name(t->name, u"table")) {
            ++nested_tables;
        } else if (nested_tables > 0) {
            nested_tables -= t->kind == token::end_tag && same_name(t->name, u"table") ? 1 : 0;
        } else if (ends_a_cell(*t)) {
            return t->start;
        }
    }
    return std::nullopt;
}

std::optional<match_table> read_table(std::u16string_view name, std::u16string markup) {
    match_table table{name, std::move(markup), {}, {}};
    const std::u16string_view text = table.markup;
    std::size_t copied = 0;
    scanner tags{text, 0};
    while (const std::optional<token> t = tags.next()) {
        if (t->kind != token::start_tag || !same_name(t->name, u"td") || !kind_of(t->id)) {
            continue;
        }
        const std::optional<std::size_t> end = cell_end(text, t->end);
        if (!end) {
            return std::nullopt;
        }
        table.frame.append(text.substr(copied, t->end - copied));
        table.cells.push_back(
            {std::u16string(t->id), std::u16string(text.substr(t->end, *end - t->end)), table.frame.size()});
        copied = *end;
        tags.at = *end;
    }
    if (tags.broken) {
        return std::nullopt;
    }
    table.frame.append(text.substr(copied));
    return table;
}

// What the browser shows of a cell: the text of its markup, without its
// tags and comments.
std::u16string shown_text(std::u16string_view markup) {
    std::u16string shown;
    std::size_t text_start = 0;
    scanner tags{markup, 0};
    while (const std::optional<token> t = tags.next()) {
        shown.append(markup.substr(text_start, t->start - text_start));
        text_start = t->end;
    }
    shown.append(markup.substr(text_start));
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

// The shown text of each score cell, by id; of an id that stands twice,
// the last, as the site's script collects them.
std::unordered_map<std::u16string_view, std::u16string> scores_of(const tables_state& state) {
    std::unordered_map<std::u16string_view, std::u16string> scores;
    for (const match_table& table : state.tables) {
        for (const cell& c : table.cells) {
            if (kind_of(c.id)->score) {
                scores[c.id] = shown_text(c.content);
            }
        }
    }
    return scores;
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

tables_change compare(const tables_state& before, const tables_state& after) {
    tables_change change;
    // A cell is changed in place by its id, which finds only the first of
    // the cells that share it: a table with a changed cell whose id stands
    // twice goes whole.
    std::unordered_map<std::u16string_view, int> id_count;
    for (const match_table& table : after.tables) {
        for (const cell& c : table.cells) {
            ++id_count[c.id];
        }
    }
    for (std::size_t t = 0; t < after.tables.size(); ++t) {
        const match_table& was = before.tables[t];
        const match_table& now = after.tables[t];
        std::vector<const cell*> changed;
        bool whole = was.frame != now.frame || was.cells.size() != now.cells.size();
        for (std::size_t i = 0; i < now.cells.size() && !whole; ++i) {
            if (was.cells[i].content != now.cells[i].content) {
                changed.push_back(&now.cells[i]);
                whole = id_count[now.cells[i].id] > 1;
            }
        }
        if (whole) {
            change.tables.push_back(&now);
        } else {
            change.cells.insert(change.cells.end(), changed.begin(), changed.end());
        }
    }
    const auto scores_before = scores_of(before);
    const auto scores_after = scores_of(after);
    for (const match_table& table : after.tables) {
        for (const cell& c : table.cells) {
            const auto was = scores_before.find(c.id);
            const auto now = scores_after.find(c.id);
            if (was != scores_before.end() && now != scores_after.end() && is_score(was->second) &&
                was->second != now->second &&
                std::find(change.goals.begin(), change.goals.end(), c.id) == change.goals.end()) {
                change.goals.push_back(c.id);
            }
        }
    }
    return change;
}

}  // namespace server::live
