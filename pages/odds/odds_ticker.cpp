#include "pages/odds/odds_ticker.hpp"

#include <string>

#include "platform/host/page_settings.hpp"

namespace golvia {

namespace {

using runtime::out_line;

// One pass of the ticker, bar(), up to the alert sound: take up newzt when
// it differs from newzt2, rewrite and colour the cells of its update
// records, hide the rows of its removal records, extend the change list in
// idtm and rebuild the tips line.
constexpr out_line ticker_lines[] = {
    {1406, u"<SCRIPT language=JavaScript>"},
    {1407, u"function bar()"},
    {1408, u"{"},
    {1409, u"\t// the handicap ladder: values as the feed writes them, and their labels"},
    {1410, u"\tvar ladder=new Array("},
    {1411, u"\t\t\"0\",\"平手\","},
    {1412, u"\t\t\"0.25\",\"平手/半球\","},
    {1413, u"\t\t\"0.5\",\"半球\","},
    {1414, u"\t\t\"0.75\",\"半球/一球\","},
    {1415, u"\t\t\"1\",\"一球\","},
    {1416, u"\t\t\"1.25\",\"一球/球半\","},
    {1417, u"\t\t\"1.5\",\"球半\","},
    {1418, u"\t\t\"1.75\",\"球半/二球\","},
    {1419, u"\t\t\"2\",\"二球\","},
    {1420, u"\t\t\"2.25\",\"二球/二球半\","},
    {1421, u"\t\t\"2.5\",\"二球半\","},
    {1422, u"\t\t\"2.75\",\"二球半/三球\","},
    {1423, u"\t\t\"3\",\"三球\","},
    {1424, u"\t\t\"3.25\",\"三球/三球半\","},
    {1425, u"\t\t\"3.5\",\"三球半\","},
    {1426, u"\t\t\"3.75\",\"三球半/四球\","},
    {1427, u"\t\t\"4\",\"四球\");"},
    {1428, u"\tvar getzt=document.all.newzt.value;"},
    {1429, u"\tvar oldzt=document.all.newzt2.value;"},
    {1430, u"\tvar tm=document.all.rtm.value*1000;"},
    {1431, u"\tif (getzt!=oldzt)"},
    {1432, u"\t{"},
    {1433, u"\t\tdocument.all.newzt2.value=getzt;"},
    {1434, u"\t\tif (getzt==\"\")"},
    {1435, u"\t\t{"},
    {1436, u"\t\t\tif (document.all.oddstips!=null) document.all.oddstips.innerHTML=\"\";"},
    {1437, u"\t\t}"},
    {1438, u"\t\telse"},
    {1439, u"\t\t{"},
    {1440, u"\t\t\tvar idtm_start=document.all.idtm.value;"},
    {1441, u"\t\t\tvar tips=\"\";"},
    {1442, u"\t\t\tvar showtips=false;"},
    {1443, u"\t\t\tvar odds_1=getzt.split(\"_A_\");"},
    {1444, u"\t\t\tfor (var i=0;i<odds_1.length-1;i++)"},
    {1445, u"\t\t\t{"},
    {1446, u"\t\t\t\tvar odds_2=odds_1[i].split(\" \");"},
    {1447, u"\t\t\t\tif (odds_2.length>=3)"},
    {1448, u"\t\t\t\t{"},
    {1449, u"\t\t\t\t\twhile (odds_2.length<11) odds_2.push(\"\");"},
    {1450, u"\t\t\t\t\tvar pk=\"\";"},
    {1451, u"\t\t\t\t\tfor (var j=0;j<ladder.length;j+=2)"},
    {1452, u"\t\t\t\t\t{"},
    {1453, u"\t\t\t\t\t\tif (odds_2[5]==ladder[j])"},
    {1454, u"\t\t\t\t\t\t{"},
    {1455, u"\t\t\t\t\t\t\tpk=ladder[j+1];"},
    {1456, u"\t\t\t\t\t\t\tbreak;"},
    {1457, u"\t\t\t\t\t\t}"},
    {1458, u"\t\t\t\t\t}"},
    {1459, u"\t\t\t\t\tvar arrow=\"<font color=green>\"+odds_2[6]+\"↓</font> &nbsp \";"},
    {1460, u"\t\t\t\t\tvar colour=\"#80FF80\";"},
    {1461, u"\t\t\t\t\tif (odds_2[10]==1)"},
    {1462, u"\t\t\t\t\t{"},
    {1463, u"\t\t\t\t\t\tarrow=\"<font color=red>\"+odds_2[6]+\"↑</font> &nbsp \";"},
    {1464, u"\t\t\t\t\t\tcolour=\"#FF8080\";"},
    {1465, u"\t\t\t\t\t}"},
    {1466, u"\t\t\t\t\ttips+=odds_2[2]+\"(<font color=blue>\"+odds_2[4]+\"</font>)<font color=333333>\"+pk+\"</font>\"+arrow;"},
    {1467, u"\t\t\t\t\tvar key=odds_2[3]+odds_2[0];"},
    {1468, u"\t\t\t\t\tvar cell=document.getElementById(\"td_\"+key);"},
    {1469, u"\t\t\t\t\tif (cell!=null)"},
    {1470, u"\t\t\t\t\t{"},
    {1471, u"\t\t\t\t\t\tcell.innerHTML=\"<table border=0 cellpadding=0 cellspacing=0 width=100% height=100%><tr><td width=100% align=center colspan=2 valign=bottom>\"+pk+\"</td></tr><tr><td width=50% align=center class=f1>\"+odds_2[6]+\"</td><td width=50% align=center class=f2>\"+odds_2[7]+\"</td></tr></table>\";"},
    {1472, u"\t\t\t\t\t\tcell.style.backgroundColor=colour;"},
    {1473, u"\t\t\t\t\t\tvar listed=false;"},
    {1474, u"\t\t\t\t\t\tvar entries=idtm_start.split(\"-\");"},
    {1475, u"\t\t\t\t\t\tfor (var n=0;n<entries.length-1;n++)"},
    {1476, u"\t\t\t\t\t\t{"},
    {1477, u"\t\t\t\t\t\t\tif (entries[n].split(\" \")[0]==key) listed=true;"},
    {1478, u"\t\t\t\t\t\t}"},
    {1479, u"\t\t\t\t\t\tif (!listed) document.all.idtm.value+=key+\" \"+Math.round(new Date().getTime()/1000)+\"-\";"},
    {1480, u"\t\t\t\t\t}"},
    {1481, u"\t\t\t\t\tshowtips=true;"},
    {1482, u"\t\t\t\t}"},
    {1483, u"\t\t\t\telse"},
    {1484, u"\t\t\t\t{"},
    {1485, u"\t\t\t\t\tshowtips=false;"},
    {1486, u"\t\t\t\t\tvar row=document.getElementById(\"tr_\"+odds_2[0]);"},
    {1487, u"\t\t\t\t\tif (row!=null) row.style.display=\"none\";"},
    {1488, u"\t\t\t\t}"},
    {1489, u"\t\t\t}"},
    {1490, u"\t\t\tif (showtips && document.all.oddstips!=null) document.all.oddstips.innerHTML=\"<font color=blue>水位提示:</font> \"+tips;"},
};

// The end of the pass: the feed frame reloads 100 ms after every pass and
// the next pass follows rtm seconds later; the first pass runs 3 s after
// the page has been read.
constexpr out_line ticker_end_lines[] = {
    {1492, u"\t\t}"},
    {1493, u"\t}"},
    {1494, u"\tsetTimeout(\"window.bfhtm.location.reload();\",100);"},
    {1495, u"\tsetTimeout(\"bar();\",tm);"},
    {1496, u"}"},
    {1497, u"setTimeout(\"bar();\",3000);"},
    {1498, u"</script>"},
};

// The alert sound, around the Flash player's download address. Writing the
// object anew restarts the alert movie.
constexpr std::u16string_view sound_open = u"\t\t\tdocument.all.goalsound.innerHTML=\"<object classid='clsid:D27CDB6E-AE6D-11cf-96B8-444553540000' codebase='";
// Ends the codebase attribute, the object and the script's string. The markup uses single quotes
// because it stands inside a double-quoted JavaScript string, so the address put before this must
// hold no quote of either kind and no line break.
constexpr std::u16string_view sound_close = u"' width=1 height=1><param name=movie value=images/question.swf><param name=quality value=high><param name=wmode value=transparent></object>\";";

}  // namespace

// The three writes form one script and must keep their order: the first table stops inside the
// else branch for a new, non-empty string, and the last closes that branch, the if and the
// function.
void write_odds_ticker(runtime::frame& page) {
    // The piece after the last "_A_" is dropped, so an unterminated record is ignored. Updates are
    // padded to 11 fields, so a missing field 10 gives green. For "7 x A h B 0.25 0.9 1.0 0 0 1"
    // the key is "h7": cell td_h7 turns red with the label of 0.25, and "h7", the time in seconds
    // and "-" join idtm unless h7 was listed when the pass began. Ladder values match as text, so
    // "0.50" finds no label.
    page.write_lines(ticker_lines);
    std::u16string sound(sound_open);
    sound += platform::site().flash_download_url;
    sound += sound_close;
    // This line stands outside the test of showtips, so a string that only hides rows sounds the
    // alert too.
    page.write_line(1491, sound);
    // The timers are set after the test for a change, so an unchanged string still leads to
    // another pass, while a script error earlier in bar() would end the ticker.
    page.write_lines(ticker_end_lines);
}

}  // namespace golvia
