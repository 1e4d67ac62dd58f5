// The odds page ("odds.asp"): the odds region of the upstream odds site's
// root page, recoloured, in the site's layout, with the refresh countdown,
// the window-opening functions that the region's links call, and the odds
// ticker's fields, feed frame and script around it.

#include <string>

#include "fragments/fragments.hpp"
#include "pages/common/page.hpp"
#include "pages/odds/odds_ticker.hpp"
#include "platform/host/page_settings.hpp"

namespace golvia {

namespace {

using namespace std::literals;
using platform::variant;
using runtime::no_line_end;
using runtime::out_line;

// Head, the refresh countdown (stopped until something calls pause), the
// window-opening functions, and the layout down to the menu row.
constexpr out_line head_lines[] = {
    {1260, u"<html>"},
    {1261, u"<head>"},
    {1262, u"<meta http-equiv=\"Content-Type\" content=\"text/html; charset=gb2312\">"},
    {1263, u"<title>即时赔率 Lanmoor足球自动即时比分系统 500元/套 </title>"},
    {1264, u"</head>"},
    {1265, u"<style>"},
    {1266, u"body,table,td{font-size:9pt}"},
    {1267, u"</style>"},
    {1268, u"<link rel=\"stylesheet\" type=\"text/css\" href=\"js/style.css\">"},
    {1269, u"<script language=\"JavaScript\">"},
    {1270, u"<!--"},
    {1271, u"//enter refresh time in \"minutes:seconds\" Minutes should range from 0 to inifinity. Seconds should range from 0 to 59"},
    {1272, u"var limit=\"0:30\""},
    {1273, u"var parselimit=limit.split(\":\")"},
    {1274, u"parselimit=parselimit[0]*60+parselimit[1]*1"},
    {1275, u"var stopclock = true"},
    {1276, u"function Display(min,sec){"},
    {1277, u"var disp;"},
    {1278, u"disp=min+\":\";"},
    {1279, u"if(sec<=9)"},
    {1280, u"disp+=\"0\"+sec;"},
    {1281, u"else"},
    {1282, u"disp+=sec;"},
    {1283, u"return(disp);"},
    {1284, u"}"},
    {1285, u"function pause(id){"},
    {1286, u"if(id.value==\"页面\"){"},
    {1287, u"id.value=\"自动\";"},
    {1288, u"stopclock=true;"},
    {1289, u"}else{"},
    {1290, u"id.value=\"页面\";"},
    {1291, u"stopclock=false;"},
    {1292, u"}"},
    {1293, u"}"},
    {1294, u"function beginrefresh(){"},
    {1295, u"if (stopclock==false){"},
    {1296, u"if (parselimit<1){"},
    {1297, u"window.location.reload()"},
    {1298, u"return"},
    {1299, u"}else{"},
    {1300, u"parselimit-=1"},
    {1301, u"cmin=Math.floor(parselimit/60)"},
    {1302, u"csec=parselimit%60"},
    {1303, u"document.all.clock.value=Display(cmin,csec)"},
    {1304, u"}"},
    {1305, u"}"},
    {1306, u" setTimeout(\"beginrefresh()\",1000)"},
    {1307, u"}"},
    {1308, u"window.onload=beginrefresh"},
    {1309, u"//-->", no_line_end},
    {1310, u"</script>"},
    {1311, u"<SCRIPT language=JavaScript>"},
    {1312, u"<!--"},
    {1313, u"function op(URL,winName,features) {"},
    {1314, u"var theURL='op.plx?id='+URL;"},
    {1315, u"var winName = \"op\";"},
    {1316, u"window.open(theURL,winName,'width=500,height=400,top=40,left=40,resizable=no,scrollbars=no');}"},
    {1317, u"function pl(URL,winName,features) {"},
    {1318, u"var theURL='pl.plx?gs='+URL;"},
    {1319, u"var winName = \"pl\";"},
    {1320, u"window.open(theURL,winName,'width=550,height=500,top=25,left=25,resizable=yes,scrollbars=yes');}"},
    {1321, u"function view(URL,winName,features) {"},
    {1322, u"var theURL='view.plx?id='+URL+'&gs=yn_印尼-mlxy_马来西亚-sxgj_三星国际-xjp_新加坡-am_澳门-';"},
    {1323, u"var winName = \"view\";"},
    {1324, u"window.open(theURL,winName,'width=700,height=500,top=10,left=10,resizable=yes,scrollbars=yes');}"},
    {1325, u"function pic(URL,winName,features) {"},
    {1326, u"var theURL='pic2.plx?x=1&id='+URL+'&gs=yn_印尼-mlxy_马来西亚-sxgj_三星国际-xjp_新加坡-am_澳门-';"},
    {1327, u"var winName = \"pic\";"},
    {1328, u"window.open(theURL,winName,'width=820,height=580,top=15,left=5,resizable=yes,scrollbars=yes');}"},
    {1329, u"function pic2(URL,winName,features) {"},
    {1330, u"var theURL='pic2.plx?x=0&id='+URL+'&gs=yn_印尼-mlxy_马来西亚-sxgj_三星国际-xjp_新加坡-am_澳门-';"},
    {1331, u"var winName = \"pic2\";"},
    {1332, u"window.open(theURL,winName,'width=820,height=580,top=15,left=5,resizable=yes,scrollbars=yes');}"},
    {1333, u"function sh(URL,winName,features) {"},
    {1334, u"var theURL='sh.plx?id='+URL;"},
    {1335, u"var winName = \"sh\";"},
    {1336, u"window.open(theURL,winName,'width=550,height=450,top=50,left=120,resizable=yes,scrollbars=yes');}"},
    {1337, u"//-->", no_line_end},
    {1338, u"</script>"},
    {1339, u"<body leftmargin=\"0\" topmargin=\"0\">"},
    {1340, u"<table width=\"778\" border=\"0\" align=\"center\" cellpadding=\"0\" cellspacing=\"0\" class=\"allcolor\">"},
    {1341, u" <tr> "},
    {1342, u" <td height=\"59\" background=\"images/top.jpg\">&nbsp;</td>"},
    {1343, u" </tr>"},
    {1344, u" <tr> "},
    {1345, u" <td height=\"1\" background=\"images/dotline.gif\"></td>"},
    {1346, u" </tr>"},
    {1347, u" <tr>"},
};

// The menu row closed, the rule row, and the content cell opened with its
// single blank.
constexpr out_line content_cell_lines[] = {
    {1359, u"</td>"},
    {1360, u" </tr>"},
    {1361, u" <tr>"},
    {1362, u" <td height=\"1\" background=\"images/dotline.gif\"></td>"},
    {1363, u" </tr>"},
    {1364, u" <tr> "},
    {1365, u" <td height=\"59\" valign=\"top\">"},
    {1366, u" ", no_line_end},
};

// An old loader left in as one HTML comment, then the ticker's hidden
// fields, sound span and feed frame.
constexpr out_line ticker_field_lines[] = {
    {1382, u"<!-- <DIV id=htmlpankou><p><H3 align=center>正在讀取賠率數據</DIV>"},
    {1383, u" <IFRAME id=ds1 src='peilv2004.asp' width=0 height=0 ></IFRAME>"},
    {1384, u"<SCRIPT language=javascript>"},
    {1385, u"<!--"},
    {1386, u"var instantc;"},
    {1387, u"function checkInstantAuto1()"},
    {1388, u"{"},
    {1389, u"\tdata= ds1.data.innerHTML;"},
    {1390, u"}"},
    {1391, u"function checkInstantAuto()"},
    {1392, u"{"},
    {1393, u"\twindow.ds1.location.reload();"},
    {1394, u"\twindow.bfhtm.location.reload();"},
    {1395, u"}"},
    {1396, u"\t setInterval(\"checkInstantAuto();\", 60 * 1000);"},
    {1397, u"</SCRIPT>"},
    {1398, u" -->", no_line_end},
    {1399, u"<input type=\"hidden\" name=\"hiddenid\" value=\"\">"},
    {1400, u"<input type=\"hidden\" name=\"idtm\" value=\"\">"},
    {1401, u"<input type=\"hidden\" name=\"newzt\" value=\"1\">"},
    {1402, u"<input type=\"hidden\" name=\"newzt2\" value=\"1\">"},
    {1403, u"<input type=\"hidden\" name=\"rtm\" value=\"6\">"},
    {1404, u"<span id=\"goalsound\"></span>"},
    {1405, u"<IFRAME name=bfhtm marginHeight=0 marginWidth=0 noResize scrolling=no frameBorder=0 src='readOddsData.asp' width=1 height=1></IFRAME>"},
};

constexpr out_line footer_open_lines[] = {
    {1499, u"<SCRIPT language=JavaScript src=js/pec.js></script>"},
    {1500, u"\t </td>"},
    {1501, u" </tr>"},
    {1502, u" <tr> "},
    {1503, u" <td height=\"59\" bgcolor=\"#FFFFFF\"> "},
    {1504, u" <div align=\"center\"><br>"},
};

// Closes the div and cell left open by footer_open_lines, then the page table that head_lines
// opened at 1340. Entry 1509 has no line end, so the empty paragraph and the closing div share one
// output line.
constexpr out_line footer_close_lines[] = {
    {1509, u" <p></p>", no_line_end},
    {1510, u" </div></td>"},
    {1511, u" </tr>"},
    {1512, u"</table>"},
    {1513, u"</body>"},
    {1514, u"</html>"},
};

// The tips element and the odds tables of the upstream page: from the last
// <font before id="oddstips" through the last </table> before
// id=htmlpankou, the upstream colours replaced by the site's own in this
// order, matched exactly (letter case included).
constexpr runtime::rewrite site_colours[] = {
    {u"bgColor=#ffa200 border=1", u"bgColor=#6B6A79 border=0"},
    {u"#003366", u"#6600FF"},
    {u"#FFFFC8", u"#FFCCFF"},
};
// The replacements do not feed each other, as none of the new strings contains a later search
// string. Because letter case counts, bgColor=#ffa200 border=1 becomes bgColor=#6B6A79 border=0,
// while bgcolor=#FFA200 border=1 or a lower-case #ffffc8 stays as the upstream sent it. The start
// marker includes the quotes around oddstips and the end marker has none around htmlpankou, so a
// change of quoting upstream would make a marker miss and leave the region empty.
constexpr runtime::extraction_rule odds_tables{
    {u"id=\"oddstips\"", 1, u"-", u"<font"}, {u"id=htmlpankou", 1, u"-", u"</table>"}, 2, site_colours};

// A class name is enough here; there is no first line for a shared include as in match_row, since
// this page gives its line numbers as constants in its own calls.
constexpr single_page a2dodds{u"a2dodds"};

class odds_page : public runtime::frame {
public:
    explicit odds_page(const single_page& row) : frame(row.class_name) {}

    // Lists the menu fragment alone; the helpers that write the region and the notes are plain
    // members with no entry here. The table has static storage, so the span outlives the call.
    static std::span<const page_method<odds_page>> methods(const single_page&) {
        static constexpr page_method<odds_page> table[] = {
            {fragments::menu_method(fragments::edition::traditional), &odds_page::menu_fragment},
        };
        return table;
    }

protected:
    // The order carries the layout. The hidden fields, the goalsound span and the bfhtm frame of
    // ticker_field_lines go into the page before write_odds_ticker adds its output, and the footer
    // notes have to be written before footer_close_lines shuts the div, the cell and the table
    // around them.
    void write_page() {
        write_lines(head_lines);
        // Uses write, which adds no line end, so the menu starts straight after the opening tag.
        // The first entry of content_cell_lines, at 1359, closes this cell.
        write(1348, u" <td height=\"20\" bgcolor=\"#666666\">"sv);
        menu_fragment({});
        write_lines(content_cell_lines);
        write_odds_region();
        write_lines(ticker_field_lines);
        write_odds_ticker(*this);
        write_lines(footer_open_lines);
        write_footer_notes();
        write_lines(footer_close_lines);
        write(1515, u""sv);
    }

private:
    // The registered name and the name run here both come from menu_method with the traditional
    // edition, and write_menu gets the same edition; change them together. The menu counts its
    // lines from 1349, and content_cell_lines takes over at 1359.
    variant menu_fragment(platform::arguments) {
        run_method(fragments::menu_method(fragments::edition::traditional),
                   [&] { fragments::write_menu(*this, fragments::edition::traditional, 1349); });
        return {};
    }

    // Lines 1367-1381: the odds region, empty when the upstream is
    // unreachable or a marker is missing.
    void write_odds_region() {
        // Sets the current line before the settings are read, so that a failure there is reported
        // as 1367 and not as the line of the last write.
        at(1367);
        const variant address(platform::site().odds_site_base);
        fetch_and_extract(1368, 1369, address, odds_tables, runtime::region_use::write);
    }

    // Lines 1505-1508: the copyright line, the seller's notice and the
    // purchase contact.
    void write_footer_notes() {
        const platform::site_settings& site = platform::site();
        write_line(1505,
                   std::u16string(u" ").append(fragments::copyright_line(fragments::copyright::plain)).append(u"<br>"));
        write_line(1506, u" 说明:" + site.odds_notice_1 + u"<br>");
        write_line(1507, u" " + site.odds_notice_2 + u"<br>");
        write_line(1508, fragments::purchase_contact_line());
    }
};

}  // namespace

GOLVIA_PAGE(odds_page, a2dodds);

}  // namespace golvia
