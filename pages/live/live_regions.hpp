#pragma once
// The three regions that the live score page cuts out of the upstream live
// page, each by counting tags outward from two markers.

#include <string_view>

namespace golvia::live {

struct tag_counted_region {
    std::u16string_view start_marker;  // the region starts at the last start tag before it
    std::u16string_view start_tag;
    std::u16string_view end_marker;  // and ends with the first end tag after it
    std::u16string_view end_tag;
};

constexpr tag_counted_region selection_layer{u"id='optionlayer'", u"<div", u"</table>", u"</div>"};
constexpr tag_counted_region first_table{u"id='Tableone'", u"<table", u"id='theoneover'", u"</table>"};
constexpr tag_counted_region second_table{u"id='Tabletwo'", u"<table", u"id='thetwoover'", u"</table>"};

}  // namespace golvia::live
