#include "server/live/state_history.hpp"

namespace server::live {

namespace {

// Changes kept for streams that come back: a minute's worth at the
// default period.
constexpr std::size_t kept_changes = 60;

}  // namespace

void state_history::take(shared_event whole, shared_event change) {
    if (!change) {
        changes_.clear();
        oldest_id_ = whole->id;
    } else {
        changes_.push_back(std::move(change));
        if (changes_.size() > kept_changes) {
            oldest_id_ = changes_.front()->id;
            changes_.pop_front();
        }
    }
    whole_ = std::move(whole);
}

state_history::catch_up state_history::since(std::string_view last_event_id) const {
    if (!whole_) {
        return {};
    }
    const std::uint64_t up_to = whole_->number;
    // From the newest: the latest occurrence of a state that came back
    // leaves the fewest changes to send.
    for (std::size_t i = changes_.size(); i-- > 0;) {
        if (changes_[i]->id == last_event_id) {
            return {{changes_.begin() + i + 1, changes_.end()}, up_to};
        }
    }
    if (last_event_id == oldest_id_) {
        return {{changes_.begin(), changes_.end()}, up_to};
    }
    return {{whole_}, up_to};
}

void state_history::clear() {
    whole_.reset();
    oldest_id_.clear();
    changes_.clear();
}

}  // namespace server::live
