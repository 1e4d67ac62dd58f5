#include "server/http/request_target.hpp"

#include "platform/text/ascii_case.hpp"
#include "platform/text/percent.hpp"

namespace server {

namespace {

using boost::beast::http::status;

// The absolute form "http://host/path" that a client may send names the
// same resource as its path.
std::string_view origin_form(std::string_view target) {
    if (target.starts_with('/')) {
        return target;
    }
    for (std::string_view scheme : {"http://", "https://"}) {
        if (target.size() > scheme.size() && platform::ascii_iequals(target.substr(0, scheme.size()), scheme)) {
            const std::size_t slash = target.find('/', scheme.size());
            return slash == std::string_view::npos ? std::string_view("/") : target.substr(slash);
        }
    }
    return target;
}

bool has_dot_segment(std::string_view path) {
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t end = path.find('/', start);
        if (end == std::string_view::npos) {
            end = path.size();
        }
        const std::string_view segment = path.substr(start, end - start);
        if (segment == "." || segment == "..") {
            return true;
        }
        start = end + 1;
    }
    return false;
}

}  // namespace

std::variant<request_target, status> read_target(std::string_view target, std::pmr::memory_resource* memory) {
    target = origin_form(target);
    if (!target.starts_with('/')) {
        return status::bad_request;
    }
    const std::size_t question = target.find('?');
    std::pmr::string path(memory);
    if (!platform::percent_decode(target.substr(0, question), platform::percent_mode::strict, path) ||
        path.find('\0') != std::string::npos || path.find('\\') != std::string::npos) {
        return status::bad_request;
    }
    if (has_dot_segment(path)) {
        return status::not_found;
    }
    std::pmr::string query(memory);
    if (question != std::string_view::npos) {
        query.assign(target.substr(question + 1));
    }
    return request_target{std::move(path), std::move(query)};
}

}  // namespace server
