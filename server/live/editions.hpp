#pragma once
// The editions of the live page that live updates serve: the value of the
// stream's "edition" query, and the upstream live page polled for it
// (under ScoreSiteBase), as the page of that edition fetches it.

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

#include "pages/live/live_regions.hpp"

namespace server::live {

struct edition {
    std::string_view query_value;
    std::u16string_view live_page;
};

inline constexpr std::array<edition, 3> editions{{
    {"tc", golvia::live::traditional_live_page},  // index.asp
    {"sc", golvia::live::simplified_live_page},   // index_cn.asp
    {"en", golvia::live::english_live_page},      // index_en.asp
}};

inline constexpr std::string_view events_path = "/live/events";

// The edition a stream's query names: exactly "edition=tc", "sc" or "en".
inline std::optional<std::size_t> edition_of_query(std::string_view query) {
    for (std::size_t i = 0; i < editions.size(); ++i) {
        if (query.starts_with("edition=") && query.substr(8) == editions[i].query_value) {
            return i;
        }
    }
    return std::nullopt;
}

}  // namespace server::live
