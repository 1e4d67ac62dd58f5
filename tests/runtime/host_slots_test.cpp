// Host object slots: per thread, and per library (the pages' library and
// the extraction library each keep their own set).

#include <gtest/gtest.h>

#include <barrier>
#include <string>
#include <thread>

#include "platform/host/host.hpp"
#include "platform/object/registry.hpp"
#include "platform/telemetry/event_log.hpp"
#include "runtime/frame.hpp"
#include "tests/support/page_run.hpp"

namespace {

using platform::variant;

// A page whose body writes a line, waits until every other page has run its
// prologue too, and writes a second line.
class rendezvous_page : public runtime::frame, public platform::dispatched<rendezvous_page> {
public:
    rendezvous_page(std::u16string name, std::barrier<>& all_started)
        : frame(u"a2dprobe"), name_(std::move(name)), all_started_(all_started) {}

    static std::span<const platform::member<rendezvous_page>> members() {
        static const platform::member<rendezvous_page> table[] = {
            {"I_init", nullptr, nullptr, &rendezvous_page::I_init},
        };
        return table;
    }

    variant I_init(platform::arguments) {
        run_entry([&] {
            write_line(10, name_ + u" first");
            all_started_.arrive_and_wait();
            write_line(11, name_ + u" second");
        });
        return {};
    }

private:
    std::u16string name_;
    std::barrier<>& all_started_;
};

// A context other than the host's own, answering Item for the response
// alone.
class response_only_context : public platform::dispatched<response_only_context> {
public:
    explicit response_only_context(platform::object_ref response) : response_(std::move(response)) {}

    static std::span<const platform::member<response_only_context>> members() {
        static const platform::member<response_only_context> table[] = {
            {"Item", nullptr, nullptr, &response_only_context::item},
        };
        return table;
    }

    variant item(platform::arguments args) {
        if (platform::argument(args, 0).to_text() != u"Response") {
            platform::fail(platform::invalid_argument_number);
        }
        return variant(response_);
    }

private:
    platform::object_ref response_;
};

TEST(host_slots, another_context_is_asked_for_its_items_by_name) {
    std::barrier<> alone(1);
    platform::request_objects host = platform::make_request_objects("");
    platform::context_scope scope(std::make_shared<response_only_context>(host.response));
    rendezvous_page(u"one", alone).I_init({});
    EXPECT_EQ(host.response->body(), u"one first\r\none second\r\n");
}

TEST(host_slots, pages_on_two_threads_see_only_their_own_objects) {
    std::barrier<> all_started(2);
    platform::request_objects hosts[2] = {platform::make_request_objects(""), platform::make_request_objects("")};
    const std::u16string names[2] = {u"one", u"two"};
    std::thread workers[2];
    for (int i = 0; i < 2; ++i) {
        workers[i] = std::thread([&, i] {
            platform::context_scope scope(hosts[i].context);
            rendezvous_page(names[i], all_started).I_init({});
        });
    }
    for (std::thread& w : workers) {
        w.join();
    }
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(hosts[i].response->body(), names[i] + u" first\r\n" + names[i] + u" second\r\n");
    }
}

TEST(host_slots, extraction_init_fills_its_own_slots_and_writes_nothing) {
    test_support::use_libraries();
    platform::take_memory_entries();
    platform::request_objects page_host = platform::make_request_objects("");
    platform::request_objects kerbix_host = platform::make_request_objects("");
    platform::object_ref live_page = platform::objects().create("Golvia.a2dindex");
    {
        // A page of the pages' library fills that library's slots.
        platform::context_scope scope(page_host.context);
        platform::objects().create("Golvia.a2ddifftime")->call("I_init", {});
    }
    const std::size_t page_written = page_host.response->body().size();
    const long kerbix_response_holders = kerbix_host.response.use_count();
    {
        platform::context_scope scope(kerbix_host.context);
        platform::create_object(u"Tarvik.kerbix")->call("I_init", {});
    }
    // The extraction library's slots hold the request and the response it
    // was given (the two are made in one allocation and share its count)...
    EXPECT_EQ(kerbix_host.response.use_count(), kerbix_response_holders + 2);
    EXPECT_EQ(kerbix_host.response->body(), u"");
    EXPECT_TRUE(platform::take_memory_entries().empty());
    // ...and the pages' library still writes to its own: a fragment method,
    // which has no prologue, writes through the slots the last page filled.
    live_page->call("a2dbottomI_init", {});
    EXPECT_GT(page_host.response->body().size(), page_written);
    EXPECT_EQ(kerbix_host.response->body(), u"");
}

}  // namespace
