// The sample odds site: its root page with the tips element, the match
// rows tr_ROW and the odds cells td_BOOKMAKERROW, and "i.asp", whose script
// hands the parent odds page the odds update string in its field newzt.

#include <cstdio>
#include <ctime>

#include "server/demo/documents.hpp"

namespace server::demo {

namespace {

struct handicap_step {
    std::string_view value;
    std::string_view label;
};

// The labels that the odds page's ticker shows for the handicaps.
constexpr handicap_step handicap_ladder[] = {
    {"0", "平手"},
    {"0.25", "平手/半球"},
    {"0.5", "半球"},
    {"0.75", "半球/一球"},
    {"1", "一球"},
    {"1.25", "一球/球半"},
    {"1.5", "球半"},
    {"1.75", "球半/二球"},
    {"2", "二球"},
    {"2.25", "二球/二球半"},
    {"2.5", "二球半"},
    {"2.75", "二球半/三球"},
    {"3", "三球"},
    {"3.25", "三球/三球半"},
    {"3.5", "三球半"},
    {"3.75", "三球半/四球"},
    {"4", "四球"},
};

std::string_view handicap_label(std::string_view value) {
    for (const handicap_step& step : handicap_ladder) {
        if (step.value == value) {
            return step.label;
        }
    }
    return "";
}

constexpr edition odds_edition = edition::traditional;

// The odds feed carries the changes of this many steps; the root page shows
// the quotes from before them, so that the feed's first string already moves
// the cells of a page just loaded.
constexpr std::int64_t feed_steps = 2;

std::string_view team(int index) { return teams()[static_cast<std::size_t>(index)].in(odds_edition); }

// Kick-off times of the odds rows: one every quarter of an hour from 19:00.
std::string kickoff_text(std::size_t row) {
    const std::size_t minutes = 19 * 60 + 15 * row;
    char text[8];
    std::snprintf(text, sizeof text, "%02zu:%02zu", minutes / 60 % 24, minutes % 60);
    return text;
}

std::string odds_cell(const odds_quote& quote) {
    return "<table border=0 cellpadding=0 cellspacing=0 width=100% height=100%><tr><td width=100% align=center "
           "colspan=2 valign=bottom>" + std::string(handicap_label(quote.handicap)) +
           "</td></tr><tr><td width=50% align=center class=f1>" + quote.home_odds +
           "</td><td width=50% align=center class=f2>" + quote.away_odds + "</td></tr></table>";
}

std::string odds_root(const moment& at) {
    const std::int64_t step = odds_step(at);
    std::string out = "<html>\r\n<head>\r\n<meta http-equiv=\"Content-Type\" content=\"text/html; charset=gb2312\">\r\n"
                      "<title>即時賠率</title>\r\n</head>\r\n<body>\r\n"
                      "<table width=760 align=center><tr><td align=center bgcolor=#003366><font color=#FFFFFF>"
                      "<b>即時賠率</b></font></td></tr></table>\r\n"
                      "<font id=\"oddstips\" color=#003366>&nbsp;</font>\r\n"
                      "<table bgColor=#ffa200 border=1 cellPadding=0 cellSpacing=0 width=760 align=center "
                      "borderColor=#FFFFFF>\r\n"
                      "<tr bgColor=#FFFFC8 align=center height=22><td>時間</td><td>聯賽</td><td>主隊</td><td>客隊</td>";
    for (const bookmaker& maker : bookmakers()) {
        out += "<td>" + std::string(maker.name.in(odds_edition)) + "</td>";
    }
    out += "</tr>\r\n";
    for (std::size_t r = 0; r < odds_rows().size(); ++r) {
        if (!row_open_at(r, step)) {
            continue;
        }
        const odds_row& row = odds_rows()[r];
        const league& l = leagues()[static_cast<std::size_t>(row.league)];
        const std::string id = std::to_string(row.id);
        out += "<tr id=tr_" + id + " align=center bgColor=#FFFFFF><td>" + kickoff_text(r) + "</td><td bgColor=" +
               std::string(l.colour) + "><font color=#FFFFFF>" + std::string(l.name.in(odds_edition)) +
               "</font></td><td>" + std::string(team(row.home)) + "</td><td>" + std::string(team(row.away)) + "</td>";
        for (std::size_t m = 0; m < bookmakers().size(); ++m) {
            out += "<td id=td_" + std::string(bookmakers()[m].key) + id + " width=90 height=36>" +
                   odds_cell(quote_at(r, m, step - feed_steps)) + "</td>";
        }
        out += "</tr>\r\n";
    }
    out += "</table>\r\n<DIV id=htmlpankou style='display:none'></DIV>\r\n</body>\r\n</html>\r\n";
    return out;
}

// One update record: row, time, tips text, bookmaker key, bookmaker name,
// handicap, home odds, away odds, two unused fields, direction.
std::string update_record(std::size_t r, std::size_t m, std::int64_t step) {
    const odds_row& row = odds_rows()[r];
    const bookmaker& maker = bookmakers()[m];
    const odds_quote quote = quote_at(r, m, step);
    return std::to_string(row.id) + " " + kickoff_text(r) + " " + std::string(team(row.home)) + "-" +
           std::string(team(row.away)) + " " + std::string(maker.key) + " " +
           std::string(maker.name.in(odds_edition)) + " " + quote.handicap + " " + quote.home_odds + " " +
           quote.away_odds + " - - " + (quote.rising ? "1" : "0") + "_A_";
}

std::string odds_feed(const moment& at) {
    return "<html>\r\n<head>\r\n<meta http-equiv=\"Content-Type\" content=\"text/html; charset=gb2312\">\r\n"
           "</head>\r\n<body>\r\n<script language=JavaScript>\r\nvar zt=\"" + odds_update_string(odds_step(at)) +
           "\";\r\nif(parent!=window&&parent.document.all.newzt){parent.document.all.newzt.value=zt;}\r\n"
           "</script>\r\n</body>\r\n</html>\r\n";
}

}  // namespace

// Removals first: a string that ends with a removal record would leave the
// tips line as it was.
std::string odds_update_string(std::int64_t step) {
    std::string out;
    for (std::int64_t s = step - feed_steps + 1; s <= step; ++s) {
        if (const auto removed = row_removed_at(s); s >= 0 && removed) {
            out += std::to_string(odds_rows()[*removed].id) + "_A_";
        }
    }
    for (std::int64_t s = step - feed_steps + 1; s <= step; ++s) {
        for (std::size_t r = 0; s >= 0 && r < odds_rows().size(); ++r) {
            for (std::size_t m = 0; m < bookmakers().size(); ++m) {
                if (row_open_at(r, step) && quote_changes_at(r, m, s)) {
                    out += update_record(r, m, s);
                }
            }
        }
    }
    return out;
}

std::optional<std::string> odds_page(std::string_view path, const moment& at) {
    if (path.empty()) {
        return odds_root(at);
    }
    if (path == "i.asp") {
        return odds_feed(at);
    }
    return std::nullopt;
}

std::vector<std::string> odds_paths() { return {"", "i.asp"}; }

}  // namespace server::demo
