#pragma once
// The upstream sites that the pages fetch from, one row a site: its name
// (the site label of its fetches' figures, and the demo upstream's folder
// for it) and the site setting that holds its base address.

#include <array>
#include <string>
#include <string_view>

#include "platform/host/page_settings.hpp"

namespace platform {

struct upstream_site_row {
    std::string_view name;
    std::u16string site_settings::*base;
};

inline constexpr std::array upstream_sites = {
    upstream_site_row{"score", &site_settings::score_site_base},
    upstream_site_row{"odds", &site_settings::odds_site_base},
};

}  // namespace platform
