#pragma once
// The texts of the live update stream, as Server-Sent Events with JSON
// data in UTF-8. Each event is written once and shared, as it stands, by
// every stream it goes to.
//
//   id: RUN-N
//   event: state     {"tables":{"Tableone":"<table...","Tabletwo":""}}
//   event: change    {"cells":{"sc_1":"..."},"tables":{...},"goals":["sc_1"]}
//   event: stale     {}   the upstream page has not been readable for a while
//
// RUN names the server process, so that an id from another process (a
// restart, another instance behind the load balancer) is never taken for
// one of this process's events; N counts the edition's events.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "server/live/cells.hpp"

namespace server::live {

struct event {
    std::uint64_t number;
    std::string text;  // the whole event, up to and with its blank line
};
using shared_event = std::shared_ptr<const event>;

shared_event state_event(std::string_view run, std::uint64_t number, const tables_state& state);
shared_event change_event(std::string_view run, std::uint64_t number, const tables_change& change);
shared_event stale_event(std::string_view run, std::uint64_t number);

// What keeps proxies from closing a quiet stream.
inline constexpr std::string_view keep_alive_comment = ": keep-alive\n\n";

// The event number of a Last-Event-ID of this run; nothing for any other.
std::optional<std::uint64_t> number_of_event_id(std::string_view run, std::string_view id);

}  // namespace server::live
