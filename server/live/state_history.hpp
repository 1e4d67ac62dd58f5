#pragma once
// The states an edition went through lately, each named by the id of the
// event that left the edition in it: the oldest kept, then every change
// since, up to the state as it is now. A stream that joins with the id of
// one of these states gets the changes since its latest occurrence (a
// state may come back: A, B, A); any other id, of the old form, of a
// state this process never read or no id at all, gets the whole state.
// Not locked: the poller guards it.

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "server/live/event_text.hpp"

namespace server::live {

class state_history {
public:
    // What brings a stream up to date: events to send first, and the
    // number of the last event they leave it at.
    struct catch_up {
        std::vector<shared_event> events;
        std::uint64_t up_to = 0;
    };

    // A reading that changed the state: `whole` is the new state as one
    // event, `change` the change that led to it, or null for a first
    // reading, which starts the history again.
    void take(shared_event whole, shared_event change);
    // Nothing before the first reading: it reaches every stream when it
    // comes.
    catch_up since(std::string_view last_event_id) const;
    void clear();

private:
    shared_event whole_;
    std::string oldest_id_;  // of the state before the first change kept
    std::deque<shared_event> changes_;
};

}  // namespace server::live
