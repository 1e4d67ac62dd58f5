#include "server/demo/demo_world.hpp"

#include <algorithm>
#include <ctime>

namespace server::demo {

namespace {

constexpr std::uint64_t seed = 20040731;

// A match minute lasts this many real seconds, so that a visitor sees the
// clock run and goals fall within a few minutes.
constexpr std::int64_t seconds_per_minute = 10;

// Each live slot runs through a cycle of this many match minutes: 20 before
// the kick-off, 45 of the first half, 15 of half time, 45 of the second half
// and 25 finished. Slots start the cycle at different points.
constexpr int cycle_minutes = 150;
constexpr int kickoff_at = 20;
constexpr int half_time_at = 65;
constexpr int second_half_at = 80;
constexpr int full_time_at = 125;
constexpr int slot_phase_minutes = 12;
constexpr int start_phase_minutes = 40;

// A day's matches kick off within these ten hours from 13:00.
constexpr int first_kickoff_minute = 13 * 60;
constexpr int kickoff_span_minutes = 10 * 60;

// A row leaves the odds market once in each cycle of this many steps.
constexpr std::int64_t odds_cycle_steps = 40;
constexpr std::int64_t odds_removal_step = 20;
// A cell's quote changes at about one step in this many.
constexpr std::uint64_t odds_change_one_in = 5;
constexpr std::int64_t odds_history_steps = 64;

std::uint64_t mix(std::uint64_t x) {
    x += 0x9e3779b97f4a7c15ULL;
    x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ULL;
    x = (x ^ (x >> 27)) * 0x94d049bb133111ebULL;
    return x ^ (x >> 31);
}

// A number drawn for the given keys; the same keys always draw the same.
std::uint64_t draw(std::initializer_list<std::int64_t> keys) {
    std::uint64_t h = mix(seed);
    for (const std::int64_t key : keys) {
        h = mix(h ^ static_cast<std::uint64_t>(key));
    }
    return h;
}

int draw_below(int bound, std::initializer_list<std::int64_t> keys) {
    return static_cast<int>(draw(keys) % static_cast<std::uint64_t>(bound));
}

// Keys of the draws, so that two kinds of draw never share their numbers.
enum draw_kind : std::int64_t { live_kind = 1, day_kind, goal_kind, odds_kind, quote_kind };

std::vector<goal> draw_goals(std::int64_t match_id) {
    const int count = draw_below(6, {goal_kind, match_id});
    std::vector<goal> goals;
    for (int i = 0; i < count; ++i) {
        goals.push_back({1 + draw_below(90, {goal_kind, match_id, i, 1}), draw_below(2, {goal_kind, match_id, i, 2}) == 0,
                         1 + draw_below(23, {goal_kind, match_id, i, 3})});
    }
    std::sort(goals.begin(), goals.end(), [](const goal& a, const goal& b) { return a.minute < b.minute; });
    return goals;
}

struct pairing {
    int league;
    int home;
    int away;
};

// The league and two different teams of a match, from its number.
pairing draw_pairing(std::int64_t kind, std::int64_t id) {
    const int count = static_cast<int>(teams().size());
    const int home = draw_below(count, {kind, id, 1});
    return {draw_below(static_cast<int>(leagues().size()), {kind, id, 3}), home,
            (home + 1 + draw_below(count - 1, {kind, id, 2})) % count};
}

// A day's matches are numbered day * stride + index, the stride the least
// power of ten above every index; the live matches after them, as if on a
// day long after any the demo shows.
constexpr std::int64_t first_live_day = 90000;

std::int64_t day_stride(const world_size& size) {
    std::int64_t stride = 10;
    while (stride < size.matches_per_day) {
        stride *= 10;
    }
    return stride;
}

std::int64_t first_live_id(const world_size& size) { return first_live_day * day_stride(size); }

std::int64_t match_minutes(const moment& at) { return at.elapsed_seconds / seconds_per_minute; }

// Where slot `slot` stands in its cycle at `at`: the cycle number and the
// minute within it.
struct cycle_point {
    std::int64_t cycle;
    int position;
};

cycle_point slot_point(const moment& at, int slot) {
    const std::int64_t total = match_minutes(at) + start_phase_minutes + slot * slot_phase_minutes;
    return {total / cycle_minutes, static_cast<int>(total % cycle_minutes)};
}

match live_match(const moment& at, int slot, std::int64_t cycle, int position) {
    match m{};
    m.id = first_live_id(at.size) + cycle * at.size.live_slots + slot;
    const pairing drawn = draw_pairing(live_kind, m.id);
    m.league = drawn.league;
    m.home = drawn.home;
    m.away = drawn.away;
    const std::int64_t seconds_from_kickoff = static_cast<std::int64_t>(position - kickoff_at) * seconds_per_minute;
    m.kickoff_epoch = at.epoch_seconds - seconds_from_kickoff;
    m.goals = draw_goals(m.id);
    if (position < kickoff_at) {
        m.state = match_state::scheduled;
        m.minute = 0;
    } else if (position < half_time_at) {
        m.state = match_state::first_half;
        m.minute = position - kickoff_at + 1;
    } else if (position < second_half_at) {
        m.state = match_state::half_time;
        m.minute = 45;
    } else if (position < full_time_at) {
        m.state = match_state::second_half;
        m.minute = 46 + position - second_half_at;
    } else {
        m.state = match_state::finished;
        m.minute = 90;
    }
    std::erase_if(m.goals, [&](const goal& g) { return g.minute > m.minute; });
    return m;
}

// Days since 1970-01-01 of the local date of `epoch`.
std::int64_t local_day(std::int64_t epoch) {
    const std::time_t t = epoch;
    std::tm local{};
    localtime_r(&t, &local);
    local.tm_hour = 12;
    local.tm_min = local.tm_sec = 0;
    return static_cast<std::int64_t>(timegm(&local)) / 86400;
}

// Local wall clock seconds of HH:MM on day `day` (days since 1970).
std::int64_t local_epoch(std::int64_t day, int hour, int minute) {
    const std::time_t noon_utc = day * 86400 + 12 * 3600;
    std::tm local{};
    gmtime_r(&noon_utc, &local);
    local.tm_hour = hour;
    local.tm_min = minute;
    local.tm_sec = 0;
    local.tm_isdst = -1;
    return static_cast<std::int64_t>(std::mktime(&local));
}

// The matches of one day share no team while there are no more than half
// as many as there are teams.
match day_match(const world_size& size, std::int64_t day, int index, bool finished) {
    match m{};
    m.id = day * day_stride(size) + index;
    m.league = draw_below(static_cast<int>(leagues().size()), {day_kind, m.id, 3});
    const int count = static_cast<int>(teams().size());
    const int first = draw_below(count, {day_kind, day});
    m.home = (first + 2 * index) % count;
    m.away = (first + 2 * index + 1) % count;
    // Some kick off later, by half an hour or half the time to the next
    // kick-off where that is shorter, so that they stay in order.
    const int later = std::min(30, kickoff_span_minutes / size.matches_per_day / 2);
    const int kickoff = first_kickoff_minute + index * kickoff_span_minutes / size.matches_per_day +
                        later * draw_below(2, {day_kind, m.id, 4});
    m.kickoff_epoch = local_epoch(day, kickoff / 60, kickoff % 60);
    m.goals = finished ? draw_goals(m.id) : std::vector<goal>{};
    m.state = finished ? match_state::finished : match_state::scheduled;
    m.minute = finished ? 90 : 0;
    return m;
}

const char* const handicap_ladder[] = {"0",    "0.25", "0.5",  "0.75", "1",    "1.25", "1.5",  "1.75", "2",
                                       "2.25", "2.5",  "2.75", "3",    "3.25", "3.5",  "3.75", "4"};

std::string cents(int value) {
    return std::to_string(value / 100) + "." + (value % 100 < 10 ? "0" : "") + std::to_string(value % 100);
}

// The home odds in cents that a cell quotes after a change at `step`
// (baseline for step -1).
int home_cents(std::size_t row, std::size_t maker, std::int64_t step) {
    return 70 + draw_below(41, {quote_kind, static_cast<std::int64_t>(row), static_cast<std::int64_t>(maker), step});
}

// The step of the last change of a cell at or before `step`, or -1.
std::int64_t last_change(std::size_t row, std::size_t maker, std::int64_t step) {
    for (std::int64_t s = step; s >= 0 && s > step - odds_history_steps; --s) {
        if (quote_changes_at(row, maker, s)) {
            return s;
        }
    }
    return -1;
}

}  // namespace

std::string_view names::in(edition e) const {
    switch (e) {
    case edition::traditional:
        return traditional;
    case edition::simplified:
        return simplified;
    case edition::english:
        break;
    }
    return english;
}

const std::vector<league>& leagues() {
    static const std::vector<league> all{
        {{"海岸甲", "海岸甲", "CST1"}, "#006633"},
        {{"河谷超", "河谷超", "VLY"}, "#336699"},
        {{"山地杯", "山地杯", "HLC"}, "#CC6600"},
        {{"友誼賽", "友谊赛", "FRI"}, "#990099"},
    };
    return all;
}

const std::vector<names>& teams() {
    static const std::vector<names> all{
        {"北港", "北港", "North Harbour"}, {"東林", "东林", "Donglin"},      {"青山", "青山", "Green Hill"},
        {"白河", "白河", "White River"},   {"紅石", "红石", "Red Rock"},     {"金城", "金城", "Golden City"},
        {"海灣", "海湾", "Bayside"},       {"南嶺", "南岭", "Nanling"},      {"星橋", "星桥", "Star Bridge"},
        {"雲台", "云台", "Cloud Terrace"}, {"松江", "松江", "Pine River"},   {"鐵山", "铁山", "Iron Hill"},
        {"長風", "长风", "Long Wind"},     {"明湖", "明湖", "Bright Lake"},  {"西岸", "西岸", "West Bank"},
        {"高原", "高原", "Highland"},      {"龍泉", "龙泉", "Dragon Well"},  {"翠谷", "翠谷", "Jade Valley"},
        {"石門", "石门", "Stone Gate"},    {"銀沙", "银沙", "Silver Sands"}, {"楓林", "枫林", "Maple Wood"},
        {"春田", "春田", "Springfield"},   {"遠洋", "远洋", "Ocean"},        {"飛燕", "飞燕", "Swallows"},
    };
    return all;
}

int home_goals(const match& m, int up_to_minute) {
    return static_cast<int>(std::count_if(m.goals.begin(), m.goals.end(),
                                          [&](const goal& g) { return g.home && g.minute <= up_to_minute; }));
}

int away_goals(const match& m, int up_to_minute) {
    return static_cast<int>(std::count_if(m.goals.begin(), m.goals.end(),
                                          [&](const goal& g) { return !g.home && g.minute <= up_to_minute; }));
}

std::vector<match> live_matches(const moment& at) {
    std::vector<match> all;
    for (int slot = 0; slot < at.size.live_slots; ++slot) {
        const cycle_point point = slot_point(at, slot);
        all.push_back(live_match(at, slot, point.cycle, point.position));
    }
    return all;
}

std::vector<match> day_matches(const moment& at, int day_offset) {
    const std::int64_t day = local_day(at.epoch_seconds) + day_offset;
    std::vector<match> all;
    for (int index = 0; index < at.size.matches_per_day; ++index) {
        all.push_back(day_match(at.size, day, index, day_offset < 0));
    }
    return all;
}

std::optional<match> match_by_id(const moment& at, std::int64_t id) {
    const std::int64_t first_live = first_live_id(at.size);
    if (id >= first_live) {
        const int slot = static_cast<int>((id - first_live) % at.size.live_slots);
        const std::int64_t cycle = (id - first_live) / at.size.live_slots;
        const cycle_point now = slot_point(at, slot);
        if (cycle > now.cycle) {
            return std::nullopt;
        }
        return live_match(at, slot, cycle, cycle == now.cycle ? now.position : cycle_minutes - 1);
    }
    const std::int64_t today = local_day(at.epoch_seconds);
    const std::int64_t day = id / day_stride(at.size);
    const int index = static_cast<int>(id % day_stride(at.size));
    if (index >= at.size.matches_per_day || day < today - 30 || day > today + 30) {
        return std::nullopt;
    }
    return day_match(at.size, day, index, day < today);
}

const std::vector<bookmaker>& bookmakers() {
    static const std::vector<bookmaker> all{
        {"hb", {"海濱", "海滨", "Seaside"}},
        {"sc", {"山城", "山城", "Hilltown"}},
        {"jx", {"金星", "金星", "Goldstar"}},
    };
    return all;
}

const std::vector<odds_row>& odds_rows() {
    static const std::vector<odds_row> all = [] {
        std::vector<odds_row> rows;
        for (int i = 0; i < 10; ++i) {
            const std::int64_t id = 1001 + i;
            const pairing drawn = draw_pairing(odds_kind, id);
            rows.push_back({id, drawn.league, drawn.home, drawn.away});
        }
        return rows;
    }();
    return all;
}

std::int64_t odds_step(const moment& at) { return at.elapsed_seconds / odds_step_seconds; }

bool quote_changes_at(std::size_t row, std::size_t maker, std::int64_t step) {
    return draw({odds_kind, static_cast<std::int64_t>(row), static_cast<std::int64_t>(maker), step}) %
               odds_change_one_in ==
           0;
}

odds_quote quote_at(std::size_t row, std::size_t maker, std::int64_t step) {
    const std::int64_t changed = last_change(row, maker, step);
    const std::int64_t before = changed < 0 ? -1 : last_change(row, maker, changed - 1);
    const int base = draw_below(9, {odds_kind, static_cast<std::int64_t>(row)});
    const int shift = changed < 0 ? 0 : draw_below(3, {quote_kind, static_cast<std::int64_t>(row), changed, 9}) - 1;
    const int now = home_cents(row, maker, changed);
    const std::string handicap = handicap_ladder[std::clamp(base + shift, 0, 16)];
    return {handicap, cents(now), cents(182 - now), now > home_cents(row, maker, before)};
}

std::optional<std::size_t> row_removed_at(std::int64_t step) {
    if (step % odds_cycle_steps != odds_removal_step) {
        return std::nullopt;
    }
    return static_cast<std::size_t>((step / odds_cycle_steps) % static_cast<std::int64_t>(odds_rows().size()));
}

bool row_open_at(std::size_t row, std::int64_t step) {
    const std::int64_t cycle_start = step - step % odds_cycle_steps;
    const std::optional<std::size_t> removed = row_removed_at(cycle_start + odds_removal_step);
    return !(step % odds_cycle_steps >= odds_removal_step && removed == row);
}

}  // namespace server::demo
