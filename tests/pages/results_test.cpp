// The results and fixtures pages in their three editions and the print page,
// against an in-process upstream. The expected results pages in
// results_golden/ were written out line by line from the page tables for
// the fixture below; a fixtures page is the results page of its edition
// with its own title, upstream page and (in English) copyright line.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "platform/codec/codec.hpp"
#include "platform/host/page_settings.hpp"
#include "platform/object/registry.hpp"
#include "tests/support/failing_write.hpp"
#include "tests/support/fake_http.hpp"
#include "tests/support/files.hpp"
#include "tests/support/page_run.hpp"
#include "tests/support/test_site.hpp"

namespace {

using test_support::logged;
using test_support::inline_error;
using test_support::read_file;
using test_support::without_extraction_component;
using test_support::u16;
using test_support::u8;

// Upstream paths are appended to this as plain text, so the closing slash is needed: "last.html"
// has to land under score/ or the fake upstream has no document for the address.
const std::string score_site_base = "http://127.0.0.1:9/score/";

const std::string plain_copyright = " Copyright results.site.test all rights<br>";
// Only a2dnexten is expected to have this form. expected_page puts it in place of plain_copyright,
// so the plain text has to match the expected results page exactly, leading blank included.
const std::string linked_copyright =
    " Copyright <a href='http://seller.site.test/' target='_blank'><font color='#3333FF'>results.site.test</font></a>"
    " all rights<br>";

// An upstream results page: a header table holding the marker, two result
// tables (the region), and a last table before the body's end that the cut
// leaves out.
std::u16string upstream_page(std::u16string_view region_tables) {
    // The line ends on both sides of region_tables fall outside the region: the expected cell
    // starts right at its first table and stops right after its last one. The width='768' in the
    // first table matters too, since the no_start_marker case has a different width and yields
    // nothing.
    std::u16string page = u"<html><head><title>up</title></head><body>\r\n";
    page += u"<table width='768'><tr><td>head</td></tr></table>\r\n";
    page += region_tables;
    page += u"\r\n<table id=tail><tr><td>tail</td></tr></table>\r\n</body></html>";
    return page;
}

// Both letter cases of the colour are here because the replacement is case-sensitive: #8F1836
// becomes #3366CC, while #8f1836 comes through unchanged. The Chinese text takes the region
// through the GBK encoding as well.
constexpr std::u16string_view fixture_tables =
    u"<table id=r1><tr><td bgcolor=#8F1836>A</td><td bgcolor=#8f1836>a</td></tr></table>\r\n"
    u"<table id=r2><tr><td bgcolor=#8F1836>\u8cfd\u679c B</td></tr></table>";
// As the page writes it.
constexpr std::u16string_view fixture_region =
    u"<table id=r1><tr><td bgcolor=#3366CC>A</td><td bgcolor=#8f1836>a</td></tr></table>\r\n"
    u"<table id=r2><tr><td bgcolor=#3366CC>\u8cfd\u679c B</td></tr></table>";

std::string golden(const std::string& name) {
    return read_file(test_support::source_tree() / "tests/pages/results_golden" / (name + ".html"));
}

// Changes the first occurrence only. When the text is missing it records a failure and returns the
// input unchanged. EXPECT is used because gtest's ASSERT macros return without a value and so
// cannot stand in a function that returns a string.
std::string replaced_once(std::string text, const std::string& from, const std::string& to) {
    const auto at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) {
        text.replace(at, from.size(), to);
    }
    return text;
}

// Every test runs with the settings above and an in-process upstream that
// answers only what the test serves.
class site_test : public testing::Test {
protected:
    void SetUp() override { platform::set_site(test_support::results_test_site()); }
    // gtest constructs a new fixture object for each test, so a test that calls no serve runs its
    // page with no upstream answer.
    test_support::fake_http http_;
};

// WithParamInterface is added beside site_test instead of using TestWithParam, which would bring
// in a second testing::Test base.
template <class Case>
class site_cases : public site_test, public testing::WithParamInterface<Case> {};

// ---------------------------------------------------------------------------
// The six scraped pages

const std::string finish_title = "<title>完场比分 Lanmoor足球自动即时比分系统 500元/套</title>";
// Used for both the Traditional and the Simplified fixtures page, whose expected results pages
// must therefore both contain finish_title word for word.
const std::string next_title = "<title>赛程安排 Lanmoor足球自动即时比分系统 500元/套</title>";

// A fixtures page has no expected file of its own: results_page names the file to start from and
// changes lists the edits, applied in order. For a results page, results_page is its own name and
// changes is empty.
struct page_case {
    std::string page_class;
    std::string upstream;  // fetched at ScoreSiteBase + this
    std::string results_page;  // the results page of the same edition
    std::vector<std::pair<std::string, std::string>> changes;  // from it to this page
    // The part of the routine name after the page class, as reports show it: a2dfinish with
    // a2dmenuI_init gives "a2dfinish.a2dmenuI_init".
    std::string menu_method;
    // Decides which routine a footer failure is reported under: I_init itself when true, the
    // separate a2dbottomI_init fragment when false.
    bool english;
    int extraction_created_at;  // its source line
};

// gtest finds this by argument-dependent lookup and prints the page class in failure messages
// instead of the struct's raw bytes.
void PrintTo(const page_case& c, std::ostream* os) { *os << c.page_class; }

// The order is fixed by line_case::lines, which holds one source line per entry by position.
// Adding, removing or moving a page means changing every row of line_cases and the array size with
// it.
const page_case pages[] = {
    {"a2dfinish", "last.html", "a2dfinish", {}, "a2dmenuI_init", false, 245},
    {"a2dfinishcn", "last_cn.html", "a2dfinishcn", {}, "a2dmenucnI_init", false, 332},
    {"a2dfinishen", "last_en.html", "a2dfinishen", {}, "a2dmenuenI_init", true, 418},
    {"a2dnext", "data/fixture.htm", "a2dfinish", {{finish_title, next_title}}, "a2dmenuI_init", false, 1060},
    {"a2dnextcn", "data/fixture_cn.htm", "a2dfinishcn", {{finish_title, next_title}}, "a2dmenucnI_init", false, 1147},
    {"a2dnexten", "data/fixture_en.htm", "a2dfinishen",
     {{"<title>LastResults</title>", "<title>Fixture</title>"}, {plain_copyright, linked_copyright}},
     "a2dmenuenI_init", true, 1233},
};

std::string expected_page(const page_case& page) {
    std::string text = golden(page.results_page);
    for (const auto& [from, to] : page.changes) {
        text = replaced_once(text, from, to);
    }
    return text;
}

class scraped_pages : public site_cases<page_case> {
protected:
    void serve(std::u16string_view text) {
        // The same document is served for every edition, the English one included, and in GBK, so
        // the page has to decode it before cutting.
        http_.serve(score_site_base + GetParam().upstream, platform::encode_gbk(text));
    }
};

TEST_P(scraped_pages, writes_the_region_into_the_site_layout) {
    serve(upstream_page(fixture_tables));
    const auto out = test_support::run_page(GetParam().page_class);
    EXPECT_EQ(u8(out.body), expected_page(GetParam()));
    EXPECT_EQ(out.log, std::vector<std::string>{});
    // Comparing the whole list shows that the page made exactly one request, to its own edition's
    // address.
    EXPECT_EQ(http_.requested(), std::vector<std::string>{score_site_base + GetParam().upstream});
}

TEST_P(scraped_pages, without_upstream_the_content_cell_holds_the_single_blank) {
    const auto out = test_support::run_page(GetParam().page_class);
    // Taking the region out leaves the blank written before it next to the blank that opens "
    // </td>", which is why two spaces are looked for below. The empty log shows that an unanswered
    // fetch is not reported as an error.
    const std::string expected = replaced_once(expected_page(GetParam()), u8(fixture_region), "");
    EXPECT_EQ(u8(out.body), expected);
    EXPECT_NE(expected.find(" <td height=\"59\" align=center>\r\n  </td>\r\n"), std::string::npos);
    EXPECT_EQ(out.log, std::vector<std::string>{});
}

TEST_P(scraped_pages, style_and_stylesheet_stand_between_head_and_body) {
    const std::string body = u8(test_support::run_page(GetParam().page_class).body);
    // A tag that is not found gives npos, the largest size_t, so a missing style, style end or
    // stylesheet breaks the comparison that has it on the left. No upstream is served, as the
    // order does not depend on the region.
    const auto head_end = body.find("</head>\r\n");
    const auto style = body.find("<style>\r\n");
    const auto style_end = body.find("</style>\r\n");
    const auto stylesheet = body.find("<link rel=\"stylesheet\" type=\"text/css\" href=\"js/style.css\">\r\n");
    const auto body_tag = body.find("<body ");
    EXPECT_NE(head_end, std::string::npos);
    EXPECT_LT(head_end, style);
    EXPECT_LT(style, style_end);
    EXPECT_LT(style_end, stylesheet);
    EXPECT_LT(stylesheet, body_tag);
}

TEST_P(scraped_pages, missing_extraction_component_ends_the_page_in_the_content_cell) {
    // Declared before run_page so that the component is already missing when the page tries to
    // create it.
    const without_extraction_component missing;
    const auto out = test_support::run_page(GetParam().page_class);
    const std::string description = "ActiveX component can't create object";
    const std::string routine = GetParam().page_class + ".I_init";
    const int line = GetParam().extraction_created_at;
    EXPECT_EQ(out.log, (std::vector<std::string>{logged(429, description, line, routine)}));
    const std::string content_cell = " <td height=\"59\" align=center>\r\n ";
    // ends_with proves that nothing follows the report: the page has opened the content cell and
    // written its blank, then stops without closing the cell or the page.
    EXPECT_TRUE(u8(out.body).ends_with(content_cell + inline_error(description, line, routine))) << u8(out.body);
}

INSTANTIATE_TEST_SUITE_P(results, scraped_pages, testing::ValuesIn(pages),
                         [](const auto& info) { return info.param.page_class; });

// The English results page shows the copyright line as text, the English
// fixtures page as a link to the seller.
class scraped_english_footer : public site_test {};

TEST_F(scraped_english_footer, results_page_plain_fixtures_page_linked) {
    const std::string results = u8(test_support::run_page("a2dfinishen").body);
    const std::string fixtures = u8(test_support::run_page("a2dnexten").body);
    EXPECT_NE(results.find("\r\n" + plain_copyright + "\r\n"), std::string::npos);
    EXPECT_EQ(results.find("seller.site.test"), std::string::npos);
    EXPECT_NE(fixtures.find("\r\n" + linked_copyright + "\r\n"), std::string::npos);
}

// ---------------------------------------------------------------------------
// The region: cut, recoloured, and alone in the content cell

struct region_case {
    const char* name;
    // Kept apart from an empty upstream text: false means that no document is served at all, so
    // the fetch itself gets no answer.
    bool upstream_answers;
    std::u16string upstream;
    std::u16string region;  // as written between the blank and " </td>"
};

void PrintTo(const region_case& c, std::ostream* os) { *os << c.name; }

// Makes a region of 2133 characters with its table tags, long enough for the banner comment to be
// appended, which the short cases do not get. It must stay above region_cases, because
// namespace-scope objects in one source file are initialised in order of definition.
const std::u16string long_cell(2100, u'x');

// The second case has the colour in two attributes and twice in cell text, and all four change, so
// the replacement works on plain text and not on attributes. The no_start_marker case has the
// colour and two tables, yet its cell stays empty.
const region_case region_cases[] = {
    {"no_upstream", false, u"", u""},
    {"every_dark_red_replaced_lower_case_kept", true,
     upstream_page(u"<table><tr><td bgcolor=#8F1836>1</td><td color='#8F1836'>#8F1836#8F1836</td>"
                   u"<td bgcolor=#8f1836>2</td></tr></table>"),
     u"<table><tr><td bgcolor=#3366CC>1</td><td color='#3366CC'>#3366CC#3366CC</td>"
     u"<td bgcolor=#8f1836>2</td></tr></table>"},
    {"no_start_marker", true,
     u"<html><body><table width='100%'><tr><td>#8F1836</td></tr></table><table><tr><td>x</td></tr></table>"
     u"</body></html>",
     u""},
    {"long_region_carries_the_banner", true, upstream_page(u"<table><tr><td>" + long_cell + u"</td></tr></table>"),
     u"<table><tr><td>" + long_cell + u"</td></tr></table><!--component banner-->"},
};

class scraped_region : public site_cases<region_case> {};

TEST_P(scraped_region, fills_the_content_cell_alone) {
    if (GetParam().upstream_answers) {
        http_.serve(score_site_base + "last.html", platform::encode_gbk(GetParam().upstream));
    }
    const auto out = test_support::run_page("a2dfinish");
    // The searched text runs from the cell's opening tag into the next row, so anything extra
    // before or after the region makes the search fail.
    const std::string cell = " <td height=\"59\" align=center>\r\n " + u8(GetParam().region) +
                             " </td>\r\n </tr>\r\n <tr> \r\n <td height=\"59\" bgcolor=\"#FFFFFF\"><table";
    EXPECT_NE(u8(out.body).find(cell), std::string::npos) << u8(out.body);
    EXPECT_TRUE(u8(out.body).ends_with("</html>\r\n"));
    EXPECT_EQ(out.log, std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(results, scraped_region, testing::ValuesIn(region_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// Source lines in failure reports, per page: a Response that refuses one
// step's text makes that step fail.

enum class routine_kind { entry, menu, footer };

struct line_case {
    const char* name;
    std::u16string_view trigger;  // a text that only the failing step writes
    // Which routine the failing step belongs to, and so whether the failure ends the page or just
    // a fragment.
    routine_kind routine;
    std::array<int, 6> lines;  // in the order of `pages`
};

void PrintTo(const line_case& c, std::ostream* os) { *os << c.name; }

// Read a row by page position: for menu_first_cell the third number, 402, belongs to a2dfinishen.
// The "id=r1" trigger comes from fixture_tables and not from the page's own text, so the region
// row works only while that fixture is served.
const line_case line_cases[] = {
    {"title", u"<title>", routine_kind::entry, {201, 288, 375, 1016, 1103, 1190}},
    {"menu_first_cell", u"<a href=\"index", routine_kind::menu, {228, 315, 402, 1043, 1130, 1217}},
    {"region", u"id=r1", routine_kind::entry, {257, 344, 430, 1072, 1159, 1245}},
    {"content_cell_close", u" </td>", routine_kind::entry, {259, 346, 432, 1074, 1161, 1247}},
    {"copyright_line", u"Copyright", routine_kind::footer, {266, 353, 437, 1081, 1168, 1252}},
    {"page_end", u"</html>", routine_kind::entry, {283, 370, 444, 1098, 1185, 1259}},
};

class scraped_lines : public site_cases<std::tuple<page_case, line_case>> {};

TEST_P(scraped_lines, failure_names_the_pages_own_line) {
    const auto& [page, step] = GetParam();
    http_.serve(score_site_base + page.upstream, platform::encode_gbk(upstream_page(fixture_tables)));
    const auto out = test_support::run_page_failing_write(page.page_class, step.trigger);
    const auto column = std::ranges::find(pages, page.page_class, &page_case::page_class) - std::begin(pages);
    const int line = step.lines[static_cast<std::size_t>(column)];
    std::string routine = page.page_class + ".I_init";
    if (step.routine == routine_kind::menu) {
        routine = page.page_class + "." + page.menu_method;
    } else if (step.routine == routine_kind::footer && !page.english) {
        routine = page.page_class + ".a2dbottomI_init";
    }
    const std::string body = u8(out.body);
    // Exactly one entry is expected, so after a failing fragment the rest of the page must run
    // without a second report.
    EXPECT_EQ(out.log, (std::vector<std::string>{logged(test_support::refused_write_number, "Write refused", line,
                                                        routine)}));
    // The dot matters: "a2dfinish.a2dmenuI_init" ends with "I_init" but not with ".I_init", so it
    // counts as a fragment. An English footer failure takes this first branch and ends the page.
    if (routine.ends_with(".I_init")) {
        EXPECT_TRUE(body.ends_with(inline_error("Write refused", line, routine))) << body;
    } else {
        // A fragment reports its own failure and the page goes on.
        EXPECT_NE(body.find(inline_error("Write refused", line, routine)), std::string::npos) << body;
        EXPECT_TRUE(body.ends_with("</table>\r\n</body>\r\n</html>\r\n")) << body;
    }
}

// Runs 6 pages by 6 steps, 36 tests. gtest needs unique names made of letters, digits and
// underscores, so the page class and step name are joined, as in a2dfinish_title.
INSTANTIATE_TEST_SUITE_P(results, scraped_lines,
                         testing::Combine(testing::ValuesIn(pages), testing::ValuesIn(line_cases)),
                         [](const auto& info) {
                             return std::get<0>(info.param).page_class + "_" + std::get<1>(info.param).name;
                         });

// ---------------------------------------------------------------------------
// The print page

const std::u16string sales_upstream = u"比赛结果咨询";
const std::u16string sales_own = u"自动即时比分系统购买定做";
const std::u16string brand_upstream = u"知足球。";
// Replaces the upstream brand together with its full stop. The brand standing without the stop is
// not a match and has to come through unchanged.
const std::u16string brand_own = u"Lanmoor";
// The brand without its full stop, which stays.
const std::u16string brand_alone = brand_upstream.substr(0, brand_upstream.size() - 1);

// The upstream print table with every text that the page rewrites, and
// each in a form that it keeps: the host in other letter cases, the brand
// without its full stop, tabs, a lone LF, a character outside GB2312.
std::u16string upstream_print_page(std::u16string_view host, std::u16string_view sales, std::u16string_view brand) {
    // Builds both sides of the comparison: with the upstream's texts it is the document to serve,
    // with the site's own texts the expected output. Everything not passed in is the same in both,
    // so the page must relay it untouched, including the two other spellings of the host.
    std::u16string page = u"<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=gb2312\">\r\n";
    page += u"<title>";
    page += brand;
    page += u"</title><script src=\"http://";
    page += host;
    page += u"/print.js\"></script></head>\r\n<body>\t<a href='http://";
    page += host;
    page += u"/'>";
    page += host;
    page += u"</a> score.upstream.test SCORE.UPSTREAM.TEST\r\n<p>";
    page += sales;
    page += u"\t";
    page += brand_alone;
    page += u" \u8cfd\u7a0b</p>\n</body></html>";
    return page;
}

const std::string print_address = score_site_base + "data/mivo_table.htm";

struct print_case {
    const char* name;
    bool upstream_answers;
    std::string query;
};

void PrintTo(const print_case& c, std::ostream* os) { *os << c.name; }

// The query case carries an id, percent escapes and a plus sign, yet the same address must be
// requested and the same page written as with no query.
const print_case print_cases[] = {
    {"rewrites_exact_matches_only", true, ""},
    {"query_string_changes_nothing", true, "id=3&x=%D6%D0+y"},
    {"no_upstream_writes_nothing", false, ""},
};

class print_page_cases : public site_cases<print_case> {};

TEST_P(print_page_cases, relays_the_upstream_page_rebranded) {
    if (GetParam().upstream_answers) {
        const std::u16string upstream = upstream_print_page(u"Score.Upstream.test", sales_upstream, brand_upstream);
        http_.serve(print_address, platform::encode_gbk(upstream));
    }
    const auto out = test_support::run_page("a2dprint", GetParam().query);
    // With no upstream the body must be empty, while the content type stays text/html and nothing
    // is logged.
    const std::u16string expected =
        GetParam().upstream_answers ? upstream_print_page(u"results.site.test", sales_own, brand_own) : u"";
    EXPECT_EQ(u8(out.body), u8(expected));
    EXPECT_EQ(out.content_type, u"text/html");
    EXPECT_EQ(out.log, std::vector<std::string>{});
    EXPECT_EQ(http_.requested(), std::vector<std::string>{print_address});
}

INSTANTIATE_TEST_SUITE_P(print, print_page_cases, testing::ValuesIn(print_cases),
                         [](const auto& info) { return std::string(info.param.name); });

class print_page : public site_test {};

TEST_F(print_page, missing_extraction_component_leaves_only_the_error_text) {
    const without_extraction_component missing;
    const auto out = test_support::run_page("a2dprint");
    const std::string description = "ActiveX component can't create object";
    // The whole body is compared, not just its end: the component is created before the page
    // writes anything, so the report stands alone.
    EXPECT_EQ(u8(out.body), inline_error(description, 1516, "a2dprint.I_init"));
    EXPECT_EQ(out.log, (std::vector<std::string>{logged(429, description, 1516, "a2dprint.I_init")}));
}

}  // namespace
