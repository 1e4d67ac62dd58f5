#pragma once
// Which handler answers a request, by its method and path alone: the live
// update stream (while live updates are on), a page class, or the static
// files; or a 405 naming the methods that the handler takes. The session
// reads the request, asks for its route and acts on it, as a request
// handler stands apart from the connection that reads for it.

#include <string_view>
#include <variant>

#include <boost/beast/http/verb.hpp>

namespace server {

struct to_live_events {};
struct to_page {
    std::string_view registered_name;
};
struct to_static_files {};
struct method_refused {
    std::string_view allowed;  // the Allow value
};
using route = std::variant<to_live_events, to_page, to_static_files, method_refused>;

// `path` is decoded, without its query.
route route_for(boost::beast::http::verb method, std::string_view path, bool live_updates_on);

}  // namespace server
