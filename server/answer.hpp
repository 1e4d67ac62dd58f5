#pragma once
// What the server answers a request with: a text (pages and short error
// texts), a file from the document root, or headers alone (HEAD, 304).

#include <string_view>
#include <variant>

#include <boost/beast/http.hpp>

namespace server {

namespace http = boost::beast::http;

using text_response = http::response<http::string_body>;
using file_response = http::response<http::file_body>;
using empty_response = http::response<http::empty_body>;
using answer = std::variant<text_response, file_response, empty_response>;

// Beast of Boost 1.74 hands out its own string_view.
inline std::string_view std_view(boost::beast::string_view text) { return {text.data(), text.size()}; }

// A short plain text that says what went wrong: "404 Not Found".
text_response error_answer(http::status status);

// 405 with the methods that the path takes.
text_response method_not_allowed(std::string_view allow);

// The same headers and Content-Length without the body, for HEAD.
answer headers_only(answer full);

}  // namespace server
