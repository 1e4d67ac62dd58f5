#pragma once
// The upstream live page of each edition, and the regions that the live
// score page cuts out of its two upstream documents: from the live page,
// the match selection layer (the upstream host name rewritten to ours) and
// the two match tables, each by counting tags outward from two markers;
// from the score script, the list count statement. Live updates poll the
// same live pages and cut the same tables.

#include <string_view>

#include "runtime/extraction_rule.hpp"

namespace golvia::live {

// Under ScoreSiteBase.
inline constexpr std::u16string_view traditional_live_page = u"goal.html";
inline constexpr std::u16string_view simplified_live_page = u"goal_cn.html";
inline constexpr std::u16string_view english_live_page = u"goal_en.html";

inline constexpr runtime::rewrite own_host[] = {
    {&platform::site_settings::score_site_host, &platform::site_settings::own_site_host},
};

inline constexpr runtime::extraction_rule selection_layer{
    {u"id='optionlayer'", 1, u"-", u"<div"}, {u"</table>", 1, u"+", u"</div>"}, 2, own_host};
inline constexpr runtime::extraction_rule first_table{
    {u"id='Tableone'", 1, u"-", u"<table"}, {u"id='theoneover'", 1, u"+", u"</table>"}, 2};
inline constexpr runtime::extraction_rule second_table{
    {u"id='Tabletwo'", 1, u"-", u"<table"}, {u"id='thetwoover'", 1, u"+", u"</table>"}, 2};
inline constexpr runtime::extraction_rule list_count{{u"listcount="}, {u";"}, 0};

}  // namespace golvia::live
