#pragma once
// The texts of the live update stream, as Server-Sent Events with JSON
// data in UTF-8. Each event is written once and shared, as it stands, by
// every stream it goes to.
//
//   id: EDITION-STATE
//   event: state     {"tables":{"Tableone":"<table...","Tabletwo":""}}
//   event: change    {"cells":{"sc_1":"..."},"tables":{...},"goals":["sc_1"]}
//
// An event's id names the state it leaves its edition in: the edition's
// query value and a hash of that state's data (32 hex digits), so that
// every instance that reads the same upstream tables gives the same id to
// the same state, and a stream that comes back to another instance can be
// caught up from it. The number of an event orders the events of one
// process and is never sent.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "server/live/cells.hpp"

namespace server::live {

struct event {
    std::uint64_t number;
    std::string id;    // of the state it leaves the edition in
    std::string text;  // the whole event, up to and with its blank line
};
using shared_event = std::shared_ptr<const event>;

// The data of a state event: the state as the id names it.
std::string state_data(const tables_state& state);
// The id of the state whose data is `data`, in `edition`.
std::string state_id(std::size_t edition, std::string_view data);

shared_event state_event(std::string id, std::uint64_t number, std::string_view data);
shared_event change_event(std::string id, std::uint64_t number, const tables_change& change);

// What keeps proxies from closing a quiet stream.
inline constexpr std::string_view keep_alive_comment = ": keep-alive\n\n";

}  // namespace server::live
