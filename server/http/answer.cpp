#include "server/http/answer.hpp"

#include <charconv>
#include <cstring>
#include <optional>

#include "server/http/date.hpp"

namespace server {

namespace {

// Writes a head into a buffer sized for it beforehand: each piece is a
// copy, without the string's own checks of its capacity.
class head_writer {
public:
    explicit head_writer(char* at) : at_(at) {}
    char* end() const { return at_; }

    head_writer& text(std::string_view piece) {
        std::memcpy(at_, piece.data(), piece.size());
        at_ += piece.size();
        return *this;
    }
    head_writer& character(char c) {
        *at_++ = c;
        return *this;
    }
    head_writer& number(std::uint64_t value) {
        at_ = std::to_chars(at_, at_ + max_digits, value).ptr;
        return *this;
    }
    head_writer& line(std::string_view name, std::string_view value) {
        return text(name).text(": ").text(value).text("\r\n");
    }

private:
    static constexpr std::size_t max_digits = 20;

    char* at_;
};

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
    const std::string_view reason = std_view(http::obsolete_reason(full.status));
    const std::optional<http_date> last_modified =
        full.last_modified ? std::optional<http_date>(http_date(*full.last_modified)) : std::nullopt;
    const std::string_view date = http_date_now();
    // Every line's name, separators and numbers take far less than this.
    constexpr std::size_t fixed_capacity = 256;
    const std::size_t capacity = fixed_capacity + reason.size() + (full.content_type ? full.content_type->size() : 0) +
                                 (last_modified ? last_modified->text().size() : 0) + full.allow.size() + date.size();
    if (text_.size() < capacity) {
        text_.resize(capacity);
    }
    head_writer out(text_.data());
    out.text("HTTP/").character(static_cast<char>('0' + version / 10)).character('.');
    out.character(static_cast<char>('0' + version % 10)).character(' ');
    out.number(static_cast<unsigned>(full.status)).text(" ").text(reason).text("\r\n");
    if (full.content_type) {
        out.line("Content-Type", *full.content_type);
    }
    if (last_modified) {
        out.line("Last-Modified", last_modified->text());
    }
    if (!std::holds_alternative<std::monostate>(full.body)) {
        out.text("Content-Length: ").number(full.body_size()).text("\r\n");
    }
    if (!full.allow.empty()) {
        out.line("Allow", full.allow);
    }
    if (full.degraded) {
        out.line("Cache-Control", "no-store");
    }
    if (version >= 11 && !keep_alive) {
        out.line("Connection", "close");
    } else if (version < 11 && keep_alive) {
        out.line("Connection", "keep-alive");
    }
    out.line("Date", date).text("\r\n");
    return {text_.data(), static_cast<std::size_t>(out.end() - text_.data())};
}

}  // namespace server
