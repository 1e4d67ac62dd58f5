#include <gtest/gtest.h>

#include "platform/host/host.hpp"
#include "platform/telemetry/event_log.hpp"
#include "runtime/frame.hpp"

namespace {

using platform::variant;

// A page of the test's own, with steps that fail where a case asks.
class probe_page : public runtime::frame, public platform::dispatched<probe_page> {
public:
    probe_page() : frame(u"a2dprobe") {}
    static std::span<const platform::member<probe_page>> members() {
        // The returned span refers to this table, so it has to be static to outlive the call.
        static const platform::member<probe_page> table[] = {
            {"I_init", nullptr, nullptr, &probe_page::I_init},
        };
        return table;
    }

    // Steps count from 1, so 0 lets all six run.
    int fail_at_step = 0;
    std::int32_t failure_number = 5;

    variant I_init(platform::arguments) {
        run_entry([&] {
            step(10, 1, u"one");
            step(11, 2, u"two");
            step(12, 3, u"three");
            run_method(u"a2dmenuI_init", [&] {
                step(20, 4, u"menu");
                step(21, 5, u"menu2");
            });
            step(13, 6, u"after");
        });
        return {};
    }

private:
    void step(std::int32_t line, int index, std::u16string_view text) {
        // The line is recorded before the throw so that the report can name the failing step: step
        // 3 is reported as LINE12.
        at(line);
        if (index == fail_at_step) throw platform::failure(failure_number, u"Broken");
        write_line(line, text);
    }
};

struct frame_case {
    const char* name;
    int fail_at_step;
    std::int32_t number;
    std::u16string body;
    std::vector<std::string> log;
};

void PrintTo(const frame_case& c, std::ostream* os) { *os << c.name; }

class frame_cases : public testing::TestWithParam<frame_case> {};

TEST_P(frame_cases, writes_and_logs) {
    platform::configure_event_log("memory");
    auto host = platform::make_request_objects("");
    platform::context_scope scope(host.context);
    probe_page page;
    page.fail_at_step = GetParam().fail_at_step;
    page.failure_number = GetParam().number;
    page.I_init({});
    EXPECT_EQ(host.response->body(), GetParam().body);
    EXPECT_EQ(platform::take_memory_entries(), GetParam().log);
}

// A failure in the entry's own steps ends the page, while one in the nested method ends only that
// method, and step 6 still writes its line. The report has no line end, so "after" follows it
// directly. A quiet stop ends the same stretch of steps but leaves no report and no log entry.
INSTANTIATE_TEST_SUITE_P(
    frame, frame_cases,
    testing::Values(
        frame_case{"no_failure", 0, 5, u"one\r\ntwo\r\nthree\r\nmenu\r\nmenu2\r\nafter\r\n", {}},
        frame_case{"third_step", 3, 5, u"one\r\ntwo\r\n Error Broken LINE12 Routine : a2dprobe.I_init",
                   {"5 Broken LINE #12 Routine : a2dprobe.I_init"}},
        frame_case{"in_fragment", 5, 5,
                   u"one\r\ntwo\r\nthree\r\nmenu\r\n Error Broken LINE21 Routine : a2dprobe.a2dmenuI_init"
                   u"after\r\n",
                   {"5 Broken LINE #21 Routine : a2dprobe.a2dmenuI_init"}},
        frame_case{"quiet_stop_in_entry", 2, platform::quiet_stop_number, u"one\r\n", {}},
        frame_case{"quiet_stop_in_fragment", 4, platform::quiet_stop_number,
                   u"one\r\ntwo\r\nthree\r\nafter\r\n", {}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
