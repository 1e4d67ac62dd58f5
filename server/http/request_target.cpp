#include "server/http/request_target.hpp"

#include <algorithm>
#include <optional>

#include "platform/text/ascii_case.hpp"
#include "platform/text/percent.hpp"

namespace server {

namespace {

using boost::beast::http::status;

std::optional<std::pmr::string> percent_decoded(std::string_view raw, std::pmr::memory_resource* memory) {
    // Most paths have no escape: what comes before the first is copied whole.
    const std::size_t first_escape = std::min(raw.find('%'), raw.size());
    std::pmr::string out(memory);
    out.reserve(raw.size());
    out.assign(raw.substr(0, first_escape));
    for (std::size_t i = first_escape; i < raw.size(); ++i) {
        if (raw[i] != '%') {
            out.push_back(raw[i]);
            continue;
        }
        const std::optional<char> escaped = platform::percent_escape_at(raw, i);
        if (!escaped) {
            return std::nullopt;
        }
        out.push_back(*escaped);
        i += 2;
    }
    return out;
}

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
    std::optional<std::pmr::string> path = percent_decoded(target.substr(0, question), memory);
    if (!path || path->find('\0') != std::string::npos || path->find('\\') != std::string::npos) {
        return status::bad_request;
    }
    if (has_dot_segment(*path)) {
        return status::not_found;
    }
    std::pmr::string query(memory);
    if (question != std::string_view::npos) {
        query.assign(target.substr(question + 1));
    }
    return request_target{std::move(*path), std::move(query)};
}

}  // namespace server
