#include <gtest/gtest.h>

#include <optional>

#include "platform/codec/codec.hpp"
#include "platform/components/registration.hpp"
#include "platform/host/page_settings.hpp"
#include "platform/object/registry.hpp"
#include "tests/support/fake_http.hpp"
#include "tests/support/fake_upstream.hpp"
#include "tests/support/page_run.hpp"
#include "tests/support/test_site.hpp"

namespace {

using test_support::run_page;
using test_support::u8;

const std::u16string no_data = u"暂时还没有数据";
const std::u16string related_links = u":::相关连接:::";

std::string base() { return u8(platform::site().score_site_base); }

// Upstream pages are served in code page 936, as the upstream site sends them.
std::string gbk(std::u16string_view text) { return platform::encode_gbk(text); }

void use_test_site() { platform::set_site(test_support::test_site()); }

// ---------------------------------------------------------------------------
// The match number in the query decides whether anything is fetched.

struct match_number_page {
    const char* class_name;
    const char* upstream_path;
    std::u16string no_data_in_place;
};

const match_number_page match_number_pages[] = {
    {"a2ddata", "match_info/", u"<center>\r\n" + no_data + u"</center>\r\n"},
    {"a2dread", "goalplayer/mivo_", u"<title>进球名单 Lanmoor足球自动即时比分系统 500元/套</title>" u"\r\n" + no_data},
};

struct id_case {
    const char* name;
    std::string_view query;
    bool numeric;
    std::string id_in_address;
};

void PrintTo(const id_case& c, std::ostream* os) { *os << c.name; }

class match_number : public testing::TestWithParam<id_case> {};

TEST_P(match_number, fetches_numbers_only) {
    use_test_site();
    const id_case& c = GetParam();
    for (const match_number_page& page : match_number_pages) {
        SCOPED_TRACE(page.class_name);
        test_support::fake_http upstream;
        const test_support::page_output out = run_page(page.class_name, c.query);
        if (c.numeric) {
            EXPECT_EQ(upstream.requested(),
                      std::vector<std::string>{base() + page.upstream_path + c.id_in_address + ".htm"});
            EXPECT_EQ(out.body.find(no_data), std::u16string::npos);
        } else {
            EXPECT_TRUE(upstream.requested().empty());
            EXPECT_NE(out.body.find(page.no_data_in_place), std::u16string::npos) << u8(out.body);
        }
        EXPECT_TRUE(out.log.empty());
    }
}

INSTANTIATE_TEST_SUITE_P(
    match_pages, match_number,
    testing::Values(id_case{"digits", "id=12345", true, "12345"}, id_case{"other_digits", "id=678", true, "678"},
                    id_case{"letter", "id=12a", false, ""}, id_case{"semicolon", "id=1;2", false, ""},
                    id_case{"empty", "id=", false, ""}, id_case{"absent", "", false, ""},
                    // The page hands the blanks on as they came; the HTTP
                    // client percent-encodes them on the wire.
                    id_case{"blanks_around", "id=+7+", true, " 7 "}, id_case{"plus", "id=%2B3", true, "+3"},
                    id_case{"minus_fraction", "id=-2.5", true, "-2.5"}, id_case{"exponent", "id=1e5", false, ""},
                    id_case{"tab_before", "id=%097", false, ""},
                    id_case{"hexadecimal", "id=%26H10", false, ""}, id_case{"thousands", "id=1%2C000", false, ""},
                    id_case{"given_twice", "id=1&id=2", false, ""}),
    [](const auto& info) { return std::string(info.param.name); });

// Through the real HTTP client: the blanks that a number may carry around
// it reach the upstream percent-encoded, never raw.
TEST(match_number_on_the_wire, blanks_are_escaped) {
    test_support::use_libraries();
    platform::register_components(platform::objects());
    test_support::fake_upstream upstream;
    platform::site_settings site;
    site.score_site_base = platform::from_utf8(upstream.url("/score/"));
    platform::set_site(site);
    for (const match_number_page& page : match_number_pages) {
        run_page(page.class_name, "id=+7+");
    }
    platform::set_site(platform::site_settings{});
    std::vector<std::string> targets;
    for (const test_support::upstream_request& request : upstream.requests()) {
        targets.push_back(request.target);
    }
    EXPECT_EQ(targets, (std::vector<std::string>{"/score/match_info/%207%20.htm", "/score/goalplayer/mivo_%207%20.htm"}));
}

// ---------------------------------------------------------------------------
// Match information page

struct match_information_case {
    const char* name;
    std::optional<std::u16string> upstream;  // nothing: the upstream does not answer
    std::u16string region;
};

void PrintTo(const match_information_case& c, std::ostream* os) { *os << c.name; }

class match_information : public testing::TestWithParam<match_information_case> {};

TEST_P(match_information, writes_region_in_centre_cell) {
    use_test_site();
    const match_information_case& c = GetParam();
    test_support::fake_http upstream;
    if (c.upstream) {
        upstream.serve(base() + "match_info/12345.htm", gbk(*c.upstream));
    }
    const test_support::page_output out = run_page("a2ddata", "id=12345");
    EXPECT_NE(out.body.find(u"<center>\r\n" + c.region + u"</center>\r\n </td>\r\n"), std::u16string::npos)
        << u8(out.body);
    EXPECT_TRUE(out.body.ends_with(u"</td>\r\n </tr>\r\n </table>\r\n</body>\r\n</html>\r\n"));
    EXPECT_TRUE(out.log.empty());
}

INSTANTIATE_TEST_SUITE_P(
    match_pages, match_information,
    testing::Values(
        match_information_case{
            "two_starts_take_the_first",
            u"<html><body><table width='668'><tr><td>first</td></tr></table>"
            u"<table width='668'><tr><td>second</td></tr></table><p>" +
                related_links + u"</p><table><tr><td>links</td></tr></table></body></html>",
            u"<table width='668'><tr><td>first</td></tr></table><table width='668'><tr><td>second</td></tr></table>"},
        match_information_case{
            "animations_point_to_own_files",
            u"<div><table width='668'><tr><td><embed src='/swf/match_one.swf'><embed src='/swf/match_vs.swf'>"
            u"<embed src='/SWF/Match_One.swf'><embed src='/swf/match_one.swf'></td></tr></table>" +
                related_links + u"</div>",
            u"<table width='668'><tr><td><embed src='images/data2.swf'><embed src='images/data1.swf'>"
            u"<embed src='/SWF/Match_One.swf'><embed src='images/data2.swf'></td></tr></table>"},
        match_information_case{"no_related_links", u"<html><body><table width='668'><tr><td>x</td></tr></table></body></html>",
                               u""},
        match_information_case{"upstream_dead", std::nullopt, u""}),
    [](const auto& info) { return std::string(info.param.name); });

// The page's own rows hold the top banner, the simplified menu and the
// footer with the plain copyright line, in this order.
TEST(match_information_page, frames_the_region) {
    use_test_site();
    test_support::fake_http upstream;
    const std::u16string body = run_page("a2ddata", "id=12a").body;
    std::u16string copyright = platform::site().copyright_line;
    copyright.replace(copyright.find(u"{host}"), 6, platform::site().own_site_host);
    const std::u16string in_order[] = {
        u"<html><head>",
        u"<body onload=\"top.window.focus()\"",
        u" <td bgcolor=\"#FFFFFF\"><table width=\"100%\" border=\"0\" align=\"center\"",
        u"</table>\r\n</td>\r\n </tr>\r\n",
        u" <td height=\"20\" bgcolor=\"#666666\"><table width=\"100%\"",
        u"<a href=\"index_cn.asp\">",
        u"</table>\r\n</td>\r\n </tr>\r\n",
        u"<center>\r\n" + no_data + u"</center>\r\n",
        u" <tr>\r\n <td><table width=\"100%\"",
        u"<br>\r\n " + copyright + u"\r\n",
        u"</table>\r\n</td>\r\n </tr>\r\n </table>\r\n</body>\r\n</html>\r\n",
    };
    std::size_t from = 0;
    for (const std::u16string& piece : in_order) {
        const std::size_t at = body.find(piece, from);
        ASSERT_NE(at, std::u16string::npos) << u8(piece) << " after " << from << " in\n" << u8(body);
        from = at + piece.size();
    }
    EXPECT_EQ(from, body.size());
}

// A failing step ends the page with the report naming its own line.
TEST(match_information_page, unregistered_component_ends_the_page) {
    use_test_site();
    test_support::use_libraries();
    test_support::fake_http upstream;
    const test_support::page_output out = [] {
        const test_support::without_extraction_component unregistered;
        return run_page("a2ddata", "id=12345");
    }();
    EXPECT_TRUE(out.body.ends_with(u"<center>\r\n Error ActiveX component can't create object LINE137 Routine : a2ddata.I_init"))
        << u8(out.body);
    EXPECT_EQ(out.log, std::vector<std::string>{"429 ActiveX component can't create object LINE #137 Routine : a2ddata.I_init"});
    EXPECT_TRUE(upstream.requested().empty());
}

// ---------------------------------------------------------------------------
// Goal scorers page

const std::u16string goal_scorers_head =
    u"<html><head><meta http-equiv=\"Content-Language\" content=\"zh-cn\">\r\n"
    u"<meta http-equiv=\"Content-Type\" content=\"text/html; charset=gb2312\">\r\n"
    u"<meta http-equiv=\"Expires\" content=\"now\"><meta http-equiv=\"pragma\" content=\"no-cache\">\r\n"
    u"<title>进球名单 Lanmoor足球自动即时比分系统 500元/套</title>" u"\r\n";

struct goal_scorers_case {
    const char* name;
    std::string_view query;
    std::optional<std::u16string> upstream;  // nothing: the upstream does not answer
    std::u16string after_head;
    std::vector<std::string> log;
};

void PrintTo(const goal_scorers_case& c, std::ostream* os) { *os << c.name; }

class goal_scorers : public testing::TestWithParam<goal_scorers_case> {};

TEST_P(goal_scorers, writes_head_then_rebranded_region) {
    use_test_site();
    const goal_scorers_case& c = GetParam();
    test_support::fake_http upstream;
    if (c.upstream) {
        upstream.serve(base() + "goalplayer/mivo_678.htm", gbk(*c.upstream));
    }
    const test_support::page_output out = run_page("a2dread", c.query);
    EXPECT_EQ(u8(out.body), u8(goal_scorers_head + c.after_head));
    EXPECT_EQ(out.log, c.log);
}

INSTANTIATE_TEST_SUITE_P(
    match_pages, goal_scorers,
    testing::Values(
        goal_scorers_case{"host_replaced_other_case_kept", "id=678",
                          u"<html><head><title>t</title><style>b{}</style></head><body>"
                          u"Score.Example.com score.example.com Score.Example.com/x</body></html>",
                          u"<style>b{}</style></head><body>www.site.test score.example.com www.site.test/x"
                          u"</body></html>",
                          {}},
        goal_scorers_case{"logo_rebranded", "id=678",
                          u"<style></style><font face='Arial' color=#cc0033>" u"知</font><font face='Arial' color=#cc0066>足</font><font face='Arial' color=#cc6699>球" u"</font></html>",
                          u"<style></style><font face='Arial' color=#cc0033>" u"自动足球即时比分" u"</font></html>",
                          {}},
        goal_scorers_case{"images_path", "id=678",
                          u"<style>td{background:url(../images/bg.gif)}</style><img src='../images/a.gif'></html>",
                          u"<style>td{background:url(images/bg.gif)}</style><img src='images/a.gif'></html>",
                          {}},
        goal_scorers_case{"first_html_end", "id=678", u"<head><style></style></head>a</html>b</html>",
                          u"<style></style></head>a</html>", {}},
        goal_scorers_case{"no_html_end", "id=678", u"<html><head><style>td{}</style></head><body>x</body>",
                          u" Error Invalid procedure call or argument LINE1612 Routine : a2dread.I_init",
                          {"5 Invalid procedure call or argument LINE #1612 Routine : a2dread.I_init"}},
        goal_scorers_case{"upstream_dead", "id=678", std::nullopt, u"", {}},
        goal_scorers_case{"not_numeric", "id=678x", u"<style></style></html>", no_data, {}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
