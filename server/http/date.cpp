#include "server/http/date.hpp"

namespace server {

namespace {
constexpr const char* date_format = "%a, %d %b %Y %H:%M:%S GMT";
}  // namespace

http_date::http_date(std::time_t time) {
    std::tm utc{};
    gmtime_r(&time, &utc);
    size_ = std::strftime(text_, sizeof text_, date_format, &utc);
}

std::string_view http_date_now() {
    thread_local std::time_t formatted_second = -1;
    thread_local http_date formatted(0);
    const std::time_t now = std::time(nullptr);
    if (now != formatted_second) {
        formatted = http_date(now);
        formatted_second = now;
    }
    return formatted.text();
}

std::optional<std::time_t> parse_http_date(std::string_view text) {
    // A date is 29 characters: a text much longer is none.
    char copy[64];
    if (text.size() >= sizeof copy) {
        return std::nullopt;
    }
    copy[text.copy(copy, text.size())] = '\0';
    std::tm utc{};
    const char* end = strptime(copy, date_format, &utc);
    if (!end || *end != '\0') {
        return std::nullopt;
    }
    return timegm(&utc);
}

}  // namespace server
