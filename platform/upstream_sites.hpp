#pragma once
// The upstream sites that the pages fetch from, one row a site: its name
// (the site label of its fetches' figures, and the demo upstream's folder
// for it), the site setting that holds its base address, and the one that
// holds the host name that its pages show, for a site whose pages show one.

#include <array>
#include <string>
#include <string_view>

#include "platform/settings.hpp"

namespace platform {

struct upstream_site_row {
    std::string_view name;
    std::u16string site_settings::*base;
    std::u16string site_settings::*shown_host;  // nullptr: its pages show none
};

inline constexpr std::array upstream_sites = {
    upstream_site_row{"score", &site_settings::score_site_base, &site_settings::score_site_host},
    upstream_site_row{"odds", &site_settings::odds_site_base, nullptr},
};

}  // namespace platform
