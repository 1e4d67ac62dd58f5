// The odds page and the odds data feed, run as the host runs them against
// an in-process upstream odds site. Their whole expected output, and the
// line that each failing step reports, are checked in page_steps_test.cpp.

#include <gtest/gtest.h>

#include "platform/codec/codec.hpp"
#include "platform/host/page_settings.hpp"
#include "tests/support/fake_http.hpp"
#include "tests/support/page_run.hpp"
#include "tests/support/test_site.hpp"

namespace {

using test_support::run_page;
using test_support::u16;
using test_support::u8;

const std::string odds_site = "http://127.0.0.1:9/odds/";

// A small upstream odds page: a tips element and one odds table between
// markup that the page leaves out.
const std::string upstream_odds_page =
    "<html><body><font color=#003366>upstream brand</font>\r\n"
    "<table><tr><td><font color=#003366 id=\"oddstips\">\xe6\xb0\xb4\xe4\xbd\x8d</font></td></tr></table>\r\n"
    "<table bgColor=#ffa200 border=1><tr id=tr_31001><td id=td_131001 bgcolor=#FFFFC8>0.93</td></tr></table>\r\n"
    "<div id=htmlpankou>old odds</div><table><tr><td>after</td></tr></table></body></html>\r\n";

class odds_pages : public testing::Test {
protected:
    void SetUp() override {
        test_support::use_libraries();
        platform::set_site(test_support::test_site());
    }
    void TearDown() override { platform::set_site({}); }

    void serve(const std::string& path, const std::string& utf8_text) {
        http_.serve(odds_site + path, platform::encode_gbk(u16(utf8_text)));
    }

    test_support::fake_http http_;
};

// What the page wrote into its content cell after the single blank and
// before the inert comment block: the recoloured odds region.
std::u16string odds_region(const std::u16string& body) {
    const std::u16string cell_open = u"<td height=\"59\" valign=\"top\">\r\n ";
    const std::size_t start = body.find(cell_open);
    const std::size_t end = body.find(u"<!-- <DIV id=htmlpankou>");
    if (start == std::u16string::npos || end == std::u16string::npos) {
        ADD_FAILURE() << "no content cell in the page";
        return {};
    }
    return body.substr(start + cell_open.size(), end - start - cell_open.size());
}

std::size_t occurrences(std::u16string_view text, std::u16string_view part) {
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::u16string_view::npos; at = text.find(part, at + 1)) {
        ++count;
    }
    return count;
}

TEST_F(odds_pages, unreachable_upstream_still_writes_whole_page) {
    const auto out = run_page("a2dodds");
    const std::u16string& body = out.body;
    EXPECT_TRUE(out.log.empty());
    ASSERT_TRUE(body.ends_with(u"</html>\r\n"));
    EXPECT_EQ(odds_region(body), u"");

    // Everything from the single blank to the cell's end stands in the
    // content cell, in this order.
    const std::u16string_view in_cell[] = {
        u"<td height=\"59\" valign=\"top\">\r\n <!-- <DIV id=htmlpankou>",
        u"</SCRIPT>\r\n --><input type=\"hidden\" name=\"hiddenid\" value=\"\">\r\n",
        u"<input type=\"hidden\" name=\"idtm\" value=\"\">\r\n",
        u"<input type=\"hidden\" name=\"newzt\" value=\"1\">\r\n",
        u"<input type=\"hidden\" name=\"newzt2\" value=\"1\">\r\n",
        u"<input type=\"hidden\" name=\"rtm\" value=\"6\">\r\n",
        u"<span id=\"goalsound\"></span>\r\n<IFRAME name=bfhtm ",
        u"src='readOddsData.asp' width=1 height=1></IFRAME>\r\n<SCRIPT language=JavaScript>\r\nfunction bar()\r\n",
        u"setTimeout(\"bar();\",3000);\r\n</script>\r\n<SCRIPT language=JavaScript src=js/pec.js></script>\r\n\t </td>\r\n",
    };
    std::size_t at = 0;
    for (std::u16string_view piece : in_cell) {
        const std::size_t found = body.find(piece, at);
        ASSERT_NE(found, std::u16string::npos) << u8(piece);
        at = found + piece.size();
    }
    // The comment block closes only at its end.
    const std::size_t comment = body.find(u"<!-- <DIV id=htmlpankou>");
    EXPECT_EQ(body.find(u"-->", comment), body.find(u" --><input type=\"hidden\" name=\"hiddenid\"") + 1);
}

TEST_F(odds_pages, head_scripts_close_on_one_line) {
    const auto out = run_page("a2dodds");
    const std::u16string head = out.body.substr(0, out.body.find(u"<body"));
    EXPECT_EQ(occurrences(head, u"\r\n//--></script>\r\n"), 2u);
    EXPECT_EQ(occurrences(head, u"//-->"), 2u);
    EXPECT_NE(out.body.find(u" <tr>\r\n <td height=\"20\" bgcolor=\"#666666\"><table "), std::u16string::npos);
}

TEST_F(odds_pages, query_string_changes_nothing) {
    serve("", upstream_odds_page);
    const auto plain = run_page("a2dodds");
    const auto with_query = run_page("a2dodds", "id=31001&OddsSiteBase=http%3A%2F%2F127.0.0.2%2F&rtm=1");
    EXPECT_EQ(with_query.body, plain.body);
    EXPECT_EQ(http_.requested(), (std::vector<std::string>{odds_site, odds_site}));
}

struct recolour_case {
    const char* name;
    const char* upstream;  // inside the odds region
    const char* written;   // what the page writes for it
};

void PrintTo(const recolour_case& c, std::ostream* os) { *os << c.name; }

class recolouring : public odds_pages, public testing::WithParamInterface<recolour_case> {};

TEST_P(recolouring, replaces_exact_texts_only) {
    serve("", std::string("<p><font id=\"oddstips\">tips</font><table ") + GetParam().upstream +
                  "><tr><td>1</td></tr></table><div id=htmlpankou></div>");
    const auto out = run_page("a2dodds");
    EXPECT_EQ(u8(odds_region(out.body)),
              std::string("<font id=\"oddstips\">tips</font><table ") + GetParam().written + "><tr><td>1</td></tr></table>");
}

INSTANTIATE_TEST_SUITE_P(
    odds, recolouring,
    testing::Values(recolour_case{"table_colour", "bgColor=#ffa200 border=1", "bgColor=#6B6A79 border=0"},
                    recolour_case{"table_colour_upper_case", "BGCOLOR=#FFA200 border=1", "BGCOLOR=#FFA200 border=1"},
                    recolour_case{"table_colour_lower_case", "bgcolor=#ffa200 border=1", "bgcolor=#ffa200 border=1"},
                    recolour_case{"table_colour_other_border", "bgColor=#ffa200 border=2", "bgColor=#ffa200 border=2"},
                    recolour_case{"link_colour", "title=#003366", "title=#6600FF"},
                    recolour_case{"cell_colour", "bgcolor=#FFFFC8", "bgcolor=#FFCCFF"},
                    recolour_case{"cell_colour_lower_case", "bgcolor=#ffffc8", "bgcolor=#ffffc8"},
                    recolour_case{"every_occurrence", "a=#003366 b=#003366 c=#FFFFC8 d=#FFFFC8",
                                  "a=#6600FF b=#6600FF c=#FFCCFF d=#FFCCFF"}),
    [](const auto& info) { return std::string(info.param.name); });

struct feed_case {
    const char* name;
    bool served;
    const char* upstream;
    const char* query;
};

void PrintTo(const feed_case& c, std::ostream* os) { *os << c.name; }

class odds_feed : public odds_pages, public testing::WithParamInterface<feed_case> {};

// Markup, script and colours the other pages would rewrite all reach the
// frame as they are.
const char feed_document[] =
    "<html><head><script>parent.document.all.newzt.value=\"31001 0 A 1 H 0.5 0.93 0.97 0 0 1_A_\";</script>"
    "</head><body bgcolor=#003366>\xe6\xb0\xb4\xe4\xbd\x8d http://127.0.0.1:9/odds/</body></html>\r\n";

TEST_P(odds_feed, relays_upstream_unchanged) {
    if (GetParam().served) {
        serve("i.asp", GetParam().upstream);
    }
    const auto out = run_page("a2dreadoddsdata", GetParam().query);
    EXPECT_EQ(u8(out.body), GetParam().served ? GetParam().upstream : "");
    EXPECT_EQ(out.content_type, u"text/html");
    EXPECT_TRUE(out.log.empty());
    EXPECT_EQ(http_.requested(), std::vector<std::string>{odds_site + "i.asp"});
}

INSTANTIATE_TEST_SUITE_P(odds, odds_feed,
                         testing::Values(feed_case{"document", true, feed_document, ""},
                                         feed_case{"query_string_ignored", true, feed_document, "id=7&url=http%3A%2F%2F127.0.0.2%2F"},
                                         feed_case{"empty_upstream", true, "", ""},
                                         feed_case{"unreachable_upstream", false, "", ""}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
