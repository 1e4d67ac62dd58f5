#pragma once
// The path and query of a request target. The path is percent-decoded and
// checked once here, so that what routing and the static files see can only
// name something under the document root: a malformed escape, a NUL or a
// backslash is a bad request; a "." or ".." segment, written plainly or
// encoded, is not found.

#include <memory_resource>
#include <string>
#include <string_view>
#include <ostream>  // boost/beast/http/status.hpp uses it without including it
#include <variant>

#include <boost/beast/http/status.hpp>

namespace server {

struct request_target {
    std::pmr::string path;   // decoded, starts with "/"
    std::pmr::string query;  // as sent, for the pages to decode
};

// The texts are made in `memory` (the connection's buffer for the request).
std::variant<request_target, boost::beast::http::status> read_target(std::string_view target,
                                                                     std::pmr::memory_resource* memory);

}  // namespace server
