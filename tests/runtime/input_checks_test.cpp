#include <gtest/gtest.h>

#include <optional>

#include "pages/match/match_page.hpp"
#include "platform/host/host.hpp"
#include "platform/telemetry/event_log.hpp"
#include "runtime/input_checks.hpp"

namespace {

using platform::variant;

// ---------------------------------------------------------------------------
// The numeric form

struct numeric_case {
    const char* name;
    variant value;
    bool numeric;
};

void PrintTo(const numeric_case& c, std::ostream* os) { *os << c.name; }

class numeric_form : public testing::TestWithParam<numeric_case> {};

TEST_P(numeric_form, answers) { EXPECT_EQ(runtime::is_numeric(GetParam().value), GetParam().numeric); }

INSTANTIATE_TEST_SUITE_P(
    input_checks, numeric_form,
    testing::Values(numeric_case{"digits", u"12345", true}, numeric_case{"zero", u"0", true},
                    numeric_case{"blanks_around", u"  7 ", true}, numeric_case{"plus", u"+3", true},
                    numeric_case{"minus_fraction", u"-2.5", true}, numeric_case{"point_last", u"1.", true},
                    numeric_case{"point_first", u".5", true},
                    numeric_case{"empty_text", u"", false}, numeric_case{"blanks_only", u"   ", false},
                    numeric_case{"sign_only", u"-", false}, numeric_case{"point_only", u".", false},
                    numeric_case{"sign_then_blank", u"- 2", false}, numeric_case{"two_signs", u"+-3", false},
                    numeric_case{"blank_inside", u"1 2", false}, numeric_case{"two_points", u"1.2.3", false},
                    numeric_case{"letter", u"12a", false}, numeric_case{"semicolon", u"1;2", false},
                    numeric_case{"exponent", u"1e5", false}, numeric_case{"hexadecimal", u"&H10", false},
                    numeric_case{"thousands", u"1,000", false}, numeric_case{"currency", u"$5", false},
                    numeric_case{"parentheses", u"(5)", false}, numeric_case{"sign_after", u"5-", false},
                    numeric_case{"fullwidth_digit", u"\uff17", false},
                    numeric_case{"tab_before", u"\t7", false}, numeric_case{"tab_after", u"7\t", false},
                    numeric_case{"line_end_after", u"7\r\n", false},
                    numeric_case{"past_a_double", variant(std::u16string(400, u'9')), true},
                    numeric_case{"past_a_double_with_point",
                                 variant(std::u16string(u"-").append(400, u'9').append(u".5")), true},
                    numeric_case{"i16", variant(std::int16_t{7}), true},
                    numeric_case{"i32", variant(std::int32_t{-70000}), true}, numeric_case{"double", variant(2.5), true},
                    numeric_case{"empty", variant(), false}, numeric_case{"null", variant::null(), false},
                    numeric_case{"boolean", variant(true), false},
                    numeric_case{"bytes", variant(platform::bytes{'1'}), false}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// checkinputisnum over the names of page inputs

// A page of the test's own that reads the query's id and checks the names
// it is given, with the line numbers of the match information page.
constexpr golvia::match_row probe_row{u"a2dprobe", 79};

class check_probe : public golvia::match_page {
public:
    check_probe() : match_page(probe_row) {}

    variant names;
    // Empty until the check returns. An empty optional equals neither true nor false, so a run
    // that stops before that point cannot pass for a refusal.
    std::optional<bool> answer;

    variant I_init(platform::arguments) {
        run_entry([&] {
            // The id is read first, since the cases ask the check about that value.
            read_id(134);
            answer = checkinputisnum(names);
        });
        return {};
    }
};

struct names_case {
    const char* name;
    std::string_view query;
    variant names;
    bool answer;
    // Stays empty when the check merely answers false; only a failure inside it writes a report
    // here.
    std::u16string body;
    std::vector<std::string> log;
};

void PrintTo(const names_case& c, std::ostream* os) { *os << c.name; }

class named_inputs : public testing::TestWithParam<names_case> {};

TEST_P(named_inputs, all_must_be_numeric) {
    const names_case& c = GetParam();
    platform::configure_event_log("memory");
    auto host = platform::make_request_objects(c.query);
    platform::context_scope scope(host.context);
    check_probe page;
    page.names = c.names;
    page.I_init({});
    EXPECT_EQ(page.answer, c.answer);
    EXPECT_EQ(host.response->body(), c.body);
    EXPECT_EQ(platform::take_memory_entries(), c.log);
}

// Each piece between commas must name a numeric input. "id,id" checks the same value twice and is
// accepted, while "id," leaves an empty piece after the comma and is refused. An empty or null
// list has nothing to refuse, so it gives true even with id=12a. Names match by exact letter case,
// and "other" is refused although the query gives it the number 5. Names passed as bytes raise a
// type mismatch, which appears in both the body and the log.
INSTANTIATE_TEST_SUITE_P(
    input_checks, named_inputs,
    testing::Values(
        names_case{"id_numeric", "id=12", u"id", true, u"", {}},
        names_case{"id_not_numeric", "id=12a", u"id", false, u"", {}},
        names_case{"id_twice_numeric", "id=12", u"id,id", true, u"", {}},
        names_case{"id_twice_not_numeric", "id=12a", u"id,id", false, u"", {}},
        names_case{"no_names", "id=12a", u"", true, u"", {}},
        names_case{"null_names", "id=12a", variant::null(), true, u"", {}},
        names_case{"empty_piece", "id=12", u"id,", false, u"", {}},
        names_case{"unknown_name", "id=12&other=5", u"other", false, u"", {}},
        names_case{"other_letter_case", "id=12", u"ID", false, u"", {}},
        // A failure inside the check is reported and never lets the value
        // through.
        names_case{"failure_inside",
                   "id=12",
                   variant(platform::bytes{'i', 'd'}),
                   false,
                   u" Error Type mismatch LINE81 Routine : a2dprobe.checkinputisnum",
                   {"13 Type mismatch LINE #81 Routine : a2dprobe.checkinputisnum"}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
