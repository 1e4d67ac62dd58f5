#include "server/http_date.hpp"

namespace server {

namespace {
constexpr const char* date_format = "%a, %d %b %Y %H:%M:%S GMT";
}  // namespace

std::string http_date(std::time_t time) {
    std::tm utc{};
    gmtime_r(&time, &utc);
    char buffer[40];
    const std::size_t length = std::strftime(buffer, sizeof buffer, date_format, &utc);
    return std::string(buffer, length);
}

const std::string& http_date_now() {
    thread_local std::time_t formatted_second = -1;
    thread_local std::string formatted;
    const std::time_t now = std::time(nullptr);
    if (now != formatted_second) {
        formatted = http_date(now);
        formatted_second = now;
    }
    return formatted;
}

std::optional<std::time_t> parse_http_date(std::string_view text) {
    const std::string copy(text);
    std::tm utc{};
    const char* end = strptime(copy.c_str(), date_format, &utc);
    if (!end || *end != '\0') {
        return std::nullopt;
    }
    return timegm(&utc);
}

}  // namespace server
