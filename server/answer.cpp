#include "server/answer.hpp"

#include <string>

namespace server {

text_response error_answer(http::status status) {
    text_response response{status, 11};
    response.set(http::field::content_type, "text/plain");
    response.body() = std::to_string(static_cast<unsigned>(status)) + " " + std::string(http::obsolete_reason(status)) +
                      "\r\n";
    response.prepare_payload();
    return response;
}

text_response method_not_allowed(std::string_view allow) {
    text_response response = error_answer(http::status::method_not_allowed);
    response.set(http::field::allow, boost::beast::string_view(allow.data(), allow.size()));
    return response;
}

answer headers_only(answer full) {
    return std::visit(
        [](auto&& response) -> answer {
            using body = typename std::decay_t<decltype(response)>::body_type;
            if constexpr (std::is_same_v<body, http::empty_body>) {
                return std::move(response);
            } else {
                const std::uint64_t length = response.body().size();
                empty_response head{std::move(response.base())};
                head.content_length(length);
                return head;
            }
        },
        std::move(full));
}

}  // namespace server
