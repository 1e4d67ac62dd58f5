// The sample score site: live pages, score script, results and fixtures,
// match information, goal scorers, print table and XML feeds. Each page
// carries the markers that the site's pages cut their regions by.

#include <ctime>
#include <functional>
#include <map>

#include "server/demo/documents.hpp"

namespace server::demo {

namespace {

// Words of the upstream pages in their three editions.
const names league_word{"聯賽", "联赛", "League"};
const names time_word{"時間", "时间", "Time"};
const names home_word{"主隊", "主队", "Home"};
const names score_word{"比分", "比分", "Score"};
const names away_word{"客隊", "客队", "Away"};
const names half_word{"半場", "半场", "HT"};
const names goals_word{"進球", "进球", "Goals"};
const names info_word{"資料", "资料", "Info"};
const names select_word{"賽事選擇", "赛事选择", "Select Match"};
const names all_word{"全選", "全选", "All"};
const names close_word{"關閉", "关闭", "Close"};
const names source_word{"資料來源", "资料来源", "Source"};
const names every_day_word{"全部", "全部", "All days"};
const names live_title{"即時比分", "即时比分", "Live Scores"};
const names results_title{"完場比分", "完场比分", "Results"};
const names fixtures_title{"賽程安排", "赛程安排", "Fixtures"};
const names rights_word{"版權所有", "版权所有", "All rights reserved"};

// Texts of the upstream site's own brand, which the site's pages rewrite.
constexpr std::string_view logo_tail = "知</font><font face='Arial' color=#cc0066>足</font><font face='Arial' color=#cc6699>球";
constexpr std::string_view results_enquiry = "比赛结果咨询";
constexpr std::string_view brand_with_stop = "知足球。";
constexpr std::string_view related_links = ":::相关连接:::";

std::string two_digits(int value) { return (value < 10 ? "0" : "") + std::to_string(value); }

std::tm local(std::int64_t epoch) {
    const std::time_t t = epoch;
    std::tm reading{};
    localtime_r(&t, &reading);
    return reading;
}

std::string clock_text(std::int64_t epoch) {
    const std::tm t = local(epoch);
    return two_digits(t.tm_hour) + ":" + two_digits(t.tm_min);
}

std::string date_text(std::int64_t epoch, edition e) {
    const std::tm t = local(epoch);
    if (e == edition::english) {
        return two_digits(t.tm_mon + 1) + "/" + two_digits(t.tm_mday);
    }
    return std::to_string(t.tm_mon + 1) + "月" + std::to_string(t.tm_mday) + "日";
}

std::string head(std::string_view title) {
    return "<html>\r\n<head>\r\n<meta http-equiv=\"Content-Type\" content=\"text/html; charset=gb2312\">\r\n<title>" +
           std::string(title) + "</title>\r\n</head>\r\n";
}

std::string_view team(int index, edition e) { return teams()[static_cast<std::size_t>(index)].in(e); }
const league& league_of(const match& m) { return leagues()[static_cast<std::size_t>(m.league)]; }

std::string score_text(const match& m) { return std::to_string(home_goals(m)) + "-" + std::to_string(away_goals(m)); }

std::string half_score_text(const match& m) {
    if (m.state == match_state::scheduled || m.state == match_state::first_half) {
        return "&nbsp;";
    }
    return std::to_string(home_goals(m, 45)) + "-" + std::to_string(away_goals(m, 45));
}

// The state cell, in the symbols of the live page's legend.
std::string state_text(const match& m) {
    switch (m.state) {
    case match_state::scheduled:
        return "&nbsp;";
    case match_state::first_half:
    case match_state::second_half:
        return "<font color=green>" + std::to_string(m.minute) + "'</font>";
    case match_state::half_time:
        return "<font color=green>HT</font>";
    case match_state::finished:
        break;
    }
    return "<font color=red>FT</font>";
}

std::string league_cell(const match& m, edition e) {
    const league& l = league_of(m);
    return "<td bgcolor=" + std::string(l.colour) + "><font color=#FFFFFF>" + std::string(l.name.in(e)) + "</font></td>";
}

// ------------------------------------------------------------ live pages

std::string match_selection_layer(edition e, std::string_view host) {
    std::string out = "<div id='optionlayer' style='display:none'>\r\n"
                      "<table width='100%' border=0 cellspacing=0 cellpadding=3>\r\n"
                      "<tr><th colspan=2>" + std::string(select_word.in(e)) + "</th></tr>\r\n";
    for (std::size_t i = 0; i < leagues().size(); ++i) {
        const std::string n = std::to_string(i);
        out += "<tr><td width=24><input type='checkbox' id='league_" + n + "' value='" + n + "' checked></td>"
               "<td align=left><label for='league_" + n + "'>" + std::string(leagues()[i].name.in(e)) +
               "</label></td></tr>\r\n";
    }
    out += "<tr><td colspan=2 align=center><a href='javascript:select_ssall()'>" + std::string(all_word.in(e)) +
           "</a> &nbsp; <a href='javascript:optionselect()'>" + std::string(close_word.in(e)) + "</a></td></tr>\r\n";
    out += "<tr><td colspan=2 align=center><font color=#999999>" + std::string(source_word.in(e)) + ": " +
           std::string(host) + "</font></td></tr>\r\n</table>\r\n</div>\r\n";
    return out;
}

std::string live_row(const match& m, edition e) {
    const std::string id = std::to_string(m.id);
    const std::string score = m.state == match_state::scheduled ? "<font color=#999999>-</font>"
                                                                 : "<font color=#CC0000><b>" + score_text(m) + "</b></font>";
    return "<tr lid='" + std::to_string(m.league) + "' bgcolor=#FFFFFF align=center>" + league_cell(m, e) + "<td>" +
           clock_text(m.kickoff_epoch) + "</td><td id='st_" + id + "'>" + state_text(m) + "</td><td align=right>" +
           std::string(team(m.home, e)) + "</td><td id='sc_" + id + "'>" + score + "</td><td align=left>" +
           std::string(team(m.away, e)) + "</td><td><font color=#999999>" + half_score_text(m) +
           "</font></td><td><a href='data.asp?id=" + id + "' target='_blank'>" + std::string(info_word.in(e)) +
           "</a></td></tr>\r\n";
}

std::string match_table(std::string_view table_id, std::string_view end_id, const std::vector<match>& matches,
                        std::size_t first, std::size_t last, edition e) {
    std::string out = "<table id='" + std::string(table_id) +
                      "' width='100%' border=0 cellspacing=1 cellpadding=2 bgcolor=#CCCCCC>\r\n"
                      "<tr bgcolor=#336699 align=center><td><font color=#FFFFFF>" + std::string(league_word.in(e)) +
                      "</font></td><td colspan=2><font color=#FFFFFF>" + std::string(time_word.in(e)) +
                      "</font></td><td><font color=#FFFFFF>" + std::string(home_word.in(e)) +
                      "</font></td><td><font color=#FFFFFF>" + std::string(score_word.in(e)) +
                      "</font></td><td><font color=#FFFFFF>" + std::string(away_word.in(e)) +
                      "</font></td><td><font color=#FFFFFF>" + std::string(half_word.in(e)) +
                      "</font></td><td>&nbsp;</td></tr>\r\n";
    for (std::size_t i = first; i < last && i < matches.size(); ++i) {
        out += live_row(matches[i], e);
    }
    out += "<tr id='" + std::string(end_id) + "'><td colspan=8 height=2 bgcolor=#FFFFFF></td></tr>\r\n</table>\r\n";
    return out;
}

std::string live_page(edition e, const moment& at, std::string_view host) {
    const std::vector<match> matches = live_matches(at);
    const std::size_t half = matches.size() / 2;
    return head(std::string(host) + " " + std::string(live_title.in(e))) + "<body>\r\n" +
           match_selection_layer(e, host) + match_table("Tableone", "theoneover", matches, 0, half, e) +
           match_table("Tabletwo", "thetwoover", matches, half, matches.size(), e) + "</body>\r\n</html>\r\n";
}

// The upstream score script opens with the match count.
std::string score_script(const moment& at) {
    const std::vector<match> matches = live_matches(at);
    std::string out = "listcount=" + std::to_string(matches.size()) + ";\r\nvar matchinfo=new Array();\r\n";
    for (std::size_t i = 0; i < matches.size(); ++i) {
        const match& m = matches[i];
        out += "matchinfo[" + std::to_string(i) + "]=\"" + std::to_string(m.id) + "^" +
               std::to_string(static_cast<int>(m.state)) + "^" + std::to_string(m.minute) + "^" + score_text(m) +
               "\";\r\n";
    }
    return out;
}

// ------------------------------------------------- results and fixtures

enum class days_kind { results, fixtures };

std::string day_row(const match& m, days_kind kind, edition e) {
    const std::string id = std::to_string(m.id);
    std::string out = "<tr bgcolor=#FFFFFF align=center>" + league_cell(m, e) + "<td>" + clock_text(m.kickoff_epoch) +
                      "</td><td align=right>" + std::string(team(m.home, e)) + "</td>";
    if (kind == days_kind::results) {
        out += "<td><font color=#CC0000><b>" + score_text(m) + "</b></font></td><td align=left>" +
               std::string(team(m.away, e)) + "</td><td>" + half_score_text(m) +
               "</td><td><a href='javascript:openplayer(" + id + ")'>" + std::string(goals_word.in(e)) + "</a></td>";
    } else {
        out += "<td>vs</td><td align=left>" + std::string(team(m.away, e)) +
               "</td><td>&nbsp;</td><td><a href='data.asp?id=" + id + "' target='_blank'>" +
               std::string(info_word.in(e)) + "</a></td>";
    }
    return out + "</tr>\r\n";
}

// Seven date sections fixdate0 to fixdate6 with their tabs showdate_0 to
// showdate_6: the seven days before today for results, today and the six
// days after it for fixtures.
std::string days_page(days_kind kind, edition e, const moment& at, std::string_view host) {
    const names& title = kind == days_kind::results ? results_title : fixtures_title;
    std::vector<std::vector<match>> days;
    for (int i = 0; i < 7; ++i) {
        days.push_back(day_matches(at, kind == days_kind::results ? -1 - i : i));
    }
    std::string out = head(std::string(host) + " " + std::string(title.in(e))) + "<body>\r\n" +
                      "<table width='768' border=0 align=center cellpadding=0 cellspacing=0><tr><td height=30 "
                      "bgcolor=#8F1836 align=center><font color=#FFFFFF><b>" + std::string(title.in(e)) +
                      "</b></font></td></tr></table>\r\n"
                      "<table width=768 border=0 align=center cellpadding=0 cellspacing=0>\r\n<tr><td>\r\n"
                      "<table width='100%' border=0 cellspacing=1 cellpadding=3><tr align=center>\r\n";
    for (std::size_t i = 0; i < days.size(); ++i) {
        const std::string n = std::to_string(i);
        out += "<td id='showdate_" + n + "' bgcolor=" + (i == 0 ? "#FFF000" : "#3399FF") +
               " style='cursor:pointer' onclick='showfix(" + n + ")'>" + date_text(days[i][0].kickoff_epoch, e) +
               "</td>\r\n";
    }
    out += "<td bgcolor=#FFFFFF style='cursor:pointer' onclick='showfixall()'>" + std::string(every_day_word.in(e)) +
           "</td>\r\n</tr></table>\r\n</td></tr>\r\n<tr><td>\r\n";
    for (std::size_t i = 0; i < days.size(); ++i) {
        out += "<div id='fixdate" + std::to_string(i) + "'" + (i == 0 ? "" : " style='display:none'") +
               ">\r\n<table width='100%' border=0 cellspacing=1 cellpadding=3 bgcolor=#CCCCCC>\r\n"
               "<tr bgcolor=#8F1836 align=center><td colspan=7><font color=#FFFFFF>" +
               date_text(days[i][0].kickoff_epoch, e) + "</font></td></tr>\r\n"
               "<tr bgcolor=#EEEEEE align=center><td>" + std::string(league_word.in(e)) + "</td><td>" +
               std::string(time_word.in(e)) + "</td><td>" + std::string(home_word.in(e)) + "</td><td>" +
               std::string(score_word.in(e)) + "</td><td>" + std::string(away_word.in(e)) + "</td><td>" +
               std::string(half_word.in(e)) + "</td><td>&nbsp;</td></tr>\r\n";
        for (const match& m : days[i]) {
            out += day_row(m, kind, e);
        }
        out += "</table>\r\n</div>\r\n";
    }
    out += "</td></tr>\r\n</table>\r\n"
           "<table width='768' border=0 align=center><tr><td align=center><font color=#999999>" + std::string(host) +
           " " + std::string(rights_word.in(e)) + "</font></td></tr></table>\r\n</body>\r\n</html>\r\n";
    return out;
}

// --------------------------------------------- match information, goals

std::string goal_lines(const match& m) {
    std::string out;
    for (const goal& g : m.goals) {
        out += "<tr><td colspan=3>" + std::to_string(g.minute) + "' " +
               std::string(team(g.home ? m.home : m.away, edition::simplified)) + " " + std::to_string(g.shirt) +
               "号</td></tr>\r\n";
    }
    return out;
}

std::string match_information(const match& m) {
    const edition e = edition::simplified;
    const std::string centre = m.state == match_state::scheduled ? "VS" : score_text(m);
    return head("比赛资料") + "<body bgcolor=#000080>\r\n"
           "<table width='668' border=0 cellspacing=1 cellpadding=3 bgcolor=#FFFFFF align=center>\r\n"
           "<tr><td colspan=3 bgcolor=#336699><font color=#FFFFFF><b>" + std::string(league_of(m).name.in(e)) + " " +
           date_text(m.kickoff_epoch, e) + " " + clock_text(m.kickoff_epoch) + "</b></font></td></tr>\r\n"
           "<tr><td width='40%'><b>" + std::string(team(m.home, e)) + "</b></td><td width='20%'><font color=#CC0000 "
           "size=4>" + centre + "</font></td><td width='40%'><b>" + std::string(team(m.away, e)) + "</b></td></tr>\r\n"
           "<tr><td colspan=3><object classid='clsid:D27CDB6E-AE6D-11cf-96B8-444553540000' width=300 height=40>"
           "<param name=movie value='/swf/match_vs.swf'><param name=quality value=high></object></td></tr>\r\n" +
           goal_lines(m) +
           "<tr><td colspan=3><object classid='clsid:D27CDB6E-AE6D-11cf-96B8-444553540000' width=300 height=40>"
           "<param name=movie value='/swf/match_one.swf'><param name=quality value=high></object></td></tr>\r\n"
           "</table>\r\n<table width=668 border=0 align=center><tr><td><font color=#FFFFFF>" +
           std::string(related_links) + "</font></td></tr>\r\n<tr><td><a href='index_cn.asp'>即时比分</a></td></tr>"
           "</table>\r\n</body>\r\n</html>\r\n";
}

std::string goal_scorers(const match& m, std::string_view host) {
    const edition e = edition::simplified;
    return "<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=gb2312\">"
           "<title>进球名单</title>\r\n<style>\r\nbody{font-size:9pt;margin:4px}\r\ntd{font-size:9pt;text-align:center}"
           "\r\n.logo{background:#336699;color:#FFFFFF}\r\n</style>\r\n</head>\r\n<body>\r\n"
           "<table width=360 border=0 cellspacing=1 cellpadding=3 bgcolor=#CCCCCC>\r\n"
           "<tr><td colspan=3 class=logo><font face='Arial' color=#cc3333>" + std::string(logo_tail) +
           "</font> " + std::string(host) + "</td></tr>\r\n"
           "<tr bgcolor=#FFFFFF><td><b>" + std::string(team(m.home, e)) + "</b></td><td><font color=#CC0000>" +
           score_text(m) + "</font></td><td><b>" + std::string(team(m.away, e)) + "</b></td></tr>\r\n" + goal_lines(m) +
           "<tr bgcolor=#FFFFFF><td colspan=3><img src='../images/dotline.gif' width=340 height=1></td></tr>\r\n"
           "</table>\r\n</body>\r\n</html>\r\n";
}

// ----------------------------------------------------- print table, XML

std::string print_table(const moment& at, std::string_view host) {
    const edition e = edition::simplified;
    std::string out = head("赛程表 " + std::string(brand_with_stop)) + "<body>\r\n"
                      "<table width=640 border=1 cellspacing=0 cellpadding=2 align=center>\r\n"
                      "<tr><td colspan=5 align=center><b>" + std::string(host) + " 赛程表</b></td></tr>\r\n";
    for (int day = 0; day < 7; ++day) {
        for (const match& m : day_matches(at, day)) {
            out += "<tr align=center><td>" + date_text(m.kickoff_epoch, e) + "</td><td>" + clock_text(m.kickoff_epoch) +
                   "</td><td>" + std::string(league_of(m).name.in(e)) + "</td><td>" + std::string(team(m.home, e)) +
                   "</td><td>" + std::string(team(m.away, e)) + "</td></tr>\r\n";
        }
    }
    out += "<tr><td colspan=5 align=center>" + std::string(results_enquiry) + ": " + std::string(host) + " " +
           std::string(brand_with_stop) + "</td></tr>\r\n</table>\r\n</body>\r\n</html>\r\n";
    return out;
}

std::string_view state_symbol(match_state state) {
    switch (state) {
    case match_state::scheduled:
        return "";
    case match_state::first_half:
        return "1T";
    case match_state::half_time:
        return "HT";
    case match_state::second_half:
        return "2T";
    case match_state::finished:
        break;
    }
    return "FT";
}

std::string livescore_xml(const moment& at, bool all) {
    const edition e = edition::traditional;
    std::string out = "<?xml version=\"1.0\" encoding=\"gb2312\"?>\r\n<livescore>\r\n";
    for (const match& m : live_matches(at)) {
        const bool playing = m.state != match_state::scheduled && m.state != match_state::finished;
        if (!all && !playing) {
            continue;
        }
        out += "<match id=\"" + std::to_string(m.id) + "\" league=\"" + std::string(league_of(m).name.in(e)) +
               "\" kickoff=\"" + clock_text(m.kickoff_epoch) + "\" state=\"" + std::string(state_symbol(m.state)) +
               "\" minute=\"" + std::to_string(m.minute) + "\" home=\"" + std::string(team(m.home, e)) + "\" away=\"" +
               std::string(team(m.away, e)) + "\" score=\"" + score_text(m) + "\"/>\r\n";
    }
    return out + "</livescore>\r\n";
}

// ------------------------------------------------------------------ paths

// The match number of "PREFIX<digits>.htm", if `path` is one.
std::optional<std::int64_t> numbered(std::string_view path, std::string_view prefix) {
    constexpr std::string_view suffix = ".htm";
    if (!path.starts_with(prefix) || !path.ends_with(suffix)) {
        return std::nullopt;
    }
    const std::string_view digits = path.substr(prefix.size(), path.size() - prefix.size() - suffix.size());
    if (digits.empty() || digits.size() > 9 || digits.find_first_not_of("0123456789") != std::string_view::npos) {
        return std::nullopt;
    }
    return std::stoll(std::string(digits));
}

using page_builder = std::function<std::string(const moment&, std::string_view host)>;

const std::map<std::string_view, page_builder>& fixed_pages() {
    static const std::map<std::string_view, page_builder> pages{
        {"goal.html", [](const moment& at, std::string_view h) { return live_page(edition::traditional, at, h); }},
        {"goal_cn.html", [](const moment& at, std::string_view h) { return live_page(edition::simplified, at, h); }},
        {"goal_en.html", [](const moment& at, std::string_view h) { return live_page(edition::english, at, h); }},
        {"js/score.js", [](const moment& at, std::string_view) { return score_script(at); }},
        {"last.html",
         [](const moment& at, std::string_view h) { return days_page(days_kind::results, edition::traditional, at, h); }},
        {"last_cn.html",
         [](const moment& at, std::string_view h) { return days_page(days_kind::results, edition::simplified, at, h); }},
        {"last_en.html",
         [](const moment& at, std::string_view h) { return days_page(days_kind::results, edition::english, at, h); }},
        {"data/fixture.htm",
         [](const moment& at, std::string_view h) { return days_page(days_kind::fixtures, edition::traditional, at, h); }},
        {"data/fixture_cn.htm",
         [](const moment& at, std::string_view h) { return days_page(days_kind::fixtures, edition::simplified, at, h); }},
        {"data/fixture_en.htm",
         [](const moment& at, std::string_view h) { return days_page(days_kind::fixtures, edition::english, at, h); }},
        {"data/mivo_table.htm", [](const moment& at, std::string_view h) { return print_table(at, h); }},
        {"js/livescore.xml", [](const moment& at, std::string_view) { return livescore_xml(at, false); }},
        {"js/livescore_all.xml", [](const moment& at, std::string_view) { return livescore_xml(at, true); }},
    };
    return pages;
}

}  // namespace

std::optional<std::string> score_page(std::string_view path, const moment& at, std::string_view displayed_host) {
    const auto fixed = fixed_pages().find(path);
    if (fixed != fixed_pages().end()) {
        return fixed->second(at, displayed_host);
    }
    if (const auto id = numbered(path, "match_info/")) {
        if (const auto m = match_by_id(at, *id)) {
            return match_information(*m);
        }
    }
    if (const auto id = numbered(path, "goalplayer/mivo_")) {
        if (const auto m = match_by_id(at, *id)) {
            return goal_scorers(*m, displayed_host);
        }
    }
    return std::nullopt;
}

std::vector<std::string> score_paths(const moment& at) {
    std::vector<std::string> all;
    for (const auto& [path, page] : fixed_pages()) {
        all.emplace_back(path);
    }
    for (const match& m : live_matches(at)) {
        all.push_back("match_info/" + std::to_string(m.id) + ".htm");
    }
    return all;
}

}  // namespace server::demo
