#include "server/answer.hpp"

#include <charconv>

#include "server/http_date.hpp"

namespace server {

namespace {

void append_number(std::string& out, std::uint64_t number) {
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, number).ptr;
    out.append(digits, end);
}

void append_line(std::string& out, std::string_view name, std::string_view value) {
    out.append(name);
    out.append(": ");
    out.append(value);
    out.append("\r\n");
}

}  // namespace

std::uint64_t answer::body_size() const {
    if (const std::string* text = std::get_if<std::string>(&body)) {
        return text->size();
    }
    if (const platform::page_bytes* page = std::get_if<platform::page_bytes>(&body)) {
        return page->size();
    }
    if (const open_file* file = std::get_if<open_file>(&body)) {
        return file->size;
    }
    return 0;
}

answer error_answer(http::status status) {
    answer error;
    error.status = status;
    error.content_type = "text/plain";
    const std::string_view reason = std_view(http::obsolete_reason(status));
    std::string text = std::to_string(static_cast<unsigned>(status));
    text.push_back(' ');
    text.append(reason);
    text.append("\r\n");
    error.body = std::move(text);
    return error;
}

answer method_not_allowed(std::string_view allow) {
    answer refused = error_answer(http::status::method_not_allowed);
    refused.allow = allow;
    return refused;
}

std::string_view answer_head::write(const answer& full, unsigned version, bool keep_alive) {
    std::string& out = text_;
    out.clear();
    out.append("HTTP/");
    out.push_back(static_cast<char>('0' + version / 10));
    out.push_back('.');
    out.push_back(static_cast<char>('0' + version % 10));
    out.push_back(' ');
    append_number(out, static_cast<unsigned>(full.status));
    out.push_back(' ');
    out.append(std_view(http::obsolete_reason(full.status)));
    out.append("\r\n");
    if (full.content_type) {
        append_line(out, "Content-Type", *full.content_type);
    }
    if (full.last_modified) {
        append_line(out, "Last-Modified", http_date(*full.last_modified).text());
    }
    if (!std::holds_alternative<std::monostate>(full.body)) {
        out.append("Content-Length: ");
        append_number(out, full.body_size());
        out.append("\r\n");
    }
    if (!full.allow.empty()) {
        append_line(out, "Allow", full.allow);
    }
    if (version >= 11 && !keep_alive) {
        append_line(out, "Connection", "close");
    } else if (version < 11 && keep_alive) {
        append_line(out, "Connection", "keep-alive");
    }
    append_line(out, "Date", http_date_now());
    out.append("\r\n");
    return out;
}

}  // namespace server
