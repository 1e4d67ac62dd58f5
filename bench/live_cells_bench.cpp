// One live poll's work on the tables of a busy match day: reading both
// tables into cells and comparing the reading with the last one, when one
// score changed. Bytes per second count the tables in UTF-16.

#include <benchmark/benchmark.h>

#include <string>

#include "server/live/cells.hpp"

namespace {

std::u16string number(unsigned n) {
    const std::string digits = std::to_string(n);
    return std::u16string(digits.begin(), digits.end());
}

// `matches` rows as upstream writes them; match `scored` has a goal more.
std::u16string table(std::u16string_view name, unsigned matches, unsigned scored) {
    std::u16string out = u"<table id='" + std::u16string(name) + u"' width=100% cellspacing=1>\r\n";
    for (unsigned m = 0; m < matches; ++m) {
        const std::u16string id = number(m);
        out += u"<tr lid='" + number(m % 40) + u"' bgcolor=#ffffff height=18><td bgcolor=#c0c0ff>League</td>";
        out += u"<td>19:30</td><td id='st_" + id + u"'><font color=green>" + number(m % 90) + u"'</font></td>";
        out += u"<td align=right><font title='place " + id + u"'>Home team " + id + u"</font></td>";
        out += u"<td id='sc_" + id + u"' align=center><b><font color=blue>" + number(m == scored ? 2 : 1) +
               u"-0</font></b></td>";
        out += u"<td>Away team " + id + u"</td><td><font color=red>0-0</font></td><!-- odds --><td>&nbsp;</td></tr>\r\n";
    }
    return out + u"<tr id='theoneover'><td colspan=8></td></tr></table>";
}

void read_and_compare(benchmark::State& state) {
    const auto matches = static_cast<unsigned>(state.range(0));
    const std::u16string first = table(u"Tableone", matches, matches);
    const std::u16string second = table(u"Tabletwo", matches / 4, matches);
    const auto before = server::live::read_tables(first, second);
    const std::u16string scored = table(u"Tableone", matches, 0);
    for (auto _ : state) {
        const auto after = server::live::read_tables(scored, second);
        benchmark::DoNotOptimize(server::live::compare(*before, *after).cells.size());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * (scored.size() + second.size()) * 2));
}
BENCHMARK(read_and_compare)->Arg(100)->Arg(400);

}  // namespace

BENCHMARK_MAIN();
