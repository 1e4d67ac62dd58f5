// Live event ids that name a state: two instances that read the same
// tables give the same ids, and a stream that comes back with an id, on
// either instance, gets the changes since that state or else the whole
// state.

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "platform/codec/codec.hpp"
#include "server/live/cells.hpp"
#include "server/live/event_text.hpp"
#include "server/live/state_history.hpp"

namespace {

using namespace server::live;

constexpr std::size_t tc = 0;

// The live page's first table with one match at `score`.
tables_state reading(std::string_view score) {
    std::optional<tables_state> tables =
        read_tables(u"<table id='Tableone'><tr lid='1'><td id='st_1'>21'</td><td id='sc_1'>" +
                        platform::from_utf8(score) + u"</td></tr></table>",
                    {});
    return std::move(*tables);
}

// One instance's poller as it takes readings, each of which changes the
// state.
class instance {
public:
    void read(std::string_view score) {
        tables_state next = reading(score);
        const std::string data = state_data(next);
        std::string id = state_id(tc, data);
        ++number_;
        shared_event change = state_ ? change_event(id, number_, compare(*state_, next)) : nullptr;
        history_.take(state_event(std::move(id), number_, data), std::move(change));
        state_ = std::move(next);
    }
    const state_history& history() const { return history_; }

private:
    std::optional<tables_state> state_;
    std::uint64_t number_ = 0;
    state_history history_;
};

std::string id_of(std::string_view score) { return state_id(tc, state_data(reading(score))); }

// What a stream is sent: "state ID" or "change ID" a line each.
std::vector<std::string> sent(const state_history::catch_up& first) {
    std::vector<std::string> out;
    for (const shared_event& e : first.events) {
        const bool whole = e->text.find("\nevent: state\n") != std::string::npos;
        out.push_back((whole ? "state " : "change ") + e->id);
    }
    return out;
}

std::string state(std::string_view score) { return "state " + id_of(score); }
std::string change(std::string_view score) { return "change " + id_of(score); }

struct since_case {
    const char* name;
    std::vector<std::string> scores;  // the readings, in order
    std::string last_event_id;
    std::vector<std::string> sent;
};

void PrintTo(const since_case& c, std::ostream* os) { *os << c.name; }

class live_state_ids : public testing::TestWithParam<since_case> {};

TEST_P(live_state_ids, a_stream_that_comes_back_gets) {
    instance one;
    for (const std::string& score : GetParam().scores) {
        one.read(score);
    }
    EXPECT_EQ(sent(one.history().since(GetParam().last_event_id)), GetParam().sent);
}

// Past the kept changes, the oldest states are no longer known.
std::vector<std::string> many_scores() {
    std::vector<std::string> scores;
    for (int i = 0; i < 70; ++i) {
        scores.push_back(std::to_string(i) + "-0");
    }
    return scores;
}

INSTANTIATE_TEST_SUITE_P(
    ids, live_state_ids,
    testing::Values(since_case{"the_state_as_it_is", {"0-0", "1-0"}, id_of("1-0"), {}},
                    since_case{"a_state_in_the_history",
                               {"0-0", "1-0", "2-0", "3-0"},
                               id_of("1-0"),
                               {change("2-0"), change("3-0")}},
                    since_case{"the_first_reading", {"0-0", "1-0"}, id_of("0-0"), {change("1-0")}},
                    // A, B, A, C: from the latest A on, where the page stands the same.
                    since_case{"a_state_that_came_back", {"0-0", "1-0", "0-0", "2-0"}, id_of("0-0"), {change("2-0")}},
                    since_case{"a_state_that_came_back_is_the_state", {"0-0", "1-0", "0-0"}, id_of("0-0"), {}},
                    since_case{"a_state_never_read", {"0-0", "1-0"}, id_of("5-5"), {state("1-0")}},
                    since_case{"a_state_past_the_history", many_scores(), id_of("0-0"), {state("69-0")}},
                    since_case{"the_same_tables_in_another_edition",
                               {"0-0", "1-0"},
                               state_id(1, state_data(reading("0-0"))),
                               {state("1-0")}},
                    since_case{"an_id_of_the_old_form", {"0-0", "1-0"}, "k2x9q0v3lm-1", {state("1-0")}},
                    since_case{"garbage", {"0-0", "1-0"}, "\x01\xff not an id\r", {state("1-0")}},
                    since_case{"no_id", {"0-0", "1-0"}, "", {state("1-0")}},
                    since_case{"before_the_first_reading", {}, id_of("0-0"), {}}));

TEST(live_state_ids_instances, the_same_tables_read_on_two_instances_have_the_same_ids) {
    instance early, late;
    for (const char* score : {"0-0", "1-0", "1-1"}) {
        early.read(score);
    }
    // The second instance's first reading comes after the first goal.
    for (const char* score : {"1-0", "1-1"}) {
        late.read(score);
    }
    EXPECT_EQ(early.history().since("").events.front()->text, late.history().since("").events.front()->text);
    // A stream that saw the first goal on one instance catches up on the
    // other with the change alone; one from before the other's first
    // reading gets the whole state.
    EXPECT_EQ(sent(late.history().since(id_of("1-0"))), std::vector{change("1-1")});
    EXPECT_EQ(late.history().since(id_of("1-0")).events.front()->text,
              early.history().since(id_of("1-0")).events.front()->text);
    EXPECT_EQ(sent(late.history().since(id_of("0-0"))), std::vector{state("1-1")});
    EXPECT_TRUE(id_of("1-1").starts_with("tc-"));
}

}  // namespace
