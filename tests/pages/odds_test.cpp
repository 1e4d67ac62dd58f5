// The odds page and the odds data feed, run as the host runs them against
// an in-process upstream odds site. The expected page in
// odds_golden/a2dodds.html is the odds page for the fixture below, checked
// line by line against the page's table.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "kerbix/register.hpp"
#include "platform/codec.hpp"
#include "platform/registry.hpp"
#include "platform/settings.hpp"
#include "tests/support/fake_http.hpp"
#include "tests/support/page_run.hpp"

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
        platform::site_settings site;
        site.OddsSiteBase = u16(odds_site);
        site.OwnSiteHost = u"www.site.test";
        site.CopyrightLine = u"Copyright {host}";
        site.OddsNotice1 = u"odds taken from another site.";
        site.OddsNotice2 = u"another odds site can be named.";
        site.SellerContactQQ = u"12345";
        site.SellerContactPhone = u"010-1234567";
        site.FlashDownloadUrl = u"http://127.0.0.1:9/cabs/swflash.cab#version=6,0,0,0";
        platform::set_site(site);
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

std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    EXPECT_TRUE(in) << path;
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST_F(odds_pages, page_matches_golden) {
    serve("", upstream_odds_page);
    const auto out = run_page("a2dodds");
    const auto golden = std::filesystem::path(__FILE__).parent_path() / "odds_golden" / "a2dodds.html";
    EXPECT_EQ(u8(out.body), read_file(golden));
    EXPECT_EQ(out.content_type, u"text/html");
    EXPECT_TRUE(out.log.empty());
    EXPECT_EQ(http_.requested(), std::vector<std::string>{odds_site});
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

// An extraction object that fails at one member with the component's own
// number and description, as a broken component would.
class failing_extraction : public platform::object {
public:
    explicit failing_extraction(std::string member) : member_(std::move(member)) {}

    platform::variant get(std::string_view name) override {
        check(name);
        return platform::variant(u"");
    }
    void put(std::string_view name, platform::variant) override { check(name); }
    platform::variant call(std::string_view name, platform::arguments) override {
        check(name);
        return platform::variant(u"");
    }

private:
    void check(std::string_view name) const {
        if (platform::same_member_name(name, member_)) {
            throw platform::failure(1001, u"component broke");
        }
    }
    std::string member_;
};

struct failure_case {
    const char* name;
    const char* page;
    const char* member;  // the member that fails; nullptr: the object cannot be created
    int line;
};

void PrintTo(const failure_case& c, std::ostream* os) { *os << c.name; }

class page_failure : public odds_pages, public testing::WithParamInterface<failure_case> {
protected:
    void SetUp() override {
        odds_pages::SetUp();
        if (GetParam().member) {
            platform::objects().add("Tarvik.kerbix", [member = std::string(GetParam().member)] {
                return std::make_shared<failing_extraction>(member);
            });
        } else {
            platform::objects().remove("Tarvik.kerbix");
        }
    }
    void TearDown() override {
        kerbix_register(platform::objects());
        odds_pages::TearDown();
    }
};

// The number and description of the failure the case raises.
std::pair<std::int32_t, std::string> raised(const failure_case& c) {
    if (c.member) {
        return {1001, "component broke"};
    }
    try {
        platform::create_object(u"Tarvik.kerbix");
    } catch (const platform::failure& f) {
        return {f.number(), u8(f.description())};
    }
    ADD_FAILURE() << "the extraction component can still be created";
    return {};
}

TEST_P(page_failure, reports_its_line_and_ends_the_page) {
    const failure_case& c = GetParam();
    const auto out = run_page(c.page);
    const auto [number, description] = raised(c);
    const std::string line = std::to_string(c.line);
    const std::string routine = std::string(" Routine : ") + c.page + ".I_init";
    EXPECT_EQ(out.log, std::vector<std::string>{std::to_string(number) + " " + description + " LINE #" + line + routine});

    // What the page wrote before the failing step stays, then the inline
    // text ends the page: the odds page fails inside its content cell.
    const std::string inline_text = " Error " + description + " LINE" + line + routine;
    const std::string body = u8(out.body);
    ASSERT_TRUE(body.ends_with(inline_text)) << body;
    const std::string before = body.substr(0, body.size() - inline_text.size());
    if (std::string_view(c.page) == "a2dodds") {
        EXPECT_TRUE(before.ends_with(" <td height=\"59\" valign=\"top\">\r\n ")) << before;
    } else {
        EXPECT_EQ(before, "");
    }
}

INSTANTIATE_TEST_SUITE_P(
    odds, page_failure,
    testing::Values(failure_case{"odds_create", "a2dodds", nullptr, 1368},
                    failure_case{"odds_getUrl", "a2dodds", "getUrl", 1369},
                    failure_case{"odds_inputStr", "a2dodds", "inputStr", 1369},
                    failure_case{"odds_inputTag1", "a2dodds", "inputTag1", 1370},
                    failure_case{"odds_inputNum1", "a2dodds", "inputNum1", 1371},
                    failure_case{"odds_inputPos1", "a2dodds", "inputPos1", 1372},
                    failure_case{"odds_inputTag1Tag", "a2dodds", "inputTag1Tag", 1373},
                    failure_case{"odds_inputTag2", "a2dodds", "inputTag2", 1374},
                    failure_case{"odds_inputNum2", "a2dodds", "inputNum2", 1375},
                    failure_case{"odds_inputPos2", "a2dodds", "inputPos2", 1376},
                    failure_case{"odds_inputTag2Tag", "a2dodds", "inputTag2Tag", 1377},
                    failure_case{"odds_inputType", "a2dodds", "inputType", 1378},
                    failure_case{"odds_manage", "a2dodds", "manage", 1379},
                    failure_case{"odds_outPutStr", "a2dodds", "outPutStr", 1380},
                    failure_case{"feed_create", "a2dreadoddsdata", nullptr, 1619},
                    failure_case{"feed_getUrl", "a2dreadoddsdata", "getUrl", 1620}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
