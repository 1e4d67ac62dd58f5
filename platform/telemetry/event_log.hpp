#pragma once
// The application event log. One entry per line, "TIMESTAMP LEVEL TEXT"
// (ISO 8601 with offset), with CR and LF inside TEXT written as \r and \n;
// syslog entries carry TEXT alone at the level's priority. Page failures
// are level "error"; operator entries (upstream trouble, reloads, reopened
// files) "warning" or "notice". Entries may come from several threads at
// once.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform {

// "stderr", "syslog", "file:PATH", or "memory" (kept for tests to read).
// An unusable sink is reported by a thrown std::runtime_error.
void configure_event_log(std::string_view sink);

// A file sink opens its path again, so that after a rotation moved the
// file away the next entries go to a new file there. A path that cannot be
// opened is a thrown std::runtime_error, and the old file stays in use.
void reopen_event_log();

// A page failure; `number` is its failure number, where it has one.
void log_error(std::u16string_view text, std::optional<std::int32_t> number = std::nullopt);
// UTF-8 texts.
void log_warning(std::string_view text);
void log_notice(std::string_view text);

// How many error entries were written for each failure number (none for
// those without), in the order of the numbers.
std::vector<std::pair<std::optional<std::int32_t>, std::uint64_t>> error_counts();

// The TEXT of every entry kept by the memory sink, oldest first, as UTF-8;
// reading them empties the store.
std::vector<std::string> take_memory_entries();

}  // namespace platform
