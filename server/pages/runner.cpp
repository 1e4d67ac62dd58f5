#include "server/pages/runner.hpp"

#include <string>

#include "platform/codec/codec.hpp"
#include "platform/host/host.hpp"
#include "platform/host/page_locals.hpp"
#include "platform/object/failure.hpp"
#include "platform/object/registry.hpp"
#include "platform/telemetry/event_log.hpp"

namespace server {

namespace {

answer page_failed(std::u16string report, std::string_view registered_name,
                   std::optional<std::int32_t> number) {
    report += u" Page : ";
    report += platform::from_utf8(registered_name);
    platform::log_error(report, number);
    return error_answer(http::status::internal_server_error);
}

}  // namespace

void run_page_in(std::string_view registered_name, const platform::object_ref& context) {
    const platform::context_scope scope(context);
    const platform::object_ref page = platform::objects().create(registered_name);
    page->call("I_init", {});
    page->call("OnEndPage", {});
}

answer run_page(std::string_view registered_name, std::string_view raw_query) {
    const platform::request_objects host = platform::make_request_objects(raw_query);
    std::optional<platform::fetch_outcome>& failed_fetch = platform::current_page_locals().failed_fetch;
    failed_fetch.reset();  // a thread's own locals serve one page after the other
    try {
        run_page_in(registered_name, host.context);
    } catch (const platform::failure& f) {
        return page_failed(platform::from_utf8(std::to_string(f.number()) + " ") + f.description(), registered_name,
                           f.number());
    } catch (const std::exception& e) {
        return page_failed(platform::from_utf8(e.what()), registered_name, std::nullopt);
    }
    answer page;
    page.content_type = platform::to_utf8(host.response->content_type_text());
    page.body = host.response->encoded_body();
    page.degraded = failed_fetch;
    return page;
}

}  // namespace server
