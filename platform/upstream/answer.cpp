#include "platform/upstream/answer.hpp"

#include <cstring>

namespace platform {

namespace http = boost::beast::http;

void upstream_answer_parser::on_response_impl(int code, string_view, int, error_code&) {
    status_ = static_cast<unsigned>(code);
}

// Content-Encoding given twice is one list, its values joined by commas;
// of two Locations the first counts.
void upstream_answer_parser::on_field_impl(http::field name, string_view, string_view value, error_code&) {
    if (name == http::field::location && location_.empty()) {
        location_.assign(value.data(), value.size());
    } else if (name == http::field::content_encoding) {
        if (!codings_.empty()) {
            codings_.push_back(',');
        }
        codings_.append(value.data(), value.size());
    }
}

// Room for an announced length is made at once; the parser has already
// held the length against the body limit.
void upstream_answer_parser::on_body_init_impl(const boost::optional<std::uint64_t>& length, error_code&) {
    if (length) {
        body_.reserve(static_cast<std::size_t>(*length));
    }
}

// Sized, then copied into in one piece: the byte array's allocator would
// otherwise copy an inserted range a byte at a time.
std::size_t upstream_answer_parser::on_body_impl(string_view data, error_code&) {
    if (data.empty()) {
        return 0;
    }
    const std::size_t had = body_.size();
    body_.resize(had + data.size());
    std::memcpy(body_.data() + had, data.data(), data.size());
    return data.size();
}

std::size_t upstream_answer_parser::on_chunk_body_impl(std::uint64_t, string_view data, error_code& ec) {
    return on_body_impl(data, ec);
}

}  // namespace platform
