// The marker extraction over upstream pages of about 1 MiB with the regions
// far from the start: the live page's four extractions and the results
// page's one, as those pages run them. Beside each, the same forward
// searches done by the C library's memmem over the page encoded as GBK, the
// speed to measure against. Bytes per second count the GBK bytes from the
// page start to the farthest point the searches reach, the same figure for
// the extraction and for memmem.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "kerbix/kerbix.hpp"
#include "pages/live/live_regions.hpp"
#include "pages/results/results_regions.hpp"
#include "platform/codec/codec.hpp"

namespace {

using platform::variant;

// ---------------------------------------------------------------------------
// Upstream pages, built the same way on every run.

std::u16string number(unsigned n) {
    const std::string digits = std::to_string(n);
    return std::u16string(digits.begin(), digits.end());
}

class names {
public:
    std::u16string_view team() { return teams_[next() % std::size(teams_)]; }
    std::u16string_view league() { return leagues_[next() % std::size(leagues_)]; }
    std::u16string score() { return number(next() % 5) + u"-" + number(next() % 4); }

private:
    unsigned next() {
        state_ = state_ * 1103515245u + 12345u;
        return state_ >> 16;
    }

    static constexpr std::u16string_view teams_[] = {
        u"曼联",     u"切尔西",   u"阿森纳",   u"利物浦",   u"皇家马德里",
        u"巴塞罗那", u"拜仁慕尼黑", u"多特蒙德", u"国际米兰", u"AC米兰",
        u"尤文图斯", u"罗马",     u"里昂",     u"马赛",     u"阿贾克斯",
        u"埃因霍温", u"北京国安", u"上海申花", u"山东鲁能", u"大连实德",
    };
    static constexpr std::u16string_view leagues_[] = {
        u"英超", u"西甲", u"德甲", u"意甲", u"法甲", u"荷甲", u"中超", u"日职联", u"欧冠", u"亚冠",
    };
    unsigned state_ = 2007;
};

// Scripts and advertising blocks, with <div, <table and </table> of their
// own, as they stand before the regions.
void append_head(std::u16string& page, unsigned blocks, names& n) {
    page += u"<html>\r\n<head>\r\n<meta http-equiv=\"Content-Type\" content=\"text/html; charset=gb2312\">\r\n";
    page += u"<title>足球即时比分</title>\r\n</head>\r\n<body>\r\n";
    for (unsigned i = 0; i < blocks; ++i) {
        page += u"<script language=javascript>var ad_" + number(i) + u"=new Array(\"";
        page.append(n.league()).append(u"\",\"").append(n.team()).append(u"\",\"").append(n.team());
        page += u"\",\"" + n.score() + u"\");</script>\r\n<div class='ad' id='ad_" + number(i) +
                u"'><table width='100%' border=0><tr><td><a href='http://ads.example.com/" + number(i) +
                u".htm' target=_blank>";
        page.append(n.league()).append(u"足球彩票 即时比分 ").append(n.team());
        page += u"</a></td></tr></table></div>\r\n";
    }
}

void append_match_rows(std::u16string& page, unsigned first, unsigned rows, names& n) {
    for (unsigned i = first; i < first + rows; ++i) {
        page += u"<tr bgcolor='#FFFFFF' id='tr_" + number(i) + u"' height=18><td bgcolor='#FF6633'><font color=white>";
        page.append(n.league());
        page += u"</font></td><td>20:45</td><td id='time_" + number(i) + u"'>67'</td><td align=right><a href='team/" +
                number(i) + u".htm'>";
        page.append(n.team());
        page += u"</a></td><td id='score_" + number(i) + u"'><b>" + n.score() + u"</b></td><td align=left>";
        page.append(n.team());
        page += u"</td><td>" + n.score() + u"</td><td><a href='match_info/" + number(i) +
                u".htm' target=_blank>析</a></td></tr>\r\n";
    }
}

void append_match_table(std::u16string& page, std::u16string_view id, std::u16string_view over_id,
                        unsigned first, unsigned rows, names& n) {
    page += u"<table width='100%' border=0 cellspacing=1 bgcolor='#C6D3E8' id='";
    page.append(id).append(u"'>\r\n");
    append_match_rows(page, first, rows, n);
    page += u"<tr id='";
    page.append(over_id).append(u"'><td colspan=8></td></tr></table>\r\n");
}

std::u16string live_page() {
    names n;
    std::u16string page;
    append_head(page, 2400, n);
    page += u"<div id='optionlayer' style='position:absolute;display:none;z-index:2'>"
            u"<table width='100%' border=0 cellpadding=2><tr>\r\n";
    for (unsigned i = 0; i < 300; ++i) {
        page += u"<td><input type=checkbox checked onclick='hideleague(" + number(i) + u")' id='lg_" + number(i) +
                u"'>";
        page.append(n.league()).append(i % 6 == 5 ? u"</td></tr><tr>\r\n" : u"</td>");
    }
    page += u"</tr></table></div>\r\n";
    append_match_table(page, u"Tableone", u"theoneover", 0, 400, n);
    append_match_table(page, u"Tabletwo", u"thetwoover", 400, 400, n);
    append_head(page, 100, n);
    page += u"</body>\r\n</html>\r\n";
    return page;
}

std::u16string score_script() {
    names n;
    std::u16string script = u"var listcount=800;\r\nvar A=new Array();\r\n";
    for (unsigned i = 0; i < 800; ++i) {
        script += u"A[" + number(i) + u"]=\"" + number(300000 + i) + u"^";
        script.append(n.league()).append(u"^#FF6633^").append(n.team()).append(u"^").append(n.team());
        script += u"^2007,3,1,20,45,00^" + n.score() + u"^0^0\".split('^');\r\n";
    }
    return script;
}

std::u16string results_page() {
    names n;
    std::u16string page;
    append_head(page, 1300, n);
    page += u"<table width='768' border=0 align=center><tr><td>\r\n";
    for (unsigned day = 0; day < 20; ++day) {
        page += u"<table width='100%' border=0 cellspacing=1 bgcolor='#8F1836'><tr><td colspan=8>2007-03-" +
                number(day + 1) + u"</td></tr>\r\n";
        append_match_rows(page, day * 100, 100, n);
        page += u"</table>\r\n";
    }
    page += u"</td></tr></table>\r\n<script language=javascript>showfixall();</script>\r\n</body>\r\n</html>\r\n";
    return page;
}

// ---------------------------------------------------------------------------
// The extractions: the pages' own rules, set on the component by name as
// the pages set them.

using runtime::extraction_rule;

// A start tag that the page does not hold: the backward search runs from the
// second table's end marker back to the start of the page.
constexpr extraction_rule backward_over_page = {{u"id='thetwoover'", 1, u"-", u"<frameset"}, {}, 2};

variant extract(const variant& text, const extraction_rule& rule) {
    kerbix::kerbix component;
    component.put("inputStr", text);
    rule.put_inputs([&](std::string_view name, variant value) { component.put(name, std::move(value)); });
    component.call("manage", {});
    return component.get("outPutStr");
}

// Offset of `marker` in GBK bytes at or after `from` (the markers are ASCII,
// so their bytes are their units), or the end of the bytes.
std::size_t find_bytes(std::string_view bytes, std::u16string_view marker, std::size_t from) {
    const std::string needle(marker.begin(), marker.end());
    const void* found = memmem(bytes.data() + from, bytes.size() - from, needle.data(), needle.size());
    return found ? static_cast<std::size_t>(static_cast<const char*>(found) - bytes.data()) : bytes.size();
}

// The forward searches of one extraction done by memmem: the same markers
// in the same order. Returns the offset just past the farthest match. The
// backward searches are left out: the C library has none, and here they
// cover only the few bytes between a marker and the tag before it.
std::size_t memmem_searches(std::string_view bytes, const extraction_rule& row) {
    const std::size_t p1 = find_bytes(bytes, row.start.marker, 0);
    std::size_t farthest = p1 + row.start.marker.size();
    if (row.start.direction == u"+") {
        const std::size_t from = p1 + row.start.marker.size();
        farthest = std::max(farthest, find_bytes(bytes, row.start.tag, from) + row.start.tag.size());
    }
    const std::size_t anchor = find_bytes(bytes, row.end.marker, row.type == 0 ? 0 : p1 + 1);
    farthest = std::max(farthest, anchor + row.end.marker.size());
    if (row.end.direction == u"+") {
        const std::size_t from = anchor + row.end.marker.size();
        farthest = std::max(farthest, find_bytes(bytes, row.end.tag, from) + row.end.tag.size());
    }
    return farthest;
}

struct page {
    variant text;
    std::string bytes;  // GBK
};

page make_page(std::u16string text) {
    std::string bytes = platform::encode_gbk(text);
    return {variant(std::move(text)), std::move(bytes)};
}

const page& live() {
    static const page p = make_page(live_page());
    return p;
}
const page& script() {
    static const page p = make_page(score_script());
    return p;
}
const page& results() {
    static const page p = make_page(results_page());
    return p;
}

struct run {
    const page* on;
    const extraction_rule* row;
};

// GBK bytes from the start of the page to the farthest point the forward
// searches reach.
std::int64_t scanned_bytes(const std::vector<run>& runs) {
    std::int64_t bytes = 0;
    for (const run& r : runs) {
        bytes += static_cast<std::int64_t>(memmem_searches(r.on->bytes, *r.row));
    }
    return bytes;
}

void extractions(benchmark::State& state, const std::vector<run>& runs) {
    for (const run& r : runs) {
        if (extract(r.on->text, *r.row).text().empty()) {
            state.SkipWithError("a region is missing from the page");
            return;
        }
    }
    for (auto _ : state) {
        for (const run& r : runs) {
            benchmark::DoNotOptimize(extract(r.on->text, *r.row));
        }
    }
    state.SetBytesProcessed(state.iterations() * scanned_bytes(runs));
    state.counters["page_bytes"] = static_cast<double>(runs.front().on->bytes.size());
}

void memmem_searches(benchmark::State& state, const std::vector<run>& runs) {
    for (auto _ : state) {
        for (const run& r : runs) {
            benchmark::DoNotOptimize(memmem_searches(r.on->bytes, *r.row));
        }
    }
    state.SetBytesProcessed(state.iterations() * scanned_bytes(runs));
}

const std::vector<run> live_page_runs = {{&live(), &golvia::live::selection_layer},
                                         {&live(), &golvia::live::first_table},
                                         {&live(), &golvia::live::second_table},
                                         {&script(), &golvia::live::list_count}};
const std::vector<run> results_page_runs = {{&results(), &golvia::results::results_tables}};

BENCHMARK_CAPTURE(extractions, live_page, live_page_runs);
BENCHMARK_CAPTURE(memmem_searches, live_page, live_page_runs);
BENCHMARK_CAPTURE(extractions, results_page, results_page_runs);
BENCHMARK_CAPTURE(memmem_searches, results_page, results_page_runs);

// The marker search forwards and then the search for the absent tag
// backwards over the same stretch; memmem scans that stretch forwards twice.
std::int64_t backward_stretch_bytes() {
    return 2 * static_cast<std::int64_t>(find_bytes(live().bytes, backward_over_page.start.marker, 0));
}

void backward_over_page_extraction(benchmark::State& state) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(extract(live().text, backward_over_page));
    }
    state.SetBytesProcessed(state.iterations() * backward_stretch_bytes());
}

void backward_over_page_memmem(benchmark::State& state) {
    const std::string_view bytes = live().bytes;
    for (auto _ : state) {
        const std::size_t p1 = find_bytes(bytes, backward_over_page.start.marker, 0);
        benchmark::DoNotOptimize(find_bytes(bytes.substr(0, p1), backward_over_page.start.tag, 0));
    }
    state.SetBytesProcessed(state.iterations() * backward_stretch_bytes());
}

BENCHMARK(backward_over_page_extraction);
BENCHMARK(backward_over_page_memmem);

}  // namespace

BENCHMARK_MAIN();
