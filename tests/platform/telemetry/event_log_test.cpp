// The event log's file sink: one line per entry, "TIMESTAMP LEVEL TEXT";
// and the count of error entries by failure number.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "platform/telemetry/event_log.hpp"

namespace {

class event_log_file : public testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/event_log_test.XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder_ = pattern;
        platform::configure_event_log("file:" + (folder_ / "events.log").string());
    }

    void TearDown() override {
        platform::configure_event_log("memory");
        std::filesystem::remove_all(folder_);
    }

    std::vector<std::string> lines() const {
        std::ifstream file(folder_ / "events.log", std::ios::binary);
        std::vector<std::string> out;
        for (std::string line; std::getline(file, line);) {
            out.push_back(line);
        }
        return out;
    }

    std::filesystem::path folder_;
};

// The text of a line, when it has the form of an entry at `level`.
std::string entry_text(const std::string& line, const std::string& level = "error") {
    const std::regex entry(R"(^\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}[+-]\d{2}:\d{2} )" + level + " (.*)$");
    std::smatch match;
    return std::regex_match(line, match, entry) ? match[1].str() : "(no entry: " + line + ")";
}

TEST_F(event_log_file, writes_one_line_per_entry) {
    platform::log_error(u"5 Invalid procedure call or argument LINE #1612 Routine : a2dread.I_init");
    platform::log_error(u"-2147467259 第一行\r\n第二行\n LINE #0 Routine : a2dclass.I_init");
    std::vector<std::string> got = lines();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(entry_text(got[0]), "5 Invalid procedure call or argument LINE #1612 Routine : a2dread.I_init");
    EXPECT_EQ(entry_text(got[1]), "-2147467259 第一行\\r\\n第二行\\n LINE #0 Routine : a2dclass.I_init");
}

TEST_F(event_log_file, writes_warnings_beside_errors_at_their_own_level) {
    platform::log_warning("upstream GET http://127.0.0.1:1/x: refused after 3 ms");
    platform::log_error(u"13 Type mismatch LINE #42 Routine : a2dindex.I_init", 13);
    std::vector<std::string> got = lines();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(entry_text(got[0], "warning"), "upstream GET http://127.0.0.1:1/x: refused after 3 ms");
    EXPECT_EQ(entry_text(got[1]), "13 Type mismatch LINE #42 Routine : a2dindex.I_init");
}

TEST_F(event_log_file, keeps_entries_of_threads_whole) {
    constexpr int threads = 8;
    constexpr int entries = 200;
    std::vector<std::thread> writers;
    for (int t = 0; t < threads; ++t) {
        writers.emplace_back([] {
            for (int i = 0; i < entries; ++i) {
                platform::log_error(u"13 Type mismatch LINE #42 Routine : a2dindex.I_init");
            }
        });
    }
    for (std::thread& w : writers) {
        w.join();
    }
    std::vector<std::string> got = lines();
    ASSERT_EQ(got.size(), static_cast<std::size_t>(threads * entries));
    for (const std::string& line : got) {
        ASSERT_EQ(entry_text(line), "13 Type mismatch LINE #42 Routine : a2dindex.I_init");
    }
}

TEST_F(event_log_file, stays_when_another_sink_cannot_be_used) {
    EXPECT_THROW(platform::configure_event_log("file:/nonexistent-folder/x/events.log"), std::runtime_error);
    EXPECT_THROW(platform::configure_event_log("eventlog"), std::runtime_error);
    platform::log_error(u"91 Object variable or With block variable not set LINE #7 Routine : a2dprobe.I_init");
    std::vector<std::string> got = lines();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(entry_text(got[0]), "91 Object variable or With block variable not set LINE #7 Routine : a2dprobe.I_init");
}

// Operator entries carry their level; their text is UTF-8 and kept on one
// line as the page failures' is.
TEST_F(event_log_file, operator_entries_carry_their_level) {
    platform::log_warning("reload refused: setting threads must be from 1 to 4096\nsecond line");
    platform::log_notice("settings read again for café.example.org");
    std::vector<std::string> got = lines();
    ASSERT_EQ(got.size(), 2u);
    static const std::regex entry(R"(^\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}[+-]\d{2}:\d{2} (\w+) (.*)$)");
    std::smatch warning;
    ASSERT_TRUE(std::regex_match(got[0], warning, entry)) << got[0];
    EXPECT_EQ(warning[1], "warning");
    EXPECT_EQ(warning[2], "reload refused: setting threads must be from 1 to 4096\\nsecond line");
    std::smatch notice;
    ASSERT_TRUE(std::regex_match(got[1], notice, entry)) << got[1];
    EXPECT_EQ(notice[1], "notice");
    EXPECT_EQ(notice[2], "settings read again for café.example.org");
}

// After a rotation moved the file away, the next entries go to a new file
// at the path.
TEST_F(event_log_file, reopened_file_takes_the_entries_after_a_move) {
    platform::log_error(u"before");
    std::filesystem::rename(folder_ / "events.log", folder_ / "events.log.1");
    platform::reopen_event_log();
    platform::log_error(u"after");
    std::vector<std::string> got = lines();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(entry_text(got[0]), "after");
}

TEST(event_log, memory_sink_hands_entries_over_once) {
    platform::configure_event_log("memory");
    platform::log_error(u"a\r\nb");
    EXPECT_EQ(platform::take_memory_entries(), std::vector<std::string>{"a\\r\\nb"});
    EXPECT_TRUE(platform::take_memory_entries().empty());
}

// Counted since the process started: the test reads how they move.
TEST(event_log, counts_error_entries_by_failure_number_and_not_warnings) {
    platform::configure_event_log("memory");
    using counts = std::map<std::optional<std::int32_t>, std::uint64_t>;
    const auto now = [] {
        const auto listed = platform::error_counts();
        return counts(listed.begin(), listed.end());
    };
    counts expected = now();
    platform::log_error(u"13 Type mismatch", 13);
    platform::log_error(u"13 Type mismatch", 13);
    platform::log_error(u"-2146697211 fetch failed", -2146697211);
    platform::log_error(u"a page that could not be answered");
    platform::log_warning("upstream GET http://127.0.0.1:1/x: refused after 3 ms");
    expected[13] += 2;
    expected[-2146697211] += 1;
    expected[std::nullopt] += 1;
    EXPECT_EQ(now(), expected);
    platform::take_memory_entries();
}

TEST(event_log, unusable_sinks_are_refused) {
    for (const char* sink : {"eventlog", "file:", "File:/tmp/x", "file:/nonexistent-folder/x/events.log"}) {
        EXPECT_THROW(platform::configure_event_log(sink), std::runtime_error) << sink;
    }
}

}  // namespace
