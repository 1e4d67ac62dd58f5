#include "platform/http_client.hpp"

namespace platform {

std::span<const member<http_client>> http_client::members() {
    static const member<http_client> table[] = {
        {"open", nullptr, nullptr, &http_client::open},
        {"send", nullptr, nullptr, &http_client::send},
        {"readyState", &http_client::ready_state},
        {"responseBody", &http_client::response_body},
        {"status", &http_client::status},
    };
    return table;
}

variant http_client::open(arguments) { return {}; }
variant http_client::send(arguments) { fail(invalid_argument_number); }
variant http_client::ready_state() { return variant(ready_state_); }
variant http_client::response_body() { return variant(body_); }
variant http_client::status() { return variant(status_); }

}  // namespace platform
