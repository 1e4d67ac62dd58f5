#pragma once
// Where the live page's match selection layer and match tables lie in the
// upstream live page: each is cut by counting tags outward from two
// markers. The live page and the live update poller cut by these same
// rows, so a marker that moves upstream is one edit here.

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
