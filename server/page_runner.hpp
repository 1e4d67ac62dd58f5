#pragma once
// Runs one page as the host does, in the calling page fiber or thread: a
// fresh set of host objects for the request, the page created by its
// registered name ("Golvia." + class), I_init then OnEndPage, and what the
// page wrote encoded as code page 936. A failure that escapes the page's
// own handler is logged to the event log and answered 500.

#include <string_view>

#include "server/answer.hpp"

namespace server {

answer run_page(std::string_view registered_name, std::string_view raw_query);

}  // namespace server
