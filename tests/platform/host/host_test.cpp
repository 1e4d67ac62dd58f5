// The host objects of one request: query values, response writes and the
// object context.

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "platform/codec/codec.hpp"
#include "platform/host/host.hpp"
#include "platform/text/gbk_text.hpp"
#include "tests/support/held_text.hpp"

namespace {

using platform::variant;
using test_support::held_text;

struct query_case {
    const char* name;
    std::string raw_query;
    std::u16string asked;
    std::u16string value;
};

void PrintTo(const query_case& c, std::ostream* os) { *os << c.name; }

// The parts of a page's bytes, as they go out.
std::vector<std::string_view> parts_of(const platform::page_bytes& page) {
    std::vector<std::string_view> parts;
    page.each_part([&](std::string_view part) { parts.push_back(part); });
    return parts;
}

std::string joined(const platform::page_bytes& page) {
    std::string whole;
    for (const std::string_view part : parts_of(page)) {
        whole += part;
    }
    EXPECT_EQ(whole.size(), page.size());
    return whole;
}

class query_cases : public testing::TestWithParam<query_case> {};

TEST_P(query_cases, querystring_gives_the_decoded_value) {
    platform::request request(GetParam().raw_query);
    const variant name(GetParam().asked);
    variant value = request.call("QueryString", {&name, 1});
    ASSERT_TRUE(value.is_text());
    EXPECT_EQ(value.text(), GetParam().value);
}

INSTANTIATE_TEST_SUITE_P(
    host, query_cases,
    testing::Values(query_case{"plain", "id=12345", u"id", u"12345"},
                    query_case{"name_in_other_case", "ID=5", u"id", u"5"},
                    query_case{"absent", "x=1", u"id", u""},
                    query_case{"no_query", "", u"id", u""},
                    query_case{"plus_is_blank", "q=a+b", u"q", u"a b"},
                    query_case{"percent_escapes", "q=a%20b%2B%3d", u"q", u"a b+="},
                    query_case{"gbk_bytes", "q=%D9%90%88%F6", u"q", u"賽場"},
                    query_case{"raw_gbk_bytes", "q=\xd6\xd0", u"q", u"中"},
                    query_case{"broken_escapes_kept", "q=100%25%&r=%zz", u"q", u"100%%"},
                    query_case{"escape_at_end", "q=a%4", u"q", u"a%4"},
                    query_case{"given_twice", "id=1&x=0&id=2", u"id", u"1, 2"},
                    query_case{"name_without_value", "id&x=1", u"id", u""},
                    query_case{"empty_pairs", "&&id=3&", u"id", u"3"},
                    query_case{"equals_in_value", "q=a=b", u"q", u"a=b"},
                    query_case{"escaped_name", "%69d=7", u"id", u"7"},
                    query_case{"gbk_name", "%D6%D0=8", u"中", u"8"},
                    // The trail bytes differ only as "A" and "a" do: two names.
                    query_case{"gbk_names_apart_by_trail_byte", "%81A=1&%81a=2", u"\u4E04", u"1"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(host, response_write_appends_values_as_text) {
    platform::response response;
    const variant values[] = {variant(u"<p>"), variant(std::int16_t{-3}), variant(std::int32_t{70000}), variant(),
                              variant(u"\r\n"), variant(1.5)};
    for (const variant& v : values) {
        response.call("write", {&v, 1});
    }
    EXPECT_EQ(response.body(), u"<p>-370000\r\n1.5");
}

TEST(host, long_writes_between_short_ones_keep_their_order_and_encode_whole) {
    // A long text is kept as the value that holds it; what is written after
    // it must still follow it, and a character split between writes stays one.
    const std::u16string long_text(2000, u'x');
    const std::u16string face = u"\U0001F600";
    platform::response response;
    response.append(u"<p>" + face.substr(0, 1));
    response.append_value(variant(face.substr(1) + long_text));
    response.append(u"中");
    const variant written(long_text);
    response.call("Write", {&written, 1});
    response.append(u"</p>");
    EXPECT_EQ(response.body(), u"<p>" + face + long_text + u"中" + long_text + u"</p>");
    EXPECT_EQ(joined(response.encoded_body()), "<p>&#128512;" + std::string(2000, 'x') + "\xd6\xd0" + std::string(2000, 'x') +
                                           "</p>");
}

TEST(host, a_text_held_as_its_bytes_is_written_as_them) {
    // A2E3 reads as the euro sign, which encodes as 80: bytes that do not
    // encode back, only to show which of the two is written.
    const std::string bytes = "<b>\xa2\xe3</b>";
    platform::response response;
    response.append(u"<p>");
    response.append_value(held_text(bytes));
    response.append(u"</p>");
    EXPECT_EQ(joined(response.encoded_body()), "<p>" + bytes + "</p>");
    EXPECT_EQ(response.body(), u"<p><b>€</b></p>");
}

TEST(host, long_held_bytes_go_out_from_where_they_lie) {
    // Written twice, beside a high surrogate that must stand alone before
    // them, and last: each time a part of its own, never a copy.
    const variant long_text = held_text(std::string(600, 'x'));
    const std::string_view held = long_text.as_gbk_text()->encoded();
    platform::response response;
    response.append(u"<p>\xD83D");
    response.append_value(long_text);
    response.append_value(long_text);
    response.append(u"</p>");
    response.append_value(long_text);
    const platform::page_bytes page = response.encoded_body();
    const std::vector<std::string_view> parts = parts_of(page);
    ASSERT_EQ(parts.size(), 5U);
    EXPECT_EQ(parts[0], "<p>&#55357;");
    EXPECT_EQ(parts[3], "</p>");
    for (const std::size_t i : {1, 2, 4}) {
        EXPECT_EQ(parts[i].data(), held.data());
        EXPECT_EQ(parts[i].size(), held.size());
    }
    EXPECT_EQ(page.size(), parts[0].size() + 3 * held.size() + parts[3].size());
}

// A part of a page with a banner after it: a long one goes out as the
// part where it lies and the banner's bytes after it, a short one copied.
TEST(host, held_bytes_with_a_suffix_go_out_as_both) {
    const std::string text = "<b>" + std::string(600, 'x') + "</b>";
    const auto page = std::make_shared<const platform::bytes>(text.begin(), text.end());
    const std::string_view bytes(reinterpret_cast<const char*>(page->data()), page->size());
    const std::string banner = "<!--\xB1\xC8-->";
    const variant long_part(std::make_shared<const platform::gbk_text>(page, bytes.substr(3, 600), banner));
    const variant short_part(std::make_shared<const platform::gbk_text>(page, bytes.substr(0, 4), banner));
    platform::response response;
    response.append_value(short_part);
    response.append_value(long_part);
    const platform::page_bytes written = response.encoded_body();
    const std::vector<std::string_view> parts = parts_of(written);
    ASSERT_EQ(parts.size(), 3U);
    EXPECT_EQ(parts[0], "<b>x" + banner);
    EXPECT_EQ(parts[1].data(), bytes.data() + 3);
    EXPECT_EQ(parts[1].size(), 600U);
    EXPECT_EQ(parts[2], banner);
    EXPECT_EQ(written.size(), parts[0].size() + 600 + banner.size());
    EXPECT_EQ(response.body(), u"<b>x<!--比-->" + std::u16string(600, u'x') + u"<!--比-->");
}

TEST(host, content_type_is_html_unless_set) {
    platform::response response;
    EXPECT_EQ(response.get("ContentType").text(), u"text/html");
    response.put("contenttype", variant(u"text/xml"));
    EXPECT_EQ(response.content_type_text(), u"text/xml");
}

TEST(host, context_gives_the_five_host_objects) {
    platform::request_objects host = platform::make_request_objects("id=1");
    for (const char16_t* name : {u"Server", u"Application", u"Session", u"Request", u"Response"}) {
        const variant item(name);
        EXPECT_NE(host.context->call("Item", {&item, 1}).as_object(), nullptr) << platform::to_utf8(name);
    }
    const variant request(u"request");
    EXPECT_EQ(host.context->call("Item", {&request, 1}).as_object(), host.request);
    // U+0153 has the low byte of "S": a name is never narrowed unit by unit.
    for (const char16_t* name : {u"Cookies", u"\u0153erver", u"Response ", u""}) {
        const variant unknown(name);
        try {
            host.context->call("Item", {&unknown, 1});
            ADD_FAILURE() << "unknown item " << platform::to_utf8(name);
        } catch (const platform::failure& f) {
            EXPECT_EQ(f.number(), platform::invalid_argument_number);
        }
    }
}

TEST(host, context_scope_sets_and_restores_the_thread_context) {
    platform::request_objects outer = platform::make_request_objects("");
    platform::request_objects inner = platform::make_request_objects("");
    EXPECT_EQ(platform::get_object_context(), nullptr);
    {
        platform::context_scope outer_scope(outer.context);
        {
            platform::context_scope inner_scope(inner.context);
            EXPECT_EQ(platform::get_object_context(), inner.context);
        }
        EXPECT_EQ(platform::get_object_context(), outer.context);
    }
    EXPECT_EQ(platform::get_object_context(), nullptr);
}

}  // namespace
