#pragma once
// The shared page pieces: the top banner row, the menu in three editions,
// the Chinese bottom fragment and the English footer block. Each text
// exists once, here; every page class offers its own fragment methods,
// which run these inside their own routine (so failures are reported under
// the class's routine name) and number the lines from the class's own
// first line.

#include <cstdint>
#include <string>
#include <string_view>

#include "runtime/frame.hpp"

namespace fragments {

enum class edition { traditional, simplified, english };
enum class copyright { plain, linked };

// The names of the fragment methods that a page class offers.
inline constexpr std::u16string_view top_method = u"a2dtopI_init";
inline constexpr std::u16string_view bottom_method = u"a2dbottomI_init";
constexpr std::u16string_view menu_method(edition menu) {
    constexpr std::u16string_view names[] = {u"a2dmenuI_init", u"a2dmenucnI_init", u"a2dmenuenI_init"};
    return names[static_cast<int>(menu)];
}

// The copyright line's wording with {host} filled in, plain or linked.
std::u16string copyright_line(copyright form);
// The bottom fragment's purchase contact line, which the odds page's own
// footer repeats.
std::u16string purchase_contact_line();

void write_top(runtime::frame& page, std::int32_t first_line);
void write_menu(runtime::frame& page, edition menu, std::int32_t first_line);
void write_bottom(runtime::frame& page, copyright form, std::int32_t first_line);
// Part of the English pages' own I_init, not a fragment method.
void write_english_footer(runtime::frame& page, copyright form, std::int32_t first_line);

}  // namespace fragments
