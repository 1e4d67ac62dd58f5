#pragma once
// The application event log. One entry per line, "TIMESTAMP error TEXT"
// (ISO 8601 with offset), with CR and LF inside TEXT written as \r and \n;
// syslog entries carry TEXT alone at priority err. Entries may come from
// several threads at once.

#include <string>
#include <string_view>
#include <vector>

namespace platform {

// "stderr", "syslog", "file:PATH", or "memory" (kept for tests to read).
// An unusable sink is reported by a thrown std::runtime_error.
void configure_event_log(std::string_view sink);

void log_error(std::u16string_view text);

// The TEXT of every entry kept by the memory sink, oldest first, as UTF-8;
// reading them empties the store.
std::vector<std::string> take_memory_entries();

}  // namespace platform
