// The match information page: the block of match tables cut out of the
// upstream page of one match, in the site's frame with the top banner, the
// simplified-Chinese menu and the Chinese footer.

#include <span>

#include "fragments/fragments.hpp"
#include "pages/match/match_page.hpp"

namespace golvia {

namespace {

using namespace std::string_view_literals;
using platform::arguments;
using platform::variant;
using runtime::out_line;

constexpr out_line head_lines[] = {
    {90, u"<html><head><meta http-equiv=\"Content-Language\" content=\"zh-cn\">"},
    {91, u"<meta http-equiv=\"Content-Type\" content=\"text/html; charset=gb2312\">"},
    {92, u"<meta http-equiv=\"Expires\" content=\"now\"><meta http-equiv=\"pragma\" content=\"no-cache\">"},
    {93, u"<title>比赛资料 Lanmoor足球自动即时比分系统 500元/套</title>"},
    {94, u"<style>"},
    {95, u"td,a{font-family:宋体;font-size:9pt;text-align:center;}"},
    {96, u"A { text-decoration:none;color:#ffffff}"},
    {97, u"A:hover { COLOR:#ff0000;TEXT-DECORATION:underline}"},
    {98, u"</style>"},
    {99, u"</head>"},
    {100, u"<body onload=\"top.window.focus()\" bgcolor=#000080 topmargin=0 leftmargin=0 rightmargin=0>"},
    {101, u"<table width=\"670\" border=\"0\" align=\"center\" cellpadding=\"0\" cellspacing=\"0\" class=\"allcolor\">"},
    {102, u" <tr> "},
    {103, u" <td bgcolor=\"#FFFFFF\">", runtime::no_line_end},
};

constexpr out_line menu_row[] = {
    {109, u"</td>"},
    {110, u" </tr>"},
    {111, u" <tr> "},
    {112, u" <td height=\"1\" background=\"images/dotline.gif\"></td>"},
    {113, u" </tr>"},
    {114, u" <tr>"},
    {115, u" <td height=\"20\" bgcolor=\"#666666\">", runtime::no_line_end},
};

constexpr out_line centre_cell[] = {
    {126, u"</td>"},
    {127, u" </tr>"},
    {128, u" <tr>"},
    {129, u" <td height=\"1\" background=\"images/dotline.gif\"></td>"},
    {130, u" </tr>"},
    {131, u" <tr> "},
    {132, u" <td height=\"59\" align=center bgcolor=\"#FFFFFF\">"},
    {133, u"<center>"},
};

constexpr out_line footer_row[] = {
    {154, u"</center>"},
    {155, u" </td>"},
    {156, u" </tr>"},
    {157, u"</table>"},
    {158, u"<table width=\"100%\" border=\"0\" cellspacing=\"0\" cellpadding=\"0\">"},
    {159, u" <tr>"},
    {160, u" <td>", runtime::no_line_end},
};

constexpr out_line closing_lines[] = {
    {177, u"</td>"},
    {178, u" </tr>"},
    {179, u" </table>"},
    {180, u"</body>"},
    {181, u"</html>"},
};

// The block of match tables, from the last tag opening before width='668'
// through the last </table> before the related links heading, its two
// animations pointed to the site's own files.
constexpr runtime::rewrite own_animations[] = {
    {u"/swf/match_one.swf", u"images/data2.swf"},
    {u"/swf/match_vs.swf", u"images/data1.swf"},
};
constexpr runtime::extraction_rule match_tables{
    {u"width='668'", 1, u"-", u"<"}, {u":::相关连接:::", 1, u"-", u"</table>"}, 2, own_animations};

// 79 is the base for the shared code's line numbers: include_method writes at 79 + 10 = 89, and
// checkinputisnum reports 80, 81 and 83. Changing it shifts all of them, so it has to stay in step
// with head_lines.
constexpr match_row a2ddata{u"a2ddata", 79};

class match_information : public match_page {
public:
    explicit match_information(const match_row& row) : match_page(row) {}

    // The table has static storage, so the returned span stays valid after the call.
    static std::span<const page_method<match_information>> methods(const match_row&) {
        static constexpr page_method<match_information> table[] = {
            {include_method_name, &match_information::include_method},
            {fragments::top_method, &match_information::top_fragment},
            {fragments::menu_method(fragments::edition::simplified), &match_information::menu_fragment},
            {fragments::bottom_method, &match_information::bottom_fragment},
        };
        return table;
    }

protected:
    // A cell opened by one array is closed by the next, with the banner, menu, region or footer
    // written in between. The calls therefore have to keep this order, and their line numbers rise
    // from 89 to 182.
    void write_page() {
        include_method({});
        write_lines(head_lines);
        top_fragment({});
        write_lines(menu_row);
        menu_fragment({});
        write_lines(centre_cell);
        write_match_region(134, u"match_info/", match_tables, 152);
        write_lines(footer_row);
        bottom_fragment({});
        write_lines(closing_lines);
        write(182, u""sv);
    }

private:
    // Runs under the same name that the methods table lists, so the two must agree. The returned
    // variant is empty; the written output is the result.
    variant top_fragment(arguments) {
        run_method(fragments::top_method, [&] { fragments::write_top(*this, 104); });
        return {};
    }

    variant menu_fragment(arguments) {
        run_method(fragments::menu_method(fragments::edition::simplified),
                   [&] { fragments::write_menu(*this, fragments::edition::simplified, 116); });
        return {};
    }

    variant bottom_fragment(arguments) {
        run_method(fragments::bottom_method,
                   [&] { fragments::write_bottom(*this, fragments::copyright::plain, 161); });
        return {};
    }
};

}  // namespace

GOLVIA_PAGE(match_information, a2ddata);

}  // namespace golvia
