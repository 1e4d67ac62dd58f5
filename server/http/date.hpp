#pragma once
// Dates of HTTP headers in their one current form, "Sun, 06 Nov 1994
// 08:49:37 GMT" (Date, Last-Modified, If-Modified-Since).

#include <ctime>
#include <optional>
#include <string_view>

namespace server {

// A date's text held in place, so that writing one into a head costs no
// allocation.
class http_date {
public:
    explicit http_date(std::time_t time);
    std::string_view text() const { return {text_, size_}; }

private:
    char text_[32];
    std::size_t size_;
};

// The date of now for a response's Date header, formatted once a second on
// each thread.
std::string_view http_date_now();
// Nothing for any other text: a date that cannot be read is ignored.
std::optional<std::time_t> parse_http_date(std::string_view text);

}  // namespace server
