#include "fragments/fragments.hpp"

#include <array>
#include <span>

#include "platform/host/page_settings.hpp"
#include "platform/text/edits.hpp"

namespace fragments {

namespace {

using namespace std::string_view_literals;
using runtime::out_line;

// Fixed lines of a fragment; `line` is the offset from the fragment's first
// line in the calling class.
void write_from(runtime::frame& page, std::int32_t first_line, std::span<const out_line> lines) {
    page.write_lines(lines, [first_line](std::int32_t offset) { return first_line + offset; });
}

// ---------------------------------------------------------------------------
// Top banner row

constexpr out_line top_lines[] = {
    {0, u"<table width=\"100%\" border=\"0\" align=\"center\" cellpadding=\"0\" cellspacing=\"0\">"},
    {1, u" <tr> "},
    {2, u" <td>sfsfsfsfdddddddddddddddddddddddddddddd</td>"},
    {3, u" </tr>"},
    {4, u"</table>"},
};

// ---------------------------------------------------------------------------
// Menu: one row of five cells, the same layout in every edition.

struct menu_link {
    // Both views point at string literals, which live as long as the program, so the constant
    // table owns no text.
    std::u16string_view href;
    std::u16string_view label;
};

struct menu_cell {
    std::u16string_view width;
    bool new_window;  // the print page opens in a window of its own
    std::array<menu_link, 3> links;  // by edition: traditional, simplified, english
};

// The order here is the order on screen. The odds and print cells repeat one address for all three
// editions, so only their labels can vary.
constexpr menu_cell menu_cells[] = {
    {u"100", false, {{{u"index.asp", u"即时比分"}, {u"index_cn.asp", u"即时比分"}, {u"index_en.asp", u"LiveScore"}}}},
    {u"100", false, {{{u"finish.asp", u"完场比分"}, {u"finish_cn.asp", u"完场比分"}, {u"finish_en.asp", u"LastResults"}}}},
    {u"100", false, {{{u"next.asp", u"最近赛程"}, {u"next_cn.asp", u"最近赛程"}, {u"next_en.asp", u"Fixture"}}}},
    {u"87", false, {{{u"odds.asp", u"即时赔率"}, {u"odds.asp", u"即时赔率"}, {u"odds.asp", u"LiveOdds"}}}},
    {u"95", true, {{{u"print.asp", u"打印赛程"}, {u"print.asp", u"打印赛程"}, {u"print.asp", u"Print"}}}},
};

struct menu_edition {
    std::u16string_view table_open;
    bool closing_empty_write;  // the Chinese menus end with an empty write
};

// Indexed by the numeric value of edition, as are the links of each cell. A new or reordered
// enumerator needs both tables changed with it, or the lookup picks the wrong entry or runs past
// the end.
constexpr menu_edition menu_editions[] = {
    {u"<table width=\"100%\" border=\"0\" cellspacing=\"0\" cellpadding=\"0\">", true},
    {u"<table width=\"100%\" border=\"0\" cellspacing=\"0\" cellpadding=\"0\">", true},
    {u"<table width=\"776\" border=\"0\" cellspacing=\"0\" cellpadding=\"0\">", false},
};

std::u16string menu_cell_line(const menu_cell& cell, edition menu) {
    const menu_link& link = cell.links[static_cast<std::size_t>(menu)];
    const std::u16string_view target = cell.new_window ? u" target=\"_blank\"" : u"";
    return platform::joined({u" <td width=\"", cell.width,
                            u"\"><div align=\"center\"><font color=\"#FFFFFF\"><a href=\"", link.href, u"\"", target,
                            u">", link.label, u"</a></font></div></td>"});
}

// ---------------------------------------------------------------------------
// Footers: texts that carry the site's settings

std::u16string counter_script_line() {
    // Holds only the src attribute and the end of a script tag, so it makes sense only straight
    // after the write that leaves that tag open.
    std::u16string line = u" src=\"";
    line += platform::site().counter_script_url;
    line += u"\"> ";
    return line;
}

std::u16string english_contact_line() {
    std::u16string line = u" Buy or Order the Auto LiveScore System QQ:<font color=\"#FF0000\" size=\"3\">";
    line += platform::site().seller_contact_qq;
    line += u"</font><br>";
    return line;
}

}  // namespace

std::u16string purchase_contact_line() {
    const platform::site_settings& s = platform::site();
    std::u16string line = u" 购买联系:QQ:<font color=\"#FF0000\" size=\"3\">";
    line += s.seller_contact_qq;
    line += u"</font> 电话:<font color=\"#FF0000\" size=\"3\">";
    line += s.seller_contact_phone;
    line += u"</font><br>";
    return line;
}

std::u16string copyright_line(copyright form) {
    const platform::site_settings& s = platform::site();
    if (form == copyright::plain) {
        return platform::replace_all(s.copyright_line, u"{host}", s.own_site_host);
    }
    std::u16string link = u"<a href='";
    link += s.seller_site_url;
    link += u"' target='_blank'><font color='#3333FF'>";
    link += s.own_site_host;
    link += u"</font></a>";
    return platform::replace_all(s.copyright_line, u"{host}", link);
}

void write_top(runtime::frame& page, std::int32_t first_line) { write_from(page, first_line, top_lines); }

void write_menu(runtime::frame& page, edition menu, std::int32_t first_line) {
    const menu_edition& e = menu_editions[static_cast<std::size_t>(menu)];
    page.write_line(first_line, e.table_open);
    page.write_line(first_line + 1, u" <tr> ");
    std::int32_t line = first_line + 2;
    for (const menu_cell& cell : menu_cells) {
        page.write_line(line++, menu_cell_line(cell, menu));
    }
    page.write_line(first_line + 7, u" </tr>");
    page.write_line(first_line + 8, u"</table>");
    if (e.closing_empty_write) {
        page.write(first_line + 9, u""sv);
    }
}

void write_bottom(runtime::frame& page, copyright form, std::int32_t first_line) {
    page.write_line(first_line, u"<table width=\"100%\" border=\"0\" cellspacing=\"0\" cellpadding=\"0\">");
    page.write_line(first_line + 1, u" <tr>");
    page.write_line(first_line + 2, u" <td> <div align=\"center\"><br>");
    page.write_line(first_line + 3, std::u16string(u" ").append(copyright_line(form)));
    page.write_line(first_line + 4, u" <script language=\"JavaScript\"> ");
    page.write_line(first_line + 5, u" var __cc_uid=\"livetest\"; ");
    page.write_line(first_line + 6, u"</script><script language=\"JavaScript\" ");
    page.write_line(first_line + 7, counter_script_line());
    page.write_line(first_line + 8, u"</script> <br>");
    page.write_line(first_line + 9, u" 自动即时比分系统500元/套(包括即时比分/完场比分/下比赛日/打印赛程) 程序免费升级 部分程序免费维护更新<br>");
    page.write_line(first_line + 10, purchase_contact_line());
    page.write(first_line + 11, u" <p></p>"sv);
    page.write_line(first_line + 12, u" </div></td>");
    page.write_line(first_line + 13, u" </tr>");
    page.write_line(first_line + 14, u"</table>");
    page.write(first_line + 15, u""sv);
}

void write_english_footer(runtime::frame& page, copyright form, std::int32_t first_line) {
    page.write_line(first_line, u" <td height=\"59\" bgcolor=\"#FFFFFF\"> ");
    page.write_line(first_line + 1, u" <div align=\"center\"><br>");
    page.write_line(first_line + 2, std::u16string(u" ").append(copyright_line(form)).append(u"<br>"));
    page.write_line(first_line + 3, english_contact_line());
    page.write(first_line + 4, u" <p></p>"sv);
    page.write_line(first_line + 5, u" </div></td>");
}

}  // namespace fragments
