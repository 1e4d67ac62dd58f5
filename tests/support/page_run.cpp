#include "tests/support/page_run.hpp"

#include "kerbix/register.hpp"
#include "pages/common/page.hpp"
#include "platform/codec/codec.hpp"
#include "platform/host/host.hpp"
#include "platform/object/registry.hpp"
#include "platform/telemetry/event_log.hpp"
#include "server/pages/runner.hpp"

namespace test_support {

void use_libraries() {
    // A static local is initialised once, even when several threads arrive together.
    static const bool done = [] {
        kerbix_register(platform::objects());
        golvia_register(platform::objects());
        platform::configure_event_log("memory");
        return true;
    }();
    (void)done;
}

page_output run_page(std::string_view class_name, std::string_view raw_query) {
    use_libraries();
    // The result is dropped on purpose: entries left from earlier work must not show up in this
    // page's log.
    platform::take_memory_entries();
    platform::request_objects host = platform::make_request_objects(raw_query);
    server::run_page_in(registered_name(class_name), host.context);
    return {host.response->body(), std::u16string(host.response->content_type_text()), platform::take_memory_entries()};
}

std::string registered_name(std::string_view class_name) { return "Golvia." + std::string(class_name); }

std::string logged(int number, std::string_view description, int line, std::string_view routine) {
    // For 5, "x", 12 and "r" this gives "5 x LINE #12 Routine : r", while inline_error gives "
    // Error x LINE12 Routine : r", with a leading space and no "#".
    return std::to_string(number) + " " + std::string(description) + " LINE #" + std::to_string(line) +
           " Routine : " + std::string(routine);
}

std::string inline_error(std::string_view description, int line, std::string_view routine) {
    return " Error " + std::string(description) + " LINE" + std::to_string(line) + " Routine : " + std::string(routine);
}

without_extraction_component::without_extraction_component() {
    // Must come before the removal; otherwise the first run_page afterwards would register kerbix
    // again.
    use_libraries();
    platform::objects().remove("Tarvik.kerbix");
}

without_extraction_component::~without_extraction_component() { kerbix_register(platform::objects()); }

std::u16string u16(std::string_view utf8) { return platform::from_utf8(utf8); }
std::string u8(std::u16string_view text) { return platform::to_utf8(text); }

}  // namespace test_support
