#pragma once
// Dates of HTTP headers in their one current form, "Sun, 06 Nov 1994
// 08:49:37 GMT" (Date, Last-Modified, If-Modified-Since).

#include <ctime>
#include <optional>
#include <string>
#include <string_view>

namespace server {

std::string http_date(std::time_t time);
// The date of now for a response's Date header, formatted once a second on
// each thread.
const std::string& http_date_now();
// Nothing for any other text: a date that cannot be read is ignored.
std::optional<std::time_t> parse_http_date(std::string_view text);

}  // namespace server
