#pragma once
// The live page's match tables as the live updates see them: each table
// cut into the cells that the page's scripts address by element id (score
// and state cells) and the rest of its markup, its frame. Two readings of
// an edition compare cell by cell; a table whose frame moved (a match row
// came or went, a half-time score was filled in) goes whole instead.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace server::live {

struct cell {
    std::u16string id;
    std::u16string content;  // the markup between the cell's start tag and the tag that ends it
    std::size_t at;          // where the content stands in its table's frame
};

struct match_table {
    std::u16string_view name;  // its element id: "Tableone" or "Tabletwo"
    std::u16string markup;     // as the live page writes it; empty when the page has no such table
    std::u16string frame;      // the markup without the cells' contents
    std::vector<cell> cells;   // in document order
};

struct tables_state {
    std::vector<match_table> tables;  // first, second
};

// The two tables as cut from the upstream live page. A cell ends where a
// browser ends it: at its end tag, or at the next cell, row or table
// section, or at the end of its row or table, none of them inside a
// comment, an attribute value, a script or a table nested in the cell.
// Nothing when the first table is missing, a cell never ends or the markup
// ends inside a tag: an upstream that failed or answered something else,
// which must change nothing.
std::optional<tables_state> read_tables(std::u16string first, std::u16string second);

struct tables_change {
    std::vector<const cell*> cells;          // changed cells of tables whose frame stayed, each id once
    std::vector<const match_table*> tables;  // tables whose frame moved, to be taken whole
    std::vector<std::u16string_view> goals;  // score cells that the goal box announces, each once
    bool empty() const { return cells.empty() && tables.empty(); }
};

// What changed from `before` to `after`; it points into `after`.
tables_change compare(const tables_state& before, const tables_state& after);

}  // namespace server::live
