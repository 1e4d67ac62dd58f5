// The shared layout fragments as the pages write them: where they join the
// page's own lines, what the footers carry, and how a failure inside a
// fragment is reported while the page goes on.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/host/page_settings.hpp"
#include "tests/support/failing_write.hpp"
#include "tests/support/fake_http.hpp"
#include "tests/support/page_run.hpp"

namespace {

using test_support::u8;

class fragments_test : public testing::Test {
protected:
    void SetUp() override { platform::set_site(platform::site_settings{}); }
    // No upstream answers: the pages come out with empty regions.
    test_support::fake_http http_;
};

// The exact opening tag of the menu's cell. menu_of uses it as its anchor, so a changed attribute
// makes the menu count as absent.
const std::string menu_cell = "<td height=\"20\" bgcolor=\"#666666\">";
const std::string bottom_cell = "<td height=\"59\" bgcolor=\"#FFFFFF\">";

// Cuts the menu out of a page, from the opening of its cell through the first table end that is
// followed by the cell's end. Gives an empty string when either is absent, so callers have to rule
// out emptiness before they compare two menus.
std::string menu_of(const std::string& body) {
    const auto begin = body.find(menu_cell);
    const std::string end = "</table>\r\n</td>\r\n";
    const auto stop = body.find(end, begin);
    // Checking after both searches is enough: a search that starts at npos finds nothing and gives
    // npos again.
    if (begin == std::string::npos || stop == std::string::npos) {
        return {};
    }
    return body.substr(begin, stop + end.size() - begin);
}

struct page_case {
    const char* page_class;
    bool chinese_footer;  // bottom fragment with counter and telephone, or the English block
};

const page_case pages[] = {
    {"a2dindex", true},
    {"a2dindexcn", true},
    {"a2dindexen", false},
};

TEST_F(fragments_test, fragments_continue_the_line_of_their_enclosing_cell) {
    for (const page_case& page : pages) {
        SCOPED_TRACE(page.page_class);
        const std::string body = u8(test_support::run_page(page.page_class).body);
        // The table must follow the cell's tag directly; a line break between them would change
        // the page's bytes and fail here.
        EXPECT_NE(body.find(menu_cell + "<table"), std::string::npos);
        EXPECT_NE(body.find("\r\n <p></p> </div></td>\r\n"), std::string::npos);
        if (page.chinese_footer) {
            EXPECT_NE(body.find(bottom_cell + "<table"), std::string::npos);
        }
    }
}

TEST_F(fragments_test, only_the_chinese_footer_carries_counter_and_telephone) {
    const platform::site_settings& s = platform::site();
    for (const page_case& page : pages) {
        SCOPED_TRACE(page.page_class);
        const std::string body = u8(test_support::run_page(page.page_class).body);
        // Comparing "found" with the flag tests both directions: the counter script has to be
        // there in the Chinese editions and absent from the English one.
        EXPECT_EQ(body.find(" src=\"" + u8(s.counter_script_url) + "\"> \r\n") != std::string::npos, page.chinese_footer);
        EXPECT_EQ(body.find(u8(s.seller_contact_phone)) != std::string::npos, page.chinese_footer);
        // Unlike the telephone, this contact is expected in all three editions.
        EXPECT_NE(body.find("size=\"3\">" + u8(s.seller_contact_qq) + "</font>"), std::string::npos);
    }
}

TEST_F(fragments_test, editions_differ_and_share_the_odds_and_print_links) {
    const std::string traditional = menu_of(u8(test_support::run_page("a2dindex").body));
    const std::string simplified = menu_of(u8(test_support::run_page("a2dindexcn").body));
    const std::string english = menu_of(u8(test_support::run_page("a2dindexen").body));
    // Only this menu needs the check here: an empty simplified or English menu would fail the link
    // searches in the loop below.
    ASSERT_FALSE(traditional.empty());
    EXPECT_NE(traditional, simplified);
    EXPECT_NE(simplified, english);
    for (const std::string* menu : {&traditional, &simplified, &english}) {
        EXPECT_NE(menu->find("<a href=\"odds.asp\">"), std::string::npos);
        EXPECT_NE(menu->find("<a href=\"print.asp\" target=\"_blank\">"), std::string::npos);
        // Equal first and last positions mean a single occurrence, so the print link is the one
        // link in the menu that opens a new window.
        EXPECT_EQ(menu->find("target=\"_blank\""), menu->rfind("target=\"_blank\""));
    }
    // The editions also differ in layout: the English menu has a fixed width, while the
    // traditional one fills its cell.
    EXPECT_NE(english.find("<table width=\"776\""), std::string::npos);
    EXPECT_NE(traditional.find("<table width=\"100%\""), std::string::npos);
}

// Every page of one edition writes the same menu.
TEST_F(fragments_test, pages_of_one_edition_write_the_same_menu) {
    // Pairs a page with the index page of its edition, whose menu serves as the reference.
    struct same_menu {
        const char* page_class;
        const char* query;
        const char* edition_page;
    };
    const same_menu cases[] = {
        {"a2dfinish", "", "a2dindex"},   {"a2dnext", "", "a2dindex"},         {"a2dodds", "", "a2dindex"},
        {"a2dfinishcn", "", "a2dindexcn"}, {"a2dnextcn", "", "a2dindexcn"},   {"a2ddata", "id=12345", "a2dindexcn"},
        {"a2dfinishen", "", "a2dindexen"}, {"a2dnexten", "", "a2dindexen"},
    };
    for (const same_menu& c : cases) {
        SCOPED_TRACE(c.page_class);
        const std::string menu = menu_of(u8(test_support::run_page(c.page_class, c.query).body));
        // Without this, two pages that both lack a menu would compare equal and pass.
        EXPECT_FALSE(menu.empty());
        EXPECT_EQ(menu, menu_of(u8(test_support::run_page(c.edition_page).body)));
    }
}

// The match information page and the English results page name the host
// without the link; the other footers link it.
TEST_F(fragments_test, footers_show_the_copyright_line_plain_or_linked) {
    struct copyright_case {
        const char* page_class;
        const char* query;
        bool linked;
    };
    const copyright_case cases[] = {
        {"a2ddata", "id=12345", false}, {"a2dfinishen", "", false}, {"a2dnexten", "", true},
        {"a2dfinish", "", true},        {"a2dindexen", "", true},
    };
    const platform::site_settings& s = platform::site();
    // Spelled with single quotes, as the footer writes it, because the search below is for the
    // exact text.
    const std::string link = "<a href='" + u8(s.seller_site_url) + "' target='_blank'><font color='#3333FF'>" +
                             u8(s.own_site_host) + "</font></a>";
    for (const copyright_case& c : cases) {
        SCOPED_TRACE(c.page_class);
        std::string line = u8(s.copyright_line);
        // "{host}" is six characters long. If the setting had no such placeholder, find would give
        // npos and replace would throw std::out_of_range, so the test could not pass by accident.
        line.replace(line.find("{host}"), 6, c.linked ? link : u8(s.own_site_host));
        const std::string body = u8(test_support::run_page(c.page_class, c.query).body);
        EXPECT_NE(body.find("<br>\r\n " + line), std::string::npos);
        // The single quotes matter: the menu's print link writes target="_blank" with double
        // quotes and is not counted, so this looks for the footer's link alone.
        EXPECT_EQ(body.find("target='_blank'") != std::string::npos, c.linked);
    }
}

TEST_F(fragments_test, top_fragment_continues_the_line_of_its_cell) {
    const std::string body = u8(test_support::run_page("a2ddata", "id=12345").body);
    EXPECT_NE(body.find(" <td bgcolor=\"#FFFFFF\"><table width=\"100%\" border=\"0\" align=\"center\""),
              std::string::npos);
}

// A failure inside a fragment is reported under the class's routine for it,
// at the fragment's line in that class; the page closes the cell and goes on.
struct failure_case {
    const char* name;
    const char* page_class;
    std::u16string_view trigger;
    const char* routine;
    int line;
};

// googletest finds this overload by argument-dependent lookup and prints the case's name instead
// of the raw bytes of the struct.
void PrintTo(const failure_case& c, std::ostream* os) { *os << c.name; }

// Parameterized tests need their own base class, so the set-up of fragments_test is repeated here.
class fragment_failures : public testing::TestWithParam<failure_case> {
protected:
    void SetUp() override { platform::set_site(platform::site_settings{}); }
    test_support::fake_http http_;
};

TEST_P(fragment_failures, are_reported_by_the_fragment_and_the_page_goes_on) {
    const failure_case& c = GetParam();
    const auto out = test_support::run_page_failing_write(c.page_class, c.trigger);
    const std::string where = " LINE" + std::to_string(c.line) + " Routine : " + c.routine;
    // Comparing the whole vector also proves that the failure is logged once and that nothing else
    // is logged after it.
    EXPECT_EQ(out.log, (std::vector<std::string>{std::to_string(test_support::refused_write_number) +
                                                " Write refused LINE #" + std::to_string(c.line) + " Routine : " +
                                                c.routine}));
    const std::string body = u8(out.body);
    // The cell's end right after the message shows that control came back to the page, which
    // closed the cell it had opened around the fragment.
    EXPECT_NE(body.find(" Error Write refused" + where + "</td>\r\n"), std::string::npos) << body;
    // The rest of the page is still written, down to its last line.
    EXPECT_TRUE(body.ends_with("</html>\r\n"));
}

// A trigger has to pick out the intended write. "target='_blank'" with single quotes passes over
// the menu's double-quoted print link, so the refusal comes in the bottom fragment at 621 and not
// earlier in the menu. The line numbers are part of the expected output and do not follow from
// anything in this table.
const failure_case failure_cases[] = {
    {"traditional_menu_results_cell", "a2dindex", u"finish.asp", "a2dindex.a2dmenuI_init", 503},
    {"traditional_menu_print_cell", "a2dindex", u"print.asp", "a2dindex.a2dmenuI_init", 506},
    {"simplified_menu_print_cell", "a2dindexcn", u"print.asp", "a2dindexcn.a2dmenucnI_init", 700},
    {"english_menu_first_cell", "a2dindexen", u">LiveScore<", "a2dindexen.a2dmenuenI_init", 889},
    {"english_menu_print_cell", "a2dindexen", u"print.asp", "a2dindexen.a2dmenuenI_init", 893},
    {"traditional_bottom_copyright", "a2dindex", u"target='_blank'", "a2dindex.a2dbottomI_init", 621},
    {"traditional_bottom_counter", "a2dindex", u"counter.js", "a2dindex.a2dbottomI_init", 625},
    {"simplified_bottom_paragraph", "a2dindexcn", u" <p></p>", "a2dindexcn.a2dbottomI_init", 822},
};

// The name becomes part of the test's name, so it has to be unique and made of letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(fragments, fragment_failures, testing::ValuesIn(failure_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// The English footer block belongs to the page's own I_init: a failure in
// it ends the page.
TEST_F(fragments_test, failure_in_english_footer_ends_the_page) {
    const auto out = test_support::run_page_failing_write("a2dindexen", u"Buy or Order");
    EXPECT_EQ(out.log, (std::vector<std::string>{std::to_string(test_support::refused_write_number) +
                                                " Write refused LINE #1005 Routine : a2dindexen.I_init"}));
    // The body ends with the message itself: neither a cell end nor "</html>" follows, in contrast
    // to a failure inside a fragment.
    EXPECT_TRUE(u8(out.body).ends_with(" Error Write refused LINE1005 Routine : a2dindexen.I_init"));
}

}  // namespace
