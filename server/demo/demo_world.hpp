#pragma once
// The invented football world behind the demo upstream: leagues, teams,
// the live matches of the moment, the finished and coming matches of the
// days around today, and the odds market. Everything follows from a fixed
// seed and the time since the demo started, so that two runs show the same
// matches, goals and odds at the same moment.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace server::demo {

// The upstream pages come in three editions.
enum class edition { traditional, simplified, english };

struct names {
    std::string_view traditional;
    std::string_view simplified;
    std::string_view english;

    std::string_view in(edition e) const;
};

struct league {
    names name;
    std::string_view colour;  // background of its cells, "#RRGGBB"
};

const std::vector<league>& leagues();
const std::vector<names>& teams();

// How big the world is. The demo upstream keeps these; the benchmark's
// upstream documents are those of a busy day.
struct world_size {
    int live_slots = 12;  // matches on the live page
    int matches_per_day = 5;
};

// A moment of the demo: seconds since it started and the local wall clock,
// in a world of its size.
struct moment {
    moment(std::int64_t elapsed, std::int64_t epoch, world_size of = {})
        : elapsed_seconds(elapsed), epoch_seconds(epoch), size(of) {}

    std::int64_t elapsed_seconds;
    std::int64_t epoch_seconds;  // wall clock, for dates and kick-off times
    world_size size;
};

enum class match_state { scheduled, first_half, half_time, second_half, finished };

struct goal {
    int minute;
    bool home;
    int shirt;  // the scorer's shirt number
};

struct match {
    std::int64_t id;
    int league;  // index into leagues()
    int home;    // index into teams()
    int away;
    std::int64_t kickoff_epoch;  // wall clock seconds
    match_state state;
    int minute;               // of play so far, 0 before the kick-off
    std::vector<goal> goals;  // those scored so far, in order
};

int home_goals(const match& m, int up_to_minute = 200);
int away_goals(const match& m, int up_to_minute = 200);

// The matches of the live page, in their order there.
std::vector<match> live_matches(const moment& at);
// The matches of the day `day_offset` days from today (negative: past days,
// all finished; positive: coming days, all scheduled).
std::vector<match> day_matches(const moment& at, int day_offset);
// Any match above by its number, as of `at`.
std::optional<match> match_by_id(const moment& at, std::int64_t id);

// The odds market: fixed rows (matches) by three bookmakers' cells.
struct bookmaker {
    std::string_view key;  // first half of the cell key
    names name;
};
const std::vector<bookmaker>& bookmakers();

struct odds_row {
    std::int64_t id;
    int league;
    int home;
    int away;
};
const std::vector<odds_row>& odds_rows();

struct odds_quote {
    std::string handicap;  // as the handicap ladder writes it: "0", "0.25", ...
    std::string home_odds;  // "0.92"
    std::string away_odds;
    bool rising;  // against the bookmaker's previous quote
};

// The odds move in steps of this many seconds.
constexpr std::int64_t odds_step_seconds = 5;
std::int64_t odds_step(const moment& at);

// The quote of a cell as of `step`; whether the cell's quote changes at
// `step`.
odds_quote quote_at(std::size_t row, std::size_t maker, std::int64_t step);
bool quote_changes_at(std::size_t row, std::size_t maker, std::int64_t step);
// The row taken off the market at `step`, if any; it stays off for the rest
// of its cycle.
std::optional<std::size_t> row_removed_at(std::int64_t step);
bool row_open_at(std::size_t row, std::int64_t step);

}  // namespace server::demo
