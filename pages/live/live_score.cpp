// The live score page in its three editions: "index.asp" (a2dindex,
// traditional Chinese), "index_cn.asp" (a2dindexcn, simplified Chinese) and
// "index_en.asp" (a2dindexen, English).
//
// One routine writes every edition. It is numbered with the traditional
// edition's source lines; each edition shifts them by its own numbering
// table, and the few runs that an edition words or breaks differently are
// rows of the edition table. Per view the page fetches two upstream
// resources, the live page of its language and the score script, and cuts
// four regions out of them:
//   A  the match selection layer (the upstream host name rewritten to ours)
//   B  the first match table       C  the second match table
//   D  the list count statement, handed to the browser's scripts

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "fragments/fragments.hpp"
#include "pages/common/page.hpp"
#include "pages/live/live_regions.hpp"
#include "platform/host/page_settings.hpp"

namespace golvia::live {

namespace {

using namespace std::string_view_literals;
using platform::variant;
using runtime::no_line_end;
using runtime::out_line;

// ---------------------------------------------------------------------------
// Fixed runs common to every edition, at the traditional edition's lines.

constexpr out_line head_lines[] = {
    {445, u"<html>"},
    {446, u"<head>"},
    {447, u"<meta http-equiv=\"Content-Type\" content=\"text/html; charset=gb2312\">"},
    {448, u"<meta NAME=\"keywords\" CONTENT=\"Lanmoor,即时比分系统开发,比分程序,源代码,比分程序免费下载,自动比分,OA办公系统,比分,足球即时比分,足彩即时比分,即时比分,即时赛果,现场比分,最新赛果,实时比分,实时比数,NBA,NBA比分,bifen,soccer,football,scores,score,live,livescore,livescores,live score,live scores\">"},
};

// The style element and the stylesheet follow the head.
constexpr out_line style_lines[] = {
    {450, u"</head>"},
    {451, u"<style>"},
    {452, u"body,table,td{font-size:9pt}"},
    {453, u"</style>"},
    {454, u"<link rel=\"stylesheet\" type=\"text/css\" href=\"js/style.css\">"},
    {455, u"<body leftmargin=\"0\" topmargin=\"0\">"},
};

// Opens the outer table and, inside its first cell, a second table whose row is left open. The
// banner cell, the edition links and the banner close are written into that row, and banner_bottom
// ends it, so these runs only nest properly in that order.
constexpr out_line banner_top[] = {
    {476, u"<table width=\"778\" border=\"0\" align=\"center\" cellpadding=\"0\" cellspacing=\"0\" class=\"allcolor\">"},
    {477, u" <tr> "},
    {478, u" <td height=\"59\" background=\"images/top.jpg\"><table width=\"100%\" height=\"57\" border=\"0\" cellpadding=\"0\" cellspacing=\"0\">"},
    {479, u" <tr>"},
};

// One row of three cells, 41%, 38% and 21% wide, for the innermost table, which the banner cell
// run opens and the banner close run ends. The run is the same in all three editions, so each page
// also carries a link to itself.
constexpr out_line edition_links[] = {
    {482, u" <tr> "},
    {483, u" <td width=\"41%\">&nbsp;</td>"},
    {484, u" <td width=\"38%\"><a href=\"index.asp\">繁体版</a> &nbsp;&nbsp;<a href=\"index_cn.asp\">简体版</a> "},
    {485, u" &nbsp;&nbsp;<a href=\"index_en.asp\">EngLish</a></td>"},
    {486, u" <td width=\"21%\">&nbsp;</td>"},
    {487, u" </tr>"},
};

// Ends the 75% banner cell, adds the 25% cell beside it and closes the second table. The run stops
// inside a newly opened cell and without a line end, so the menu fragment follows directly after
// the opening tag; after_menu closes that cell.
constexpr out_line banner_bottom[] = {
    {490, u" </td>"},
    {491, u" <td width=\"25%\"><span style='overflow-y:scroll;height:55;width:190;font-size:9pt;line-height:11pt;padding-top:0;padding-bottom:3;background-color:#CCFFFF;display:none;filter:alpha(opacity=99)'><span id='mivo_showgoaltext'></span></td>"},  // the goal text box; its outer span stays open
    {492, u" </tr>"},
    {493, u" </table></td>"},
    {494, u" </tr>"},
    {495, u" <tr> "},
    {496, u" <td height=\"1\" background=\"images/dotline.gif\"></td>"},
    {497, u" </tr>"},
    {498, u" <tr> "},
    {499, u" <td height=\"20\" bgcolor=\"#666666\">", no_line_end},
};

// Closes the cell that holds the menu and leaves a white cell open, into which write_page puts the
// loading box and the toolbar table.
constexpr out_line after_menu[] = {
    {510, u"</td>"},
    {511, u" </tr>"},
    {512, u" <tr> "},
    {513, u" <td height=\"1\" background=\"images/dotline.gif\"></td>"},
    {514, u" </tr>"},
    {515, u" <tr> "},
    {516, u" <td bgcolor=\"#FFFFFF\">"},
};

// Ends the toolbar table with its cell and row, then opens a row, a cell, a div and an inner table
// for the match tables. These stay open across regions B, C and D: the legend closes the inner
// cell, write_page the inner row and table, and the load check the div and the outer cell.
constexpr out_line toolbar_close_and_content_row[] = {
    {525, u" </tr>"},
    {526, u" </table>"},
    {527, u" </td>"},
    {528, u" </tr>"},
    {529, u" <tr>"},
    {530, u" <td bgcolor=\"#FFFFFF\"> "},
    {531, u" <div align=\"center\"> "},
    {532, u" <table width=\"585\" border=\"0\" cellspacing=\"0\" cellpadding=\"0\">"},
    {533, u" <tr> "},
    {534, u" <td width=\"585\" align=\"center\">"},
    {535, u"<!--开始列表赛表-->", no_line_end},
    {536, u"\t\t\t", no_line_end},
};

// A browser runs these in document order, after the small script that write_page builds from
// region D. The list count statement has therefore been executed before score.js starts, and
// moving this run above that script would reverse the two.
constexpr out_line script_includes[] = {
    {599, u"\t\t<script language='JavaScript' src='js/main_goal.js'></script>"},
    {600, u"\t\t<script language='JavaScript' src='difftimea.asp'></script>"},  // the server time script
    {601, u"\t\t<script language='jscript.encode' src='js/score.js'></script>"},
};

// The first tag closes the outer table that banner_top opened. In the English edition it gets 636
// + 373 = 1009, directly after the 1008 of its footer row.
constexpr out_line page_end[] = {
    {636, u"</table>"},
    {637, u"</body>"},
    {638, u"</html>"},
};

// ---------------------------------------------------------------------------
// Runs that an edition words or breaks differently.

constexpr out_line banner_cell_split[] = {
    {480, u" <td width=\"75%\" valign=\"bottom\">"},
    {481, u"<table width=\"100%\" border=\"0\" cellspacing=\"0\" cellpadding=\"0\">"},
};
// The same markup as the split form on a single line. Number 481 is then unused, and the English
// shift drops by one to close the gap: 480 + 388 = 868 is followed by 482 + 387 = 869.
constexpr out_line banner_cell_joined[] = {
    {480, u" <td width=\"75%\" valign=\"bottom\"><table width=\"100%\" border=\"0\" cellspacing=\"0\" cellpadding=\"0\">"},
};

// Ends the innermost table, the one that the banner cell run opened, but not the cell around it,
// which banner_bottom closes.
constexpr out_line banner_close_split[] = {
    {488, u" </table>"},
    {489, u" <br>"},
};
// Leaves 489 unused, which the simplified numbering absorbs: 488 + 195 = 683 is followed by the
// next run's 490 + 194 = 684.
constexpr out_line banner_close_joined[] = {
    {488, u" </table><br>"},
};

// Explains eight match states, one to a line, and ends with the tag that closes the cell holding
// the match tables. Each edition's legend has to close that cell, since write_page goes straight
// on to the end of the row.
constexpr out_line legend_traditional[] = {
    {586, u" 图例：<font style='font-family:Arial;font-size:6.5pt;CURSOR:hand' title='上半场！' color=green>1T</font>-上半场 "},
    {587, u" <font style='font-family:Arial;font-size:6.5pt;CURSOR:hand' title='下半场！' color=green>2T</font>-下半场 "},
    {588, u" <font style='font-family:Arial;font-size:6.5pt;CURSOR:hand' title='中場休息！' color=green>HT</font>-中場休息 "},
    {589, u" <font style='font-family:Arial;font-size:6.5pt;CURSOR:hand' title='９０分钟结束/完場！' color=red>FT</font>-完場 "},
    {590, u" <font style='font-family:Arial;font-size:6.5pt;CURSOR:hand' title='賽事取消！' color=red>Ⅹ</font>-賽事取消 "},
    {591, u" <font style='font-family:Arial;font-size:6.5pt;CURSOR:hand' title='加时赛！' color=#CC3399>ET</font>-加时赛 "},
    {592, u" <font style='font-family:Arial;font-size:6.5pt;CURSOR:hand' title='暂停中断！' color=blue>||</font>-暂停中断 "},
    {593, u" <font style='font-family:Arial;font-size:6.5pt;CURSOR:hand' title='待定！' color=red>WT</font>-待定<br>"},
    {594, u" <br></td>"},
};

// The last line takes in the closing of the list cell.
constexpr out_line legend_simplified[] = {
    {586, u"图例：<font style='font-family:Arial;font-size:6.5pt;CURSOR:hand' title='上半场！' color=green>1T</font>-上半场"},
    {587, u"<font style='font-family:Arial;font-size:6.5pt;CURSOR:hand' title='下半场！' color=green>2T</font>-下半场"},
    {588, u"<font style='font-family:Arial;font-size:6.5pt;CURSOR:hand' title='中場休息！' color=green>HT</font>-中場休息"},
    {589, u"<font style='font-family:Arial;font-size:6.5pt;CURSOR:hand' title='９０分钟结束/完場！' color=red>FT</font>-完場"},
    {590, u"<font style='font-family:Arial;font-size:6.5pt;CURSOR:hand' title='賽事取消！' color=red>Ⅹ</font>-賽事取消"},
    {591, u"<font style='font-family:Arial;font-size:6.5pt;CURSOR:hand' title='加时赛！' color=#CC3399>ET</font>-加时赛"},
    {592, u"<font style='font-family:Arial;font-size:6.5pt;CURSOR:hand' title='暂停中断！' color=blue>||</font>-暂停中断"},
    {593, u"<font style='font-family:Arial;font-size:6.5pt;CURSOR:hand' title='待定！' color=red>WT</font>-待定<br> <br></td>"},
};

// Closes the list cell in a line of its own, as the traditional legend does, so the English
// numbering needs no shift here. The wording can change freely, but a different number of lines
// would need a new row in english_numbering.
constexpr out_line legend_english[] = {
    {586, u"<font style='font-family:Arial;font-size:6.5pt;CURSOR:hand' title='First Half' color=green>1T</font>-First Half&nbsp;"},
    {587, u"<font style='font-family:Arial;font-size:6.5pt;CURSOR:hand' title='Second Half' color=green>2T</font>-Second Half&nbsp;"},
    {588, u"<font style='font-family:Arial;font-size:6.5pt;CURSOR:hand' title='Half Time' color=green>HT</font>-Half Time&nbsp;"},
    {589, u"<font style='font-family:Arial;font-size:6.5pt;CURSOR:hand' title='Finished' color=red>FT</font>-Finished&nbsp;"},
    {590, u"<font style='font-family:Arial;font-size:6.5pt;CURSOR:hand' title='Scheduled' color=red>Ⅹ</font>-Scheduled&nbsp;"},
    {591, u"<font style='font-family:Arial;font-size:6.5pt;CURSOR:hand' title='Extra Time' color=#CC3399>ET</font>-Extra Time&nbsp"},
    {592, u"<font style='font-family:Arial;font-size:6.5pt;CURSOR:hand' title='Pause' color=blue>||</font>-Pause&nbsp;"},
    {593, u"<font style='font-family:Arial;font-size:6.5pt;CURSOR:hand' title='Waiting' color=red>WT</font>-Waiting<br>"},
    {594, u"<br></td>"},
};

// Two seconds after it has run, the load check hides the loading box if the
// score data have arrived (loadscore == 1) and reloads the page otherwise.
constexpr out_line load_check_chinese[] = {
    {602, u"\t\t<script language=\"JavaScript\">"},
    {603, u"\t\tvar PagechangeText=\"<font color=red>请注意：因为内容有所变化，页面会在</font>60<font color=#FF0000>秒后自动刷新。如果等待时候过长大家可以手动刷新！</font>\";"},
    {604, u"\t\tfunction loadpageOK(){loadpage.style.display=\"none\";}"},
    {605, u"function checkloadpage()"},
    {606, u"{"},
    {607, u"if(loadscore==1){document.all.td_loadpage.innerHTML=\"<font color=green>页面数据已成功载入！本页会自动更新数据，如无特殊情况就不用刷新了：）</font>\";"},
    {608, u"window.setTimeout(\"loadpageOK()\",500);"},
    {609, u"}else{"},
    {610, u"document.all.td_loadpage.innerHTML=\"<font color=red>页面数据载入不同步！页面会在10秒钟后自动重新读入。如无特殊情况就不用刷新了：）</font>\";"},
    {611, u"window.setTimeout(\"location.reload(true)\",10000);}"},
    {612, u"}"},
    {613, u"window.setTimeout(\"checkloadpage()\",2000);</script>"},
    {614, u" </div></td>"},
};

// The last line also closes the content cell.
constexpr out_line load_check_english[] = {
    {602, u"<script language=\"JavaScript\">"},
    {603, u"var PagechangeText=\"<font color=#FF0000>Page was Changed!It will be reload behind 10 second.and you can manual refurbish!</font>\";"},
    {604, u"function loadpageOK(){loadpage.style.display=\"none\";"},
    {605, u"}"},
    {606, u"function checkloadpage()"},
    {607, u"{"},
    {608, u"if(loadscore==1){document.all.td_loadpage.innerHTML=\"<font color=green>This Page Download OK!The Page will be Auto Update!</font>\";"},
    {609, u"window.setTimeout(\"loadpageOK()\",500);}else{"},
    {610, u"document.all.td_loadpage.innerHTML=\"<font color=red>This Page Download not consistent！It will be Auto update behind 10 second.</font>\";"},
    {611, u"window.setTimeout(\"location.reload(true)\",10000);}"},
    {612, u"}"},
    {613, u"window.setTimeout(\"checkloadpage()\",2000);</script> </div></td>"},
};

// Single lines that the two languages word differently.
struct language_texts {
    bool title_names_own_host;  // the English title names the site's own host
    std::u16string_view title;
    std::u16string_view loading_box;
    std::u16string_view hidden_matches;
    std::u16string_view notice_label;
    std::u16string_view select_match;
    std::u16string_view select_option;
};

// Used by both the traditional and the simplified edition, so a change of wording here reaches two
// pages. The loading box must keep the ids loadpage and td_loadpage, because the load check script
// writes its message into one and hides the other.
constexpr language_texts chinese{
    .title_names_own_host = false,
    .title = u"<title>Lanmoor足球自动即时比分系统 500元/套 仿知足球比分网</title>",
    .loading_box = u"\t<table border=1 align=center width=768 cellpadding=3 cellspacing=0 style='border-collapse: collapse;border-left-style:solid; border-left-width:1px; border-right-style:solid; border-right-width:1px; border-top-width:1px; border-bottom-width:1px' bordercolor=black background='/images/002/tr_bg.gif' id='loadpage'><tr><td id='td_loadpage' align=center ><font color=blue>页面数据加载中，请稍候...</font></td></tr></table>",
    .hidden_matches = u" <td width=\"168\"><div align=\"left\"><a href=\"javascript:select_ssall()\" target=\"_self\" style=\"color:black\">隐藏了<b><span id=\"MatchHideNum\" style=\"color:red\">0</span></b>赛事</a></div></td>",
    .notice_label = u" <td width=\"41\"> <div align=\"center\"><font color=\"#000099\">公告:</font></div></td>",
    .select_match = u" <td width=\"95\"><div align=\"center\"><font color=\"#000099\"><a class=\"other\" href=\"javascript:;\" target=\"_self\" onclick=\"javascript:optionselect();\">赛事选择</a></font></div></td>",
    .select_option = u" <td width=\"96\"><div align=\"center\"><font color=\"#000099\"><a class=\"other\" href=\"javascript:;\" target=\"_self\" onclick=\"javascript:optionAselect();\">功能选择</a></font></div></td>",
};

// The title stays empty because title() builds the English one from the site settings and does not
// read this field. The notice label has no text but keeps its cell, so the toolbar row has the
// same five columns as in the Chinese editions.
constexpr language_texts english{
    .title_names_own_host = true,
    .title = {},
    .loading_box = u"\t<table border=1 width=768 cellpadding=3 cellspacing=0 style='border-collapse: collapse;border-left-style:solid; border-left-width:1px; border-right-style:solid; border-right-width:1px; border-top-width:1px; border-bottom-width:1px' bordercolor=black background='/images/002/tr_bg.gif' id='loadpage'><tr><td id='td_loadpage' align=center ><font color=blue>This Page loading，Please Waiting...</font></td></tr></table>",
    .hidden_matches = u" <td width=\"168\"><div align=\"left\"><a href=\"javascript:select_ssall()\" target=\"_self\" style=\"color:black\"><b><span id=\"MatchHideNum\" style=\"color:red\">0</span></b>Match Hide</a></div></td>",
    .notice_label = u" <td width=\"41\"> <div align=\"center\"><font color=\"#000099\"></font></div></td>",
    .select_match = u" <td width=\"95\"><div align=\"center\"><font color=\"#000099\"><a class=\"other\" href=\"javascript:;\" target=\"_self\" onclick=\"javascript:optionselect();\">Select Match</a></font></div></td>",
    .select_option = u" <td width=\"96\"><div align=\"center\"><font color=\"#000099\"><a class=\"other\" href=\"javascript:;\" target=\"_self\" onclick=\"javascript:optionAselect();\">Select Option</a></font></div></td>",
};

// ---------------------------------------------------------------------------
// The editions

// From line `from` of the traditional numbering on, an edition's lines lie
// `by` further on, until its next shift.
struct line_shift {
    // Compared with the traditional number itself, before any shift is added.
    std::int32_t from;
    std::int32_t by;
};

// The single zero row lets this edition go through the same lookup as the others. Each table must
// ascend by its first number, as line() lets the last matching row win, and each starts at 445,
// the lowest number that the page uses.
constexpr line_shift traditional_numbering[] = {{445, 0}};
// 488 and 489 are one line; the last legend line takes in 594.
constexpr line_shift simplified_numbering[] = {{445, 195}, {489, 194}, {594, 193}};
// 480 and 481 are one line; the menu has no closing empty write; the load
// check's last line takes in 614; the footer is the shorter English block.
constexpr line_shift english_numbering[] = {{445, 388}, {481, 387}, {510, 386}, {614, 385}, {636, 373}};

// Settles two things at once: which footer write_page produces, and whether methods() offers the
// bottom fragment to the host.
enum class footer_form { bottom_fragment, english_block };

// Holds everything in which the editions differ, so that write_page needs a branch only for the
// footer. The reference and the spans point at constants with static storage, so a row owns none
// of its text. Numbering and runs belong together: joining or splitting a line in a run moves
// every later line of that edition and needs a matching row in its shift table.
struct live_edition {
    std::u16string_view class_name;
    fragments::edition menu;
    std::u16string_view live_page;  // upstream resource under ScoreSiteBase
    // A complete script element, written as it stands.
    std::u16string_view top_script;
    const language_texts& texts;
    std::span<const line_shift> numbering;
    std::span<const out_line> banner_cell;
    std::span<const out_line> banner_close;
    std::span<const out_line> legend;
    std::span<const out_line> load_check;
    footer_form footer;
};

constexpr live_edition traditional{
    .class_name = u"a2dindex",
    .menu = fragments::edition::traditional,
    .live_page = traditional_live_page,
    .top_script = u"<script language='JavaScript' src='js/top_g.js'></script>",
    .texts = chinese,
    .numbering = traditional_numbering,
    .banner_cell = banner_cell_split,
    .banner_close = banner_close_split,
    .legend = legend_traditional,
    .load_check = load_check_chinese,
    .footer = footer_form::bottom_fragment,
};

constexpr live_edition simplified{
    .class_name = u"a2dindexcn",
    .menu = fragments::edition::simplified,
    .live_page = simplified_live_page,
    .top_script = u"<script language='JavaScript' src='js/top_g_cn.js'></script>",
    .texts = chinese,
    .numbering = simplified_numbering,
    .banner_cell = banner_cell_split,
    .banner_close = banner_close_joined,
    .legend = legend_simplified,
    .load_check = load_check_chinese,
    .footer = footer_form::bottom_fragment,
};

constexpr live_edition english_edition{
    .class_name = u"a2dindexen",
    .menu = fragments::edition::english,
    .live_page = english_live_page,
    .top_script = u"<script language='JavaScript' src='js/top_g_en.js'></script>",
    .texts = english,
    .numbering = english_numbering,
    .banner_cell = banner_cell_joined,
    .banner_close = banner_close_split,
    .legend = legend_english,
    .load_check = load_check_english,
    .footer = footer_form::english_block,
};

// ---------------------------------------------------------------------------
// The page

class live_score_page : public runtime::frame {
public:
    // The row is kept by reference and must outlive the page, which holds for the namespace
    // constants that GOLVIA_PAGE passes in below.
    explicit live_score_page(const live_edition& edition) : frame(edition.class_name), edition_(edition) {}

    // The fragment methods of the edition, in the order the host lists them.
    static std::vector<page_method<live_score_page>> methods(const live_edition& edition) {
        // For the English edition the bottom pointer is null, so edition_methods leaves that entry
        // out and the class lists the menu as its only fragment.
        return edition_methods<live_score_page>(
            edition.menu, &live_score_page::menu_fragment,
            edition.footer == footer_form::bottom_fragment ? &live_score_page::bottom_fragment : nullptr);
    }

protected:
    void write_page();

private:
    // Has two callers: the host, under the name that menu_method gives for the edition, and
    // write_page, which ignores the unset result. Both number the menu from the same place, which
    // is 500, 694 or 887 for the traditional, simplified and English editions.
    variant menu_fragment(platform::arguments) {
        run_method(fragments::menu_method(edition_.menu),
                   [this] { fragments::write_menu(*this, edition_.menu, line(500)); });
        return {};
    }

    // Reached only in editions whose footer is bottom_fragment, both from the host and from
    // write_page. Its numbers start at 618, just after the line that opens the footer cell; in the
    // simplified edition that is 618 + 193 = 811.
    variant bottom_fragment(platform::arguments) {
        run_method(fragments::bottom_method,
                   [this] { fragments::write_bottom(*this, fragments::copyright::linked, line(618)); });
        return {};
    }

    void write_run(std::span<const out_line> lines);
    std::u16string title() const;

    // This edition's source line for a line of the traditional numbering.
    std::int32_t line(std::int32_t traditional_line) const {
        // Later matches overwrite earlier ones, so the last row that starts at or before the line
        // decides. In the simplified edition 593 matches the rows 445 and 489 and becomes 593 +
        // 194 = 787, while 595 also matches 594 and becomes 595 + 193 = 788, with no gap. A line
        // below the first row would keep its own number.
        std::int32_t by = 0;
        for (const line_shift& shift : edition_.numbering) {
            if (shift.from <= traditional_line) {
                by = shift.by;
            }
        }
        return traditional_line + by;
    }

    const live_edition& edition_;
};

void live_score_page::write_page() {
    const platform::site_settings& site = platform::site();
    const language_texts& texts = edition_.texts;

    write_run(head_lines);
    write_line(line(449), title());
    write_run(style_lines);

    // A: the match selection layer, from the live page of the edition's
    // language, with the upstream host name replaced by ours.
    write(line(456), u"<!--列表功能选择-->"sv);
    at(line(457));
    const variant live_page_address(platform::joined({site.score_site_base, edition_.live_page}));
    variant live_page_text =
        fetch_and_extract(line(458), line(460), live_page_address, selection_layer, runtime::region_use::write).text;
    write(line(473), u"<!--结束-->"sv);

    write_line(line(474), u"<script language='JavaScript'>var optiondisplay=0;function optionselect(){if(optiondisplay==0){optiondisplay=1;}else{optiondisplay=0;}if(optiondisplay==1){document.all.optionlayer.style.display='';document.all.optionAlayer.style.display='none';optionAdisplay=0}else{document.all.optionlayer.style.display='none';}}</script>");
    write_line(line(475), edition_.top_script);
    write_run(banner_top);
    write_run(edition_.banner_cell);
    write_run(edition_links);
    write_run(edition_.banner_close);
    write_run(banner_bottom);
    menu_fragment({});
    write_run(after_menu);

    write_line(line(517), texts.loading_box);
    write_line(line(518), u"<table width=\"776\" border=\"0\" cellspacing=\"3\" cellpadding=\"0\" bgcolor=\"#FFCC00\">");
    write_line(line(519), u" <tr> ");
    write_line(line(520), texts.hidden_matches);
    write_line(line(521), texts.notice_label);
    write_line(line(522), u" <td width=\"358\" id=\"show_messagetable\">&nbsp;</td>");
    write_line(line(523), texts.select_match);
    write_line(line(524), texts.select_option);
    write_run(toolbar_close_and_content_row);

    // B and C: the two match tables, side by side when there is a second.
    const variant first = extract(line(537), first_table, live_page_text, runtime::region_use::keep);
    const variant second = extract(line(551), second_table, live_page_text, runtime::region_use::keep);
    // The live page has given its three regions: let it go now rather than
    // hold it while the score script is fetched.
    live_page_text = variant();
    at(line(565));
    if (!second.is_empty_text()) {
        write(line(566), u"<TABLE style=\"BORDER-COLLAPSE: collapse\" cellSpacing=2 cellPadding=0  border=0>     <TBODY><TR><TD vAlign=top width=\"50%\">"sv);
        write(line(567), first);
        write(line(568), u"</td>"sv);
        write(line(569), u"<TD vAlign=top width=\"50%\">"sv);
        write(line(570), second);
        write(line(571), u"</td></TR></TBODY></TABLE>"sv);
    } else {
        write(line(573), first);
    }

    // D: the list count statement of the score script.
    at(line(575));
    const variant score_script_address(platform::joined({site.score_site_base, u"js/score.js"}));
    const variant list_count_statement =
        fetch_and_extract(line(576), line(577), score_script_address, list_count, runtime::region_use::keep).region;

    write(line(584), u"<!--结束列表-->"sv);
    write_line(line(585), u"\t\t\t<br>");
    write_run(edition_.legend);
    write_line(line(595), u" </tr>");
    write_line(line(596), u" </table>");
    write(line(597), u"\t"sv);
    const std::u16string list_count_script =
        u"<script language=\"JavaScript\">" + list_count_statement.to_text() + u"</script>";
    write(line(598), std::u16string_view(list_count_script));
    write_run(script_includes);
    write_run(edition_.load_check);
    write_line(line(615), u" </tr>");

    write_line(line(616), u" <tr> ");
    if (edition_.footer == footer_form::bottom_fragment) {
        write(line(617), u" <td height=\"59\" bgcolor=\"#FFFFFF\">"sv);
        bottom_fragment({});
        write_line(line(634), u"</td>");
        write_line(line(635), u" </tr>");
    } else {
        const std::int32_t footer_first_line = line(617);
        fragments::write_english_footer(*this, fragments::copyright::linked, footer_first_line);
        write_line(footer_first_line + 6, u" </tr>");
    }
    write_run(page_end);
}

// Runs carry traditional numbers in every edition, including the runs that belong to one edition
// only, and each number is mapped here as its line is written. A run entered with already shifted
// numbers would be shifted twice.
void live_score_page::write_run(std::span<const out_line> lines) {
    write_lines(lines, [this](std::int32_t traditional_line) { return line(traditional_line); });
}

// The Chinese editions return their fixed element. The English one is put together on each call
// from the host name in the site settings, so it follows the configuration and needs no text in
// the table.
std::u16string live_score_page::title() const {
    if (!edition_.texts.title_names_own_host) {
        return std::u16string(edition_.texts.title);
    }
    return u"<title>" + platform::site().own_site_host + u" Livescore</title>";
}

}  // namespace

// Each use instantiates page_class with its row as a template argument and defines a static object
// that registers it at load time, here as Golvia.a2dindex. The macro pastes the row's name into
// the name of that object, so the row must be given as a plain identifier.
GOLVIA_PAGE(live_score_page, traditional);
GOLVIA_PAGE(live_score_page, simplified);
GOLVIA_PAGE(live_score_page, english_edition);

}  // namespace golvia::live
