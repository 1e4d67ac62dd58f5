// The results and fixtures pages: one scraped page layout (head, styles,
// the date-section script, banner, menu, the upstream region, footer)
// driven by a table of the six pages' parameters.
//
// Source lines are written as a2dfinish numbers them (198-284, its menu at
// 226-235); every other page starts at its own first line and, after the
// menu, runs one line shorter when its menu is the nine-line English one.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "fragments/fragments.hpp"
#include "pages/common/page.hpp"
#include "pages/results/results_regions.hpp"
#include "platform/host/page_settings.hpp"

namespace golvia {

namespace {

using platform::arguments;
using platform::variant;
using runtime::out_line;

// ---------------------------------------------------------------------------
// The six pages

enum class footer_row {
    bottom_fragment,  // a2dbottomI_init in its own cell
    english_block,    // the English pages' footer, part of I_init
};

struct scraped_edition {
    std::u16string_view class_name;
    std::u16string_view title_line;
    fragments::edition menu;
    std::u16string_view upstream_path;  // after ScoreSiteBase
    footer_row footer;
    fragments::copyright copyright;
    std::int32_t first_line;
};

// The Chinese editions share the traditional edition's title.
constexpr std::u16string_view results_title = u"<title>完场比分 Lanmoor足球自动即时比分系统 500元/套</title>";
constexpr std::u16string_view fixtures_title = u"<title>赛程安排 Lanmoor足球自动即时比分系统 500元/套</title>";

constexpr scraped_edition a2dfinish{u"a2dfinish", results_title, fragments::edition::traditional, u"last.html",
                                    footer_row::bottom_fragment, fragments::copyright::linked, 198};
constexpr scraped_edition a2dfinishcn{u"a2dfinishcn", results_title, fragments::edition::simplified, u"last_cn.html",
                                      footer_row::bottom_fragment, fragments::copyright::linked, 285};
constexpr scraped_edition a2dfinishen{u"a2dfinishen", u"<title>LastResults</title>", fragments::edition::english,
                                      u"last_en.html", footer_row::english_block, fragments::copyright::plain, 372};
constexpr scraped_edition a2dnext{u"a2dnext", fixtures_title, fragments::edition::traditional, u"data/fixture.htm",
                                  footer_row::bottom_fragment, fragments::copyright::linked, 1013};
constexpr scraped_edition a2dnextcn{u"a2dnextcn", fixtures_title, fragments::edition::simplified, u"data/fixture_cn.htm",
                                    footer_row::bottom_fragment, fragments::copyright::linked, 1100};
constexpr scraped_edition a2dnexten{u"a2dnexten", u"<title>Fixture</title>", fragments::edition::english,
                                    u"data/fixture_en.htm", footer_row::english_block, fragments::copyright::linked, 1187};

// The English menu ends without the Chinese menus' closing empty write.
constexpr std::int32_t menu_lines(fragments::edition menu) { return menu == fragments::edition::english ? 9 : 10; }
constexpr std::int32_t finish_menu_last_line = 235;

// The English footer block's lines; the page's closing rows follow it.
constexpr std::int32_t english_footer_lines = 6;

// ---------------------------------------------------------------------------
// Fixed lines, numbered as in a2dfinish

// 198-200; the edition's title line is 201.
constexpr out_line head_rows[] = {
    {198, u"<html>"},
    {199, u"<head>"},
    {200, u"<meta http-equiv=\"Content-Type\" content=\"text/html; charset=gb2312\">"},
};

// 202-225; the menu fragment (226-235) continues the cell opened at 225.
constexpr out_line frame_rows[] = {
    {202, u"</head>"},
    {203, u"<style>"},
    {204, u"body,table,td{font-size:9pt}"},
    {205, u"Input {"},
    {206, u" BACKGROUND-COLOR: #3399FF; BORDER-BOTTOM: #c9c9c9 1px solid; BORDER-LEFT: #c9c9c9 1px solid; BORDER-RIGHT: #c9c9c9 1px solid; BORDER-TOP: #c9c9c9 1px solid; COLOR: #2D476C; FONT-FAMILY: \"Arial\"; FONT-SIZE: 8pt"},
    {207, u"}"},
    {208, u"</style>"},
    {209, u"<link rel=\"stylesheet\" type=\"text/css\" href=\"js/style.css\">"},
    {210, u"<body leftmargin=\"0\" topmargin=\"0\">"},
    {211, u"<SCRIPT language=JavaScript>"},
    {212, u"var i,id;"},
    {213, u"function showfixall(){for(i=0;i<7;i++){document.all[\"fixdate\"+i].style.display='';document.all[\"showdate_\"+i].style.background='#FFFFFF';}}"},
    {214, u"function showfix(id){for(i=0;i<7;i++){if(i==id){document.all[\"fixdate\"+i].style.display='';document.all[\"showdate_\"+i].style.background='#FFF000';}else{document.all[\"fixdate\"+i].style.display='none';document.all[\"showdate_\"+i].style.background='#3399FF';}}}"},
    {215, u"function openplayer(addr){window.open(\"read.asp?id=\"+addr,\"mivoplayer\",\"width=380,height=300,scrollbars=1\")}"},
    {216, u"</SCRIPT>"},
    {217, u"<table width=\"778\" border=\"0\" align=\"center\" cellpadding=\"0\" cellspacing=\"0\" class=\"allcolor\">"},
    {218, u" <tr> "},
    {219, u" <td height=\"59\" background=\"images/top.jpg\">&nbsp;</td>"},
    {220, u" </tr>"},
    {221, u" <tr> "},
    {222, u" <td height=\"1\" background=\"images/dotline.gif\"></td>"},
    {223, u" </tr>"},
    {224, u" <tr>"},
    {225, u" <td height=\"20\" bgcolor=\"#666666\">", runtime::no_line_end},
};

// 236-243; the region (244-258) follows the blank of 243.
constexpr out_line content_rows[] = {
    {236, u"</td>"},
    {237, u" </tr>"},
    {238, u" <tr>"},
    {239, u" <td height=\"1\" background=\"images/dotline.gif\"></td>"},
    {240, u" </tr>"},
    {241, u" <tr> "},
    {242, u" <td height=\"59\" align=center>"},
    {243, u" ", runtime::no_line_end},
};

// 259-261.
constexpr out_line footer_row_rows[] = {
    {259, u" </td>"},
    {260, u" </tr>"},
    {261, u" <tr> "},
};

// 262 and 279: the cell around the bottom fragment (263-278).
constexpr std::u16string_view bottom_cell = u" <td height=\"59\" bgcolor=\"#FFFFFF\">";
constexpr std::u16string_view bottom_cell_close = u"</td>";

// 280-283; on the English pages they follow the English footer block.
constexpr std::u16string_view closing_rows[] = {
    u" </tr>",
    u"</table>",
    u"</body>",
    u"</html>",
};

// ---------------------------------------------------------------------------
// The page, one class per row of the table

class scraped_page : public runtime::frame {
public:
    explicit scraped_page(const scraped_edition& edition) : frame(edition.class_name), edition_(edition) {}

    static std::vector<page_method<scraped_page>> methods(const scraped_edition& edition) {
        return edition_methods<scraped_page>(
            edition.menu, &scraped_page::menu_fragment,
            edition.footer == footer_row::bottom_fragment ? &scraped_page::bottom_fragment : nullptr);
    }

protected:
    void write_page();

private:
    variant menu_fragment(arguments) {
        run_method(fragments::menu_method(edition_.menu),
                   [this] { fragments::write_menu(*this, edition_.menu, line(226)); });
        return {};
    }

    variant bottom_fragment(arguments) {
        run_method(fragments::bottom_method,
                   [this] { fragments::write_bottom(*this, edition_.copyright, line(263)); });
        return {};
    }

    // This page's number for a2dfinish's source line.
    std::int32_t line(std::int32_t finish_line) const {
        std::int32_t own = finish_line - a2dfinish.first_line + edition_.first_line;
        if (finish_line > finish_menu_last_line) {
            own -= menu_lines(a2dfinish.menu) - menu_lines(edition_.menu);
        }
        return own;
    }

    void write_rows(std::span<const out_line> rows) {
        write_lines(rows, [this](std::int32_t finish_line) { return line(finish_line); });
    }

    void write_closing_rows(std::int32_t first_line) {
        for (std::u16string_view text : closing_rows) {
            write_line(first_line++, text);
        }
    }

    const scraped_edition& edition_;
};

void scraped_page::write_page() {
    write_rows(head_rows);
    write_line(line(201), edition_.title_line);
    write_rows(frame_rows);
    menu_fragment({});
    write_rows(content_rows);

    at(line(244));
    const variant address(platform::joined({platform::site().score_site_base, edition_.upstream_path}));
    fetch_and_extract(line(245), line(246), address, results::results_tables, runtime::region_use::write);
    write_rows(footer_row_rows);

    if (edition_.footer == footer_row::bottom_fragment) {
        write(line(262), bottom_cell);
        bottom_fragment({});
        write_line(line(279), bottom_cell_close);
        write_closing_rows(line(280));
        write(line(284), std::u16string_view());
    } else {
        fragments::write_english_footer(*this, edition_.copyright, line(262));
        write_closing_rows(line(262) + english_footer_lines);
    }
}

}  // namespace

GOLVIA_PAGE(scraped_page, a2dfinish);
GOLVIA_PAGE(scraped_page, a2dfinishcn);
GOLVIA_PAGE(scraped_page, a2dfinishen);
GOLVIA_PAGE(scraped_page, a2dnext);
GOLVIA_PAGE(scraped_page, a2dnextcn);
GOLVIA_PAGE(scraped_page, a2dnexten);

}  // namespace golvia
