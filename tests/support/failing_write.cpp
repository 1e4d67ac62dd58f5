#include "tests/support/failing_write.hpp"

#include <string>

#include "platform/host/host.hpp"
#include "platform/object/registry.hpp"
#include "platform/telemetry/event_log.hpp"
#include "server/pages/runner.hpp"

namespace test_support {

namespace {

class refusing_response : public platform::dispatched<refusing_response> {
public:
    explicit refusing_response(std::u16string_view trigger) : trigger_(trigger) {}

    static std::span<const platform::member<refusing_response>> members() {
        static const platform::member<refusing_response> table[] = {
            {"Write", nullptr, nullptr, &refusing_response::write},
            {"ContentType", nullptr, &refusing_response::set_content_type, nullptr},
        };
        return table;
    }

    platform::variant write(platform::arguments args) {
        const std::u16string text = platform::argument(args, 0).to_text();
        // Tested before appending, so refused text never reaches the body: with trigger "b",
        // writing "a" and then "abc" leaves "a". An empty trigger matches every text.
        if (text.find(trigger_) != std::u16string::npos) {
            throw platform::failure(refused_write_number, u"Write refused");
        }
        body_ += text;
        return {};
    }

    void set_content_type(platform::variant) {}

    const std::u16string& body() const { return body_; }

private:
    std::u16string trigger_;
    std::u16string body_;
};

}  // namespace

page_output run_page_failing_write(std::string_view class_name, std::u16string_view trigger,
                                   std::string_view raw_query) {
    use_libraries();
    // The result is dropped on purpose: entries left by earlier runs would otherwise be returned
    // with this one's.
    platform::take_memory_entries();
    auto response = std::make_shared<refusing_response>(trigger);
    auto context = std::make_shared<platform::object_context>(std::make_shared<platform::request>(raw_query), response);
    server::run_page_in(registered_name(class_name), context);
    return {response->body(), u"", platform::take_memory_entries()};
}

}  // namespace test_support
