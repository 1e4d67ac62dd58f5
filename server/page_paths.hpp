#pragma once
// The page paths of the site and the page class that answers each.
// Paths match without regard to letter case.

#include <optional>
#include <string_view>

namespace server {

struct page_path {
    std::string_view path;
    std::string_view page_class;  // registered as "Golvia." + page_class
};

// The class that answers `path` (no query string), if it is a page path.
std::optional<std::string_view> page_class_for(std::string_view path);

}  // namespace server
