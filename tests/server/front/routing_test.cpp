// A request's route by its method and path: which handler answers it, or
// the methods a 405 names.

#include "server/front/routing.hpp"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace {

using boost::beast::http::verb;

struct route_case {
    const char* name;
    verb method;
    std::string path;
    bool live_updates_on;
    std::string expected;  // "live", "page NAME", "static" or "405 ALLOW"
};

void PrintTo(const route_case& c, std::ostream* os) { *os << c.name; }

std::string told(const server::route& chosen) {
    if (std::holds_alternative<server::to_live_events>(chosen)) {
        return "live";
    }
    if (const auto* page = std::get_if<server::to_page>(&chosen)) {
        return "page " + std::string(page->registered_name);
    }
    if (const auto* refused = std::get_if<server::method_refused>(&chosen)) {
        return "405 " + std::string(refused->allowed);
    }
    return "static";
}

class route_cases : public testing::TestWithParam<route_case> {};

TEST_P(route_cases, names_the_handler_or_the_methods_it_takes) {
    const route_case& c = GetParam();
    EXPECT_EQ(told(server::route_for(c.method, c.path, c.live_updates_on)), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    routing, route_cases,
    testing::Values(route_case{"live_stream", verb::get, "/live/events", true, "live"},
                    route_case{"live_stream_by_head", verb::head, "/live/events", true, "405 GET"},
                    route_case{"live_stream_while_off", verb::get, "/live/events", false, "static"},
                    route_case{"page_by_get", verb::get, "/index.asp", true, "page Golvia.a2dindex"},
                    route_case{"page_by_post_any_case", verb::post, "/INDEX_EN.ASP", false, "page Golvia.a2dindexen"},
                    route_case{"page_by_put", verb::put, "/odds.asp", false, "405 GET, HEAD, POST"},
                    route_case{"file_by_head", verb::head, "/js/style.css", false, "static"},
                    route_case{"file_by_post", verb::post, "/js/style.css", false, "405 GET, HEAD"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
