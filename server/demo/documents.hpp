#pragma once
// The documents of the demo upstream: the pages of a sample score site
// under /score/ and of a sample odds site under /odds/, each shaped like
// the upstream page that the site's pages cut their regions from, in GBK.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "server/demo/demo_world.hpp"

namespace server::demo {

struct document {
    std::string content_type;
    std::string body;  // GBK bytes
};

// The document at `path` (no query string) as of `at`, naming the upstream
// host as `displayed_host`; nothing for a path the demo does not serve.
std::optional<document> document_for(std::string_view path, const moment& at, std::string_view displayed_host);

// The paths of the documents of `at` (no query string): every page of the
// two sites, and the match information of each live match, which the live
// page links to.
std::vector<std::string> document_paths(const moment& at);

// The pages of each site, as UTF-8 text; `document_for` picks and encodes.
// Their paths, without the site's prefix, as `document_paths` gives them.
std::optional<std::string> score_page(std::string_view path, const moment& at, std::string_view displayed_host);
std::optional<std::string> odds_page(std::string_view path, const moment& at);
std::vector<std::string> score_paths(const moment& at);
std::vector<std::string> odds_paths();

// The odds update string that the odds feed hands the odds page at `step`:
// the removals and changes of that step and the one before, so that a
// ticker that looks every 6 seconds sees each of them. The odds root page
// shows the quotes from before those two steps.
std::string odds_update_string(std::int64_t step);

}  // namespace server::demo
