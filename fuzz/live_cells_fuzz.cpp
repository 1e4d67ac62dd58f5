// The live updates' cell reader on any table markup: the cells it reads,
// put back into the frame where they stand, give the table again byte for
// byte, and none holds a tag that ends a cell, so that a cell with that
// content, read again, is read exactly so. A reading compared with itself
// changes nothing.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/codec/codec.hpp"
#include "server/live/cells.hpp"

namespace {

using server::live::match_table;

[[noreturn]] void fail(const char* what, const std::u16string& markup) {
    std::fprintf(stderr, "%s in: %s\n", what, platform::to_utf8(markup).c_str());
    std::abort();
}

std::u16string put_back(const match_table& table) {
    std::u16string out = table.frame;
    for (auto c = table.cells.rbegin(); c != table.cells.rend(); ++c) {
        if (c->at > out.size()) {
            fail("a cell beyond its frame", table.markup);
        }
        out.insert(c->at, c->content);
    }
    return out;
}

void check_cell_alone(const server::live::cell& c, const std::u16string& markup) {
    const auto alone = server::live::read_tables(u"<table><tr><td id=sc_0>" + c.content + u"</td></tr></table>", {});
    if (!alone || alone->tables[0].cells.size() != 1 || alone->tables[0].cells[0].content != c.content) {
        fail("a cell's content that does not stand alone", markup);
    }
    if (!c.id.starts_with(u"sc_") && !c.id.starts_with(u"st_")) {
        fail("a cell of another id", markup);
    }
}

}  // namespace

// The bytes as the code units of the markup: the markup's tags are ASCII.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    const std::u16string markup(bytes, bytes + size);
    const auto reading = server::live::read_tables(markup, {});
    if (!reading) {
        return 0;
    }
    const match_table& table = reading->tables[0];
    if (put_back(table) != markup) {
        fail("a table that its cells and frame do not give again", markup);
    }
    for (const server::live::cell& c : table.cells) {
        check_cell_alone(c, markup);
    }
    const server::live::tables_change none = server::live::compare(*reading, *reading);
    if (!none.empty() || !none.goals.empty()) {
        fail("a change from a reading to itself", markup);
    }
    return 0;
}
