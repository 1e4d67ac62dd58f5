// Every page family against expected pages written out from their tables
// for the small upstream documents in upstream/. Each case has the whole
// expected page (NAME.html, .xml or .js) and the same page as its steps
// (NAME.steps), one step a line:
//   SOURCE_LINE <tab> ROUTINE <tab> KIND <tab> TEXT
// KIND is "line" (TEXT then CR LF), "text" (TEXT, no line end), "empty" (a
// write of nothing), "create" (the extraction object), "fetch" (getUrl of
// the address TEXT), "member" (the extraction member TEXT) or
// "content_type"; TEXT has \t, \r, \n and \\ escaped. From the steps the
// tests know what each failing step must leave: its report names its own
// line and routine, a failing I_init step ends the page, and a failing
// fragment step ends the fragment alone.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "kerbix/register.hpp"
#include "platform/codec/codec.hpp"
#include "platform/host/clock.hpp"
#include "platform/host/page_settings.hpp"
#include "platform/object/registry.hpp"
#include "tests/support/failing_write.hpp"
#include "tests/support/fake_http.hpp"
#include "tests/support/files.hpp"
#include "tests/support/page_run.hpp"
#include "tests/support/test_site.hpp"

namespace {

using test_support::read_file;
using test_support::u16;
using test_support::u8;

const std::filesystem::path here = test_support::source_tree() / "tests/pages";

// ---------------------------------------------------------------------------
// Steps

struct step {
    std::int32_t line;
    std::string routine;
    std::string kind;
    std::u16string text;

    bool writes() const { return kind == "line" || kind == "text" || kind == "empty"; }
    std::u16string written() const { return kind == "line" ? text + u"\r\n" : text; }
};

std::string unescape(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\' || i + 1 == text.size()) {
            out += text[i];
            continue;
        }
        const char c = text[++i];
        out += c == 't' ? '\t' : c == 'r' ? '\r' : c == 'n' ? '\n' : c;
    }
    return out;
}

std::vector<step> read_steps(const std::filesystem::path& path) {
    std::vector<step> steps;
    std::istringstream in(read_file(path));
    for (std::string row; std::getline(in, row);) {
        std::string field[4];
        std::size_t from = 0;
        for (int k = 0; k < 3; ++k) {
            const std::size_t tab = row.find('\t', from);
            field[k] = row.substr(from, tab - from);
            from = tab + 1;
        }
        field[3] = unescape(std::string_view(row).substr(from));
        steps.push_back({std::stoi(field[0]), field[1], field[2], u16(field[3])});
    }
    return steps;
}

// What a run whose steps fail where `fails` says leaves: the output of the
// steps before, each failure's report, and the rest of the page after a
// failing fragment.
struct expected_run {
    std::u16string body;
    std::vector<std::string> log;
    std::vector<std::u16string> reports;  // the inline texts
};

expected_run with_failures(const std::vector<step>& steps, const std::function<bool(const step&)>& fails,
                           std::int32_t number, std::string_view description) {
    expected_run run;
    std::string ended_routine;
    for (const step& s : steps) {
        if (s.routine == ended_routine) {
            continue;
        }
        if (!fails(s)) {
            if (s.writes()) {
                run.body += s.written();
            }
            continue;
        }
        const std::string where = std::to_string(s.line) + " Routine : " + s.routine;
        run.log.push_back(std::to_string(number) + " " + std::string(description) + " LINE #" + where);
        run.reports.push_back(u16(" Error " + std::string(description) + " LINE" + where));
        run.body += run.reports.back();
        if (s.routine.ends_with(".I_init")) {
            break;
        }
        ended_routine = s.routine;
    }
    return run;
}

// ---------------------------------------------------------------------------
// Cases

struct upstream_document {
    std::string url;
    std::string file;  // in upstream/, UTF-8; served in code page 936
};

struct page_case {
    const char* name;
    std::string page_class;
    std::string query;
    std::string expected;  // the expected page, beside NAME.steps
    std::vector<upstream_document> upstream;
    platform::site_settings (*site)() = test_support::test_site;
};

void PrintTo(const page_case& c, std::ostream* os) { *os << c.name; }

const page_case page_cases[] = {
    {"live_traditional", "a2dindex", "", "live_golden/a2dindex.html",
     {{"http://127.0.0.1:9/score/goal.html", "live_goal.html"}, {"http://127.0.0.1:9/score/js/score.js", "live_score.js"}},
     test_support::live_test_site},
    {"live_simplified", "a2dindexcn", "", "live_golden/a2dindexcn.html",
     {{"http://127.0.0.1:9/score/goal_cn.html", "live_goal.html"},
      {"http://127.0.0.1:9/score/js/score.js", "live_score.js"}},
     test_support::live_test_site},
    {"live_english", "a2dindexen", "", "live_golden/a2dindexen.html",
     {{"http://127.0.0.1:9/score/goal_en.html", "live_goal.html"},
      {"http://127.0.0.1:9/score/js/score.js", "live_score.js"}},
     test_support::live_test_site},
    {"results_traditional", "a2dfinish", "", "results_golden/a2dfinish.html",
     {{"http://127.0.0.1:9/score/last.html", "results_last.html"}}, test_support::results_test_site},
    {"results_simplified", "a2dfinishcn", "", "results_golden/a2dfinishcn.html",
     {{"http://127.0.0.1:9/score/last_cn.html", "results_last.html"}}, test_support::results_test_site},
    {"results_english", "a2dfinishen", "", "results_golden/a2dfinishen.html",
     {{"http://127.0.0.1:9/score/last_en.html", "results_last.html"}}, test_support::results_test_site},
    {"odds", "a2dodds", "", "odds_golden/a2dodds.html", {{"http://127.0.0.1:9/odds/", "odds_root.html"}}},
    {"odds_data_feed", "a2dreadoddsdata", "", "odds_golden/a2dreadoddsdata.html",
     {{"http://127.0.0.1:9/odds/i.asp", "odds_i.asp"}}},
    {"match_information", "a2ddata", "id=12345", "match_golden/a2ddata.html",
     {{"http://127.0.0.1:9/score/match_info/12345.htm", "match_info_12345.htm"}}},
    {"match_information_no_data", "a2ddata", "id=12a", "match_golden/a2ddata_no_data.html", {}},
    {"goal_scorers", "a2dread", "id=678", "match_golden/a2dread.html",
     {{"http://127.0.0.1:9/score/goalplayer/mivo_678.htm", "mivo_678.htm"}}},
    {"goal_scorers_no_data", "a2dread", "id=1;2", "match_golden/a2dread_no_data.html", {}},
    {"livescore_feed", "a2dJslivescore", "", "auxiliary_golden/a2dJslivescore.xml",
     {{"http://127.0.0.1:9/score/js/livescore.xml", "livescore.xml"}}},
    {"livescore_all_feed", "a2dJslivescoreal", "", "auxiliary_golden/a2dJslivescoreal.xml",
     {{"http://127.0.0.1:9/score/js/livescore_all.xml", "livescore_all.xml"}}},
    {"server_time", "a2ddifftime", "", "auxiliary_golden/a2ddifftime.js", {}},
};

// One use of the extraction component that fails: the `occurrence`-th
// creation (member empty), which gives nothing as an unregistered component
// does, or the `occurrence`-th use of a member over every object, which
// fails with a number and text of its own as a broken component would.
struct failing_use {
    std::string member;
    int occurrence;
    int seen = 0;

    bool fails(std::string_view used) {
        return platform::same_member_name(used, member) && seen++ == occurrence;
    }
};

// The real component, with one use failing.
class failing_extraction : public platform::object {
public:
    failing_extraction(platform::object_ref real, std::shared_ptr<failing_use> use)
        : real_(std::move(real)), use_(std::move(use)) {}

    platform::variant get(std::string_view name) override {
        check(name);
        return real_->get(name);
    }
    void put(std::string_view name, platform::variant value) override {
        check(name);
        real_->put(name, std::move(value));
    }
    platform::variant call(std::string_view name, platform::arguments args) override {
        check(name);
        return real_->call(name, args);
    }

    static constexpr std::int32_t number = 1001;
    static constexpr std::string_view description = "component broke";

    // Registers the component under its name with `use` failing.
    static void register_failing(std::shared_ptr<failing_use> use) {
        platform::objects().add("Tarvik.kerbix", [use]() -> platform::object_ref {
            if (use->fails("")) {
                return nullptr;
            }
            return std::make_shared<failing_extraction>(real_components().create("Tarvik.kerbix"), use);
        });
    }

private:
    static const platform::registry& real_components() {
        static platform::registry components;
        static const bool registered = (kerbix_register(components), true);
        (void)registered;
        return components;
    }

    void check(std::string_view name) const {
        if (use_->fails(name)) {
            throw platform::failure(number, u16(description));
        }
    }

    platform::object_ref real_;
    std::shared_ptr<failing_use> use_;
};

class page_steps : public testing::TestWithParam<page_case> {
protected:
    void SetUp() override {
        test_support::use_libraries();
        platform::set_site(GetParam().site());
        // 31 December 2004, 23:59:09: the last month, two-digit and
        // one-digit values.
        platform::set_clock([] {
            std::tm t{};
            t.tm_year = 2004 - 1900;
            t.tm_mon = 11;
            t.tm_mday = 31;
            t.tm_hour = 23;
            t.tm_min = 59;
            t.tm_sec = 9;
            return t;
        });
        for (const upstream_document& d : GetParam().upstream) {
            http_.serve(d.url, platform::encode_gbk(u16(read_file(here / "upstream" / d.file))));
        }
        std::filesystem::path steps_file = here / GetParam().expected;
        steps_ = read_steps(steps_file.replace_extension(".steps"));
    }
    void TearDown() override {
        kerbix_register(platform::objects());
        platform::set_clock({});
        platform::set_site({});
    }

    std::vector<std::string> fetched_addresses() const {
        std::vector<std::string> addresses;
        for (const step& s : steps_) {
            if (s.kind == "fetch") {
                addresses.push_back(u8(s.text));
            }
        }
        return addresses;
    }

    test_support::fake_http http_;
    std::vector<step> steps_;
};

TEST_P(page_steps, writes_the_expected_page) {
    const page_case& c = GetParam();
    const std::string expected = read_file(here / c.expected);
    ASSERT_EQ(u8(with_failures(steps_, [](const step&) { return false; }, 0, "").body), expected)
        << "the steps and the expected page disagree";

    const auto out = test_support::run_page(c.page_class, c.query);
    EXPECT_EQ(u8(out.body), expected);
    EXPECT_TRUE(out.log.empty());
    EXPECT_EQ(http_.requested(), fetched_addresses());
    std::u16string content_type = u"text/html";
    for (const step& s : steps_) {
        if (s.kind == "content_type") {
            content_type = s.text;
        }
    }
    EXPECT_EQ(out.content_type, content_type);
}

// Each distinct text the page writes, refused by the host in turn: the first
// step whose write holds it is reported under its own line and routine.
TEST_P(page_steps, a_refused_write_names_its_step) {
    const page_case& c = GetParam();
    std::set<std::u16string> tried;
    for (const step& s : steps_) {
        if (!s.writes() || s.text.empty() || !tried.insert(s.text).second) {
            continue;
        }
        const std::u16string& trigger = s.text;
        const expected_run expected = with_failures(
            steps_, [&](const step& t) { return t.writes() && t.written().find(trigger) != std::u16string::npos; },
            test_support::refused_write_number, "Write refused");
        // A report that holds the refused text would be refused in turn.
        if (std::any_of(expected.reports.begin(), expected.reports.end(),
                        [&](const std::u16string& report) { return report.find(trigger) != std::u16string::npos; })) {
            continue;
        }
        SCOPED_TRACE("refused: " + u8(trigger));
        const auto out = test_support::run_page_failing_write(c.page_class, trigger, c.query);
        EXPECT_EQ(out.log, expected.log);
        EXPECT_EQ(u8(out.body), u8(expected.body));
    }
}

// Each step on the extraction objects failing in turn: the report names the
// step's line, and the page ends there.
TEST_P(page_steps, a_failing_extraction_step_names_its_line) {
    const page_case& c = GetParam();
    std::map<std::string, int> uses;  // of each member so far; "" for creations
    for (const step& s : steps_) {
        if (s.kind != "create" && s.kind != "fetch" && s.kind != "member") {
            continue;
        }
        const std::string member = s.kind == "create" ? "" : s.kind == "fetch" ? "getUrl" : u8(s.text);
        SCOPED_TRACE(s.kind + " " + member + " at " + std::to_string(s.line));
        failing_extraction::register_failing(std::make_shared<failing_use>(failing_use{member, uses[member]++}));
        std::int32_t number = failing_extraction::number;
        std::string description(failing_extraction::description);
        if (s.kind == "create") {
            try {
                platform::fail(platform::cannot_create_object_number);
            } catch (const platform::failure& f) {
                number = f.number();
                description = u8(f.description());
            }
        }
        const step* failing = &s;
        const expected_run expected =
            with_failures(steps_, [&](const step& t) { return &t == failing; }, number, description);
        const auto out = test_support::run_page(c.page_class, c.query);
        EXPECT_EQ(out.log, expected.log);
        EXPECT_EQ(u8(out.body), u8(expected.body));
        kerbix_register(platform::objects());
    }
}

INSTANTIATE_TEST_SUITE_P(pages, page_steps, testing::ValuesIn(page_cases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
