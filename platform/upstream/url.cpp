#include "platform/upstream/url.hpp"

#include <algorithm>
#include <array>
#include <cstdint>

#include "platform/text/ascii_case.hpp"
#include "platform/text/percent.hpp"

namespace platform {

namespace {

constexpr bool ascii_letter(unsigned char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
constexpr bool ascii_digit(unsigned char c) { return c >= '0' && c <= '9'; }

// RFC 3986 unreserved and reserved characters, by byte; "%" only as an
// escape. Every address a page fetches is scanned through it.
constexpr std::array<bool, 256> allowed_in_url = [] {
    std::array<bool, 256> allowed{};
    for (int c = 0; c < 256; ++c) {
        allowed[c] = ascii_letter(static_cast<unsigned char>(c)) || ascii_digit(static_cast<unsigned char>(c));
    }
    for (const char c : std::string_view("-._~:/?#[]@!$&'()*+,;=")) {
        allowed[static_cast<unsigned char>(c)] = true;
    }
    return allowed;
}();

// The scheme's length when `text` starts with "scheme:", else 0.
std::size_t scheme_length(std::string_view text) {
    if (text.empty() || !ascii_letter(static_cast<unsigned char>(text[0]))) {
        return 0;
    }
    for (std::size_t i = 1; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c == ':') {
            return i;
        }
        if (!ascii_letter(c) && !ascii_digit(c) && c != '+' && c != '-' && c != '.') {
            return 0;
        }
    }
    return 0;
}

// RFC 3986's remove_dot_segments, on a path that starts with "/".
std::string without_dot_segments(std::string_view path) {
    std::string out;
    while (!path.empty()) {
        if (path.starts_with("/./")) {
            path.remove_prefix(2);
        } else if (path == "/.") {
            path = "/";
        } else if (path.starts_with("/../") || path == "/..") {
            path = path.size() == 3 ? std::string_view("/") : path.substr(3);
            const std::size_t last = out.rfind('/');
            out.erase(last == std::string::npos ? 0 : last);
        } else {
            const std::size_t next = path.find('/', 1);
            const std::string_view segment = path.substr(0, next);
            out += segment;
            path.remove_prefix(segment.size());
        }
    }
    return out;
}

bool needs_escape(std::string_view raw, std::size_t at) {
    const auto c = static_cast<unsigned char>(raw[at]);
    return !allowed_in_url[c] && !(c == '%' && percent_escape_at(raw, at));
}

// Where the authority ends: at the path, the query or the fragment.
std::size_t authority_end(std::string_view all, std::size_t start) {
    const auto end = std::find_if(all.begin() + static_cast<std::ptrdiff_t>(start), all.end(),
                                  [](char c) { return c == '/' || c == '?' || c == '#'; });
    return static_cast<std::size_t>(end - all.begin());
}

}  // namespace

std::string escape_url(std::string raw) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::size_t first = 0;
    while (first < raw.size() && !needs_escape(raw, first)) {
        ++first;
    }
    if (first == raw.size()) {
        return raw;
    }
    std::string out;
    out.reserve(raw.size() + 8);
    out.append(raw, 0, first);
    for (std::size_t i = first; i < raw.size(); ++i) {
        const auto c = static_cast<unsigned char>(raw[i]);
        if (needs_escape(raw, i)) {
            out.push_back('%');
            out.push_back(hex[c >> 4]);
            out.push_back(hex[c & 0x0F]);
        } else {
            out.push_back(static_cast<char>(c));
        }
    }
    return out;
}

// scheme "://" [user-info "@"] host [":" port] [path] ["?" query] ["#" fragment]
std::optional<upstream_url> upstream_url::parse(std::string text) {
    upstream_url url;
    url.text_ = std::move(text);
    const std::string_view all = url.text_;
    const std::size_t scheme = scheme_length(all);
    if (!all.substr(scheme).starts_with("://")) {
        return std::nullopt;
    }
    if (ascii_iequals(all.substr(0, scheme), std::string_view("https"))) {
        url.tls_ = true;
    } else if (!ascii_iequals(all.substr(0, scheme), std::string_view("http"))) {
        return std::nullopt;
    }
    const std::size_t start = scheme + 3;
    const std::size_t end = authority_end(all, start);
    std::size_t host = start;
    const std::size_t at = all.substr(0, end).rfind('@');
    if (at != std::string_view::npos && at >= start) {
        url.user_info_ = {start, at - start};
        host = at + 1;
    }
    url.authority_ = {host, end - host};
    std::size_t host_end = end;
    if (host < end && all[host] == '[') {
        const std::size_t close = all.find(']', host);
        if (close == std::string_view::npos || close >= end) {
            return std::nullopt;
        }
        url.host_ = {host + 1, close - host - 1};
        host_end = close + 1;
        if (host_end != end && all[host_end] != ':') {
            return std::nullopt;
        }
    } else {
        host_end = std::min(all.find(':', host), end);
        url.host_ = {host, host_end - host};
    }
    if (url.host_.length == 0) {
        return std::nullopt;
    }
    if (host_end < end) {
        const std::string_view port = all.substr(host_end + 1, end - host_end - 1);
        // A number past 65535 is no port: taken as one, it would wrap round
        // to another.
        if (port.size() > 5 || !std::all_of(port.begin(), port.end(), [](char c) { return ascii_digit(c); })) {
            return std::nullopt;
        }
        std::uint32_t number = 0;
        for (const char c : port) {
            number = number * 10 + static_cast<std::uint32_t>(c - '0');
        }
        if (number > 65535) {
            return std::nullopt;
        }
        if (!port.empty()) {
            url.port_ = {host_end + 1, port.size()};
        }
    }
    const std::size_t fragment = std::min(all.find('#', end), all.size());
    url.target_ = {end, fragment - end};
    if (url.target_.length > 0 && all[end] == '?') {
        // "http://host?q" asks for "/?q".
        url.text_.insert(end, 1, '/');
        url.target_.length += 1;
    }
    return url;
}

std::optional<upstream_url> upstream_url::resolve(std::string_view location) const {
    std::string reference = escape_url(std::string(location));
    reference.erase(std::min(reference.find('#'), reference.size()));
    const std::string_view ref = reference;
    const std::string_view scheme = std::string_view(text_).substr(0, text_.find(':'));
    if (scheme_length(ref) > 0) {
        return parse(std::move(reference));
    }
    if (ref.starts_with("//")) {
        return parse(std::string(scheme) + ":" + reference);
    }
    std::string origin = std::string(scheme) + "://";
    if (user_info_.length > 0) {
        origin += user_info();
        origin += '@';
    }
    origin += authority();
    const std::string_view base = target();
    const std::string_view base_path = base.substr(0, std::min(base.find('?'), base.size()));
    if (ref.empty()) {
        return parse(origin + std::string(base));
    }
    if (ref.starts_with('?')) {
        return parse(origin + std::string(base_path) + reference);
    }
    const std::size_t query = std::min(ref.find('?'), ref.size());
    std::string path;
    if (ref.starts_with('/')) {
        path = ref.substr(0, query);
    } else {
        path = std::string(base_path.substr(0, base_path.rfind('/') + 1)) + std::string(ref.substr(0, query));
    }
    return parse(origin + without_dot_segments(path) + std::string(ref.substr(query)));
}

}  // namespace platform
