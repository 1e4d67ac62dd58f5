#include "server/front/routing.hpp"

#include <optional>

#include "server/live/editions.hpp"
#include "server/pages/paths.hpp"

namespace server {

using boost::beast::http::verb;

route route_for(verb method, std::string_view path, bool live_updates_on) {
    const bool reads = method == verb::get || method == verb::head;
    if (live_updates_on && path == live::events_path) {
        return method == verb::get ? route(to_live_events{}) : route(method_refused{"GET"});
    }
    if (const std::optional<std::string_view> page = page_for(path)) {
        return reads || method == verb::post ? route(to_page{*page}) : route(method_refused{"GET, HEAD, POST"});
    }
    return reads ? route(to_static_files{}) : route(method_refused{"GET, HEAD"});
}

}  // namespace server
