// The live score XML feeds, end to end through the server.

#include <gtest/gtest.h>

#include "platform/codec/codec.hpp"
#include "platform/host/page_settings.hpp"
#include "platform/object/registry.hpp"
#include "platform/telemetry/event_log.hpp"
#include "tests/support/http_exchange.hpp"
#include "tests/support/page_run.hpp"
#include "tests/support/running_site.hpp"

namespace {

using server_tests::as_string;
using server_tests::exchange;
using server_tests::get_request;
using platform::from_utf8;
using platform::to_utf8;

struct feed {
    const char* name;
    const char* path;
    const char* upstream_document;
    const char* routine;
    const char* create_line;  // where the extraction object is created
};

void PrintTo(const feed& f, std::ostream* os) { *os << f.name; }

const feed feeds[] = {
    {"livescore", "/js/livescore.asp", "js/livescore.xml", "a2dJslivescore.I_init", "2"},
    {"livescore_all", "/js/livescore_all.asp", "js/livescore_all.xml", "a2dJslivescoreal.I_init", "6"},
};

std::string upstream_path(const feed& f) { return std::string("/score/") + f.upstream_document; }

class feed_pages : public testing::TestWithParam<feed> {
protected:
    server_tests::running_site site;
};

// Simplified and traditional Chinese (GBK only), bare LF line ends and no
// line end at the close: all of it must reach the browser as sent.
TEST_P(feed_pages, relay_the_upstream_document_byte_for_byte) {
    const std::string document = platform::encode_gbk(
        from_utf8("<?xml version=\"1.0\" encoding=\"gb2312\"?>\n<live>\n<m id=\"1\" h=\"曼联\" a=\"切尔西\" l=\"英超聯賽\"/>"
            "\n<m id=\"2\" h=\"皇家馬德里\" a=\"巴塞罗那\" s=\"2-1\"/>\n</live>"));
    test_support::upstream_answer answer;
    answer.body = document;
    site.upstream.route(upstream_path(GetParam()), answer);

    const auto response = exchange(site.port(), get_request(GetParam().path));
    EXPECT_EQ(response.result_int(), 200);
    EXPECT_EQ(as_string(response[server_tests::http::field::content_type]), "text/xml");
    EXPECT_EQ(response.body(), document);
    ASSERT_EQ(site.upstream.requests().size(), 1u);
    EXPECT_EQ(site.upstream.requests()[0].target, upstream_path(GetParam()));
}

// The page fails nothing; the event log has the operator's warning alone.
TEST_P(feed_pages, dead_upstream_gives_an_empty_xml_body) {
    platform::site_settings nobody = platform::site();
    const std::string refused = test_support::fake_upstream::refused_url();
    nobody.score_site_base = from_utf8(refused);
    platform::set_site(nobody);
    const auto response = exchange(site.port(), get_request(GetParam().path));
    EXPECT_EQ(response.result_int(), 200);
    EXPECT_EQ(as_string(response[server_tests::http::field::content_type]), "text/xml");
    EXPECT_EQ(response.body(), "");
    const std::vector<std::string> entries = platform::take_memory_entries();
    ASSERT_EQ(entries.size(), 1u) << testing::PrintToString(entries);
    EXPECT_TRUE(entries[0].starts_with("upstream GET " + refused + GetParam().upstream_document + ": refused after "))
        << entries[0];
}

// Without the extraction component the page fails at its second step: the
// report is the body of the XML response and the event log has it.
TEST_P(feed_pages, unregistered_extraction_component_is_reported_inline_and_logged) {
    platform::take_memory_entries();
    const auto response = [&] {
        const test_support::without_extraction_component unregistered;
        return exchange(site.port(), get_request(GetParam().path));
    }();

    std::string description;
    try {
        platform::fail(platform::cannot_create_object_number);
    } catch (const platform::failure& f) {
        description = to_utf8(f.description());
    }
    const std::string line = GetParam().create_line;
    EXPECT_EQ(response.result_int(), 200);
    EXPECT_EQ(as_string(response[server_tests::http::field::content_type]), "text/xml");
    EXPECT_EQ(response.body(),
              platform::encode_gbk(
                  from_utf8(" Error " + description + " LINE" + line + " Routine : " + GetParam().routine)));
    EXPECT_EQ(platform::take_memory_entries(),
              std::vector<std::string>{"429 " + description + " LINE #" + line + " Routine : " + GetParam().routine});
}

INSTANTIATE_TEST_SUITE_P(feeds, feed_pages, testing::ValuesIn(feeds),
                         [](const testing::TestParamInfo<feed>& info) { return std::string(info.param.name); });

}  // namespace
