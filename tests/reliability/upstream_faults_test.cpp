// An upstream that refuses, stalls, floods, loops or answers garbage: every
// page still answers whole within its fetches' time limits and a margin,
// as it answers when the fetch gives empty text (or, where the fetch
// completes, as it answers that body sent plainly), the server stays up,
// and its memory stays within reach of the body size limit.

#include <gtest/gtest.h>

#include <fstream>
#include <future>
#include <map>
#include <set>
#include <stdexcept>
#include <vector>

#include "tests/reliability/client.hpp"
#include "tests/reliability/fault_answers.hpp"
#include "tests/reliability/server_process.hpp"
#include "tests/support/fake_upstream.hpp"

namespace {

using namespace std::chrono_literals;
using reliability::client_socket;
using reliability::ending;
using reliability::response_read;
using reliability::server_process;
using reliability::misbehaving;
using reliability::plain;
using test_support::misbehaviour;
using test_support::upstream_answer;

constexpr std::int64_t connect_limit_ms = 500;
constexpr std::int64_t fetch_limit_ms = 1000;
constexpr std::size_t body_limit = 256 * 1024;
// What a page may take beyond its fetches' time limits, sanitizer builds
// included.
constexpr std::chrono::milliseconds margin{1500};
// The server's peak memory may grow by this much over a case; it grows by
// about 12 MiB. A body limit that failed would cost far more: each of the
// 16 pages in flight would hold the inflated 64 MiB.
constexpr std::size_t memory_growth_kib = 64 * 1024;

// Every page that fetches, with the number of fetches it makes one after
// the other.
struct page {
    const char* path;
    int fetches;
};

constexpr page pages[] = {
    {"/index.asp", 2},       {"/index_cn.asp", 2},         {"/index_en.asp", 2},
    {"/finish.asp", 1},      {"/finish_cn.asp", 1},        {"/finish_en.asp", 1},
    {"/next.asp", 1},        {"/next_cn.asp", 1},          {"/next_en.asp", 1},
    {"/odds.asp", 1},        {"/readOddsData.asp", 1},     {"/print.asp", 1},
    {"/read.asp?id=1", 1},   {"/data.asp?id=1", 1},        {"/js/livescore.asp", 1},
    {"/js/livescore_all.asp", 1},
};

// Every upstream document those pages fetch, under the score and odds
// bases.
constexpr const char* score_documents[] = {
    "goal.html",           "goal_cn.html",        "goal_en.html",        "js/score.js",
    "last.html",           "last_cn.html",        "last_en.html",        "data/fixture.htm",
    "data/fixture_cn.htm", "data/fixture_en.htm", "js/livescore.xml",    "js/livescore_all.xml",
    "match_info/1.htm",    "goalplayer/mivo_1.htm", "data/mivo_table.htm",
};
constexpr const char* odds_documents[] = {"", "i.asp"};

using answer_for_path = std::function<upstream_answer(const std::string& path)>;

// The paths routed.
std::set<std::string> route_every_document(test_support::fake_upstream& upstream, const std::string& prefix,
                                           const answer_for_path& answer) {
    std::set<std::string> routed;
    for (const char* document : score_documents) {
        routed.insert(prefix + "score/" + document);
    }
    for (const char* document : odds_documents) {
        routed.insert(prefix + "odds/" + document);
    }
    for (const std::string& path : routed) {
        upstream.route(path, answer(path));
    }
    return routed;
}

reliability::settings_lines limited_site_at(const std::string& base) {
    reliability::settings_lines settings = reliability::site_at(base);
    settings.insert(settings.end(), {{"upstream_connect_timeout_ms", std::to_string(connect_limit_ms)},
                                     {"upstream_timeout_ms", std::to_string(fetch_limit_ms)},
                                     {"upstream_max_bytes", std::to_string(body_limit)}});
    return settings;
}

// A file beside the test that a redirect to file:// would read.
const std::string& local_secret() {
    static const std::string path = [] {
        const std::string made = testing::TempDir() + "golvia-upstream-secret.txt";
        std::ofstream(made) << "local secret\n";
        return made;
    }();
    return path;
}

struct fault_case {
    const char* name;
    answer_for_path answer;
    // The body that, sent plainly with status 200, makes the same pages;
    // empty when the fetch must fail and the page get empty text.
    std::string same_as;
    bool refused = false;
};

void PrintTo(const fault_case& c, std::ostream* os) { *os << c.name; }

const fault_case fault_cases[] = {
    {"connection_refused", [](const std::string&) { return plain("unused"); }, "", true},
    {"accepts_and_never_answers", [](const std::string&) { return misbehaving(misbehaviour::never_answer); }, ""},
    {"slower_than_the_time_limit",
     [](const std::string&) { return misbehaving(misbehaviour::none, std::chrono::milliseconds(3 * fetch_limit_ms)); },
     ""},
    {"trickling_past_the_time_limit", [](const std::string&) { return reliability::trickling(); }, ""},
    {"body_over_the_size_limit", [](const std::string&) { return plain(std::string(4 * body_limit, 'x')); }, ""},
    {"gzip_inflating_past_the_size_limit", [](const std::string&) { return reliability::inflating_gzip(); }, ""},
    {"redirect_loop", [](const std::string& path) { return test_support::redirect_to(path); }, ""},
    {"redirect_to_a_file", [](const std::string&) { return test_support::redirect_to("file://" + local_secret()); },
     ""},
    {"redirect_to_ftp", [](const std::string&) { return test_support::redirect_to("ftp://127.0.0.1/x"); }, ""},
    {"body_cut_short", [](const std::string&) { return misbehaving(misbehaviour::cut_short); }, ""},
    {"broken_chunked_encoding", [](const std::string&) { return misbehaving(misbehaviour::broken_chunked); }, ""},
    {"closed_without_an_answer", [](const std::string&) { return misbehaving(misbehaviour::hang_up); }, ""},
    // The fetch completes: the bytes that do not decode come out as the
    // reference of U+FFFD, which code page 936 cannot hold.
    {"invalid_gbk", [](const std::string&) { return plain("<p>a\x81 b\xff" "c</p>"); }, "<p>a&#65533; b&#65533;c</p>"},
    {"status_500_with_a_body", [](const std::string&) { return plain("<p>upstream failed</p>", 500); },
     "<p>upstream failed</p>"},
};

// The bodies compared, shown shortened: a body that leaked past the size
// limit is megabytes long.
testing::AssertionResult same_body(const std::string& got, const std::string& expected) {
    if (got == expected) {
        return testing::AssertionSuccess();
    }
    return testing::AssertionFailure() << "body of " << got.size() << " bytes, \"" << got.substr(0, 200)
                                       << "\", where " << expected.size() << " bytes were expected, \""
                                       << expected.substr(0, 200) << "\"";
}

struct timed_answer {
    response_read read;
    std::chrono::steady_clock::duration took;
};

timed_answer ask(unsigned short port, const std::string& target) {
    const auto asked = std::chrono::steady_clock::now();
    timed_answer answer;
    std::optional<client_socket> connection = client_socket::connect(port);
    if (connection && connection->send(reliability::get_request(target))) {
        answer.read = connection->read_response(30s);
    }
    answer.took = std::chrono::steady_clock::now() - asked;
    return answer;
}

class upstream_faults : public testing::TestWithParam<fault_case> {};

TEST_P(upstream_faults, every_page_answers_whole_in_time_as_with_empty_text) {
    const fault_case& c = GetParam();
    test_support::fake_upstream upstream;
    std::set<std::string> routed = route_every_document(upstream, "/same/", [&](const std::string&) {
        return plain(c.same_as);
    });
    routed.merge(route_every_document(upstream, "/fault/", c.answer));
    server_process same_server(limited_site_at(upstream.url("/same/")));
    server_process server(limited_site_at(c.refused ? test_support::fake_upstream::refused_url() : upstream.url("/fault/")));
    const std::size_t peak_at_start = server.peak_resident_kib();

    std::map<std::string, std::string> expected;
    for (const page& p : pages) {
        const timed_answer same = ask(same_server.port(), p.path);
        ASSERT_EQ(same.read.status, 200) << p.path;
        expected[p.path] = same.read.body;
    }
    // All pages at once, twice: the second round reuses the upstream
    // clients' kept connections after the faults of the first.
    for (int round = 0; round < 2; ++round) {
        std::vector<std::future<timed_answer>> answers;
        for (const page& p : pages) {
            answers.push_back(std::async(std::launch::async, [&] { return ask(server.port(), p.path); }));
        }
        for (std::size_t i = 0; i < std::size(pages); ++i) {
            SCOPED_TRACE(pages[i].path);
            const timed_answer got = answers[i].get();
            EXPECT_EQ(got.read.end, ending::answered);
            EXPECT_EQ(got.read.status, 200);
            EXPECT_TRUE(same_body(got.read.body, expected[pages[i].path]));
            EXPECT_LT(got.took, pages[i].fetches * std::chrono::milliseconds(fetch_limit_ms) + margin);
        }
    }

    EXPECT_EQ(ask(server.port(), reliability::static_path).read.body, reliability::static_content);
    EXPECT_TRUE(server.running());
    if (reliability::memory_shows_what_is_held) {
        EXPECT_LT(server.peak_resident_kib() - peak_at_start, memory_growth_kib);
    }
    RecordProperty("peak_memory_growth_kib", static_cast<int>(server.peak_resident_kib() - peak_at_start));
    // A document left out above would be answered 404 and empty, and
    // prove nothing.
    for (const test_support::upstream_request& seen : upstream.requests()) {
        EXPECT_TRUE(routed.contains(seen.target)) << seen.target;
    }
}

INSTANTIATE_TEST_SUITE_P(faults, upstream_faults, testing::ValuesIn(fault_cases),
                         [](const testing::TestParamInfo<fault_case>& info) { return std::string(info.param.name); });

}  // namespace
