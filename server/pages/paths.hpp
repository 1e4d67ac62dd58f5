#pragma once
// The page paths of the site and the page class that answers each, by its
// registered name ("Golvia." + class). Paths match without regard to
// letter case.

#include <optional>
#include <span>
#include <string_view>

#include "platform/object/registry.hpp"

namespace server {

struct page_path {
    std::string_view path;
    std::string_view registered_name;
};

// The registered name of the class that answers `path` (no query string),
// if it is a page path.
std::optional<std::string_view> page_for(std::string_view path);

// Every page path, in the order of the site's table.
std::span<const page_path> every_page_path();

// The first registered name of the path table that `classes` does not hold:
// checked at start, so that a misnamed row stops the start instead of
// answering 500 at its first request.
std::optional<std::string_view> unregistered_page_class(const platform::registry& classes);

}  // namespace server
