#pragma once
// Runs one page as the host does, in the calling page fiber or thread: the
// page created by its registered name ("Golvia." + class) in the host
// objects of its request, I_init then OnEndPage.

#include <string_view>

#include "platform/object/object.hpp"
#include "server/http/answer.hpp"

namespace server {

// In the host objects of `context`; a failure that escapes the page's own
// handler reaches the caller.
void run_page_in(std::string_view registered_name, const platform::object_ref& context);

// In a fresh set of host objects for the request, answering what the page
// wrote encoded as code page 936, degraded where one of its upstream
// fetches failed. A failure that escapes the page's own handler is logged
// to the event log and answered 500.
answer run_page(std::string_view registered_name, std::string_view raw_query);

}  // namespace server
