#pragma once
// The manual page golvia-server(8), as roff, made from the flag table of
// the command line and the settings key table, so that it names every flag
// and every key as --help does. The prose around them (signals, admin
// endpoints, files, exit statuses) is written here; the text is plain
// ASCII, and defaults that are not (the sample texts) are pointed to in
// --example-settings rather than printed, so the page renders in any locale.

#include <string>
#include <string_view>

namespace server {

// `version` is the footer's, as --version prints it.
std::string manual_page(std::string_view version);

}  // namespace server
