#pragma once
// What the upstream client reads of an answer: its status, the two fields
// it acts on (Location and Content-Encoding) and the body. Beast's parser
// does the framing (a length, chunked with extensions and trailers, or to
// the end of the connection); the other fields are not kept, as a fetch
// needs none of them and each would cost an allocation.

#include <string>
#include <string_view>

#include <boost/beast/http/basic_parser.hpp>

#include "platform/io/bytes.hpp"

namespace platform {

class upstream_answer_parser : public boost::beast::http::basic_parser<false> {
public:
    unsigned status() const { return status_; }
    const std::string& location() const { return location_; }
    const std::string& codings() const { return codings_; }
    bytes& body() { return body_; }

private:
    using string_view = boost::beast::string_view;
    using error_code = boost::beast::error_code;

    void on_request_impl(boost::beast::http::verb, string_view, string_view, int, error_code&) override {}
    void on_response_impl(int code, string_view, int, error_code&) override;
    void on_field_impl(boost::beast::http::field name, string_view, string_view value, error_code&) override;
    void on_header_impl(error_code&) override {}
    void on_body_init_impl(const boost::optional<std::uint64_t>& length, error_code&) override;
    std::size_t on_body_impl(string_view data, error_code&) override;
    void on_chunk_header_impl(std::uint64_t, string_view, error_code&) override {}
    std::size_t on_chunk_body_impl(std::uint64_t, string_view data, error_code& ec) override;
    void on_finish_impl(error_code&) override {}

    unsigned status_ = 0;
    std::string location_;
    std::string codings_;
    bytes body_;
};

}  // namespace platform
