// The fetch of "Tarvik.kerbix" (getUrl) with the real HTTP client and text
// stream against an upstream on the loopback interface.

#include <gtest/gtest.h>

#include <chrono>
#include <ostream>
#include <string>

#include "kerbix/register.hpp"
#include "platform/codec/codec.hpp"
#include "platform/components/registration.hpp"
#include "platform/host/page_settings.hpp"
#include "platform/object/registry.hpp"
#include "tests/support/fake_upstream.hpp"

namespace {

using namespace std::chrono_literals;
using platform::variant;
using test_support::fake_upstream;
using test_support::misbehaviour;
using test_support::redirect_to;
using test_support::upstream_answer;

// GBK bytes of a page with simplified and traditional-only characters, and
// the text they read as.
const std::string gbk_page =
    "<html><td>\xd6\xd0\xb9\xfa</td><td>\xc5\x5f\x9e\xb3\xd7\xe3\xc7\xf2\xd9\x90\x88\xf6</td></html>";
const std::u16string gbk_page_text = u"<html><td>中国</td><td>臺灣足球賽場</td></html>";

// Limits small enough for the failing cases to end quickly.
constexpr platform::fetch_settings test_limits{300, 1000, 1000};
// Far above the limits, far below an upstream that never stops.
constexpr auto within_the_limit = 5s;

class fetch_test : public testing::Test {
protected:
    void SetUp() override {
        platform::register_components(platform::objects());
        kerbix_register(platform::objects());
        platform::set_fetch(test_limits);
    }
    void TearDown() override { platform::set_fetch({}); }

    static variant get_url(const std::string& url) {
        platform::object_ref kerbix = platform::create_object(u"Tarvik.kerbix");
        const variant path(platform::from_utf8(url));
        return kerbix->call("getUrl", {&path, 1});
    }
};

upstream_answer page(std::string body, int status = 200) {
    upstream_answer answer;
    answer.status = status;
    answer.body = std::move(body);
    return answer;
}

upstream_answer gzipped(std::string body) {
    upstream_answer answer = page(std::move(body));
    answer.gzip = true;
    return answer;
}

upstream_answer late(std::chrono::milliseconds delay) {
    upstream_answer answer = page("too late");
    answer.delay = delay;
    return answer;
}

upstream_answer misbehaving(misbehaviour how) {
    upstream_answer answer = page(gbk_page);
    answer.how = how;
    return answer;
}

struct fetch_case {
    const char* name;
    upstream_answer answer;  // served at /page.html
    std::u16string text;     // what getUrl returns
};

void PrintTo(const fetch_case& c, std::ostream* os) { *os << c.name; }

class fetch_cases : public fetch_test, public testing::WithParamInterface<fetch_case> {};

TEST_P(fetch_cases, get_url_returns_text) {
    fake_upstream upstream;
    upstream.route("/page.html", GetParam().answer);
    auto start = std::chrono::steady_clock::now();
    variant text = get_url(upstream.url("/page.html"));
    EXPECT_LT(std::chrono::steady_clock::now() - start, within_the_limit);
    ASSERT_TRUE(text.is_text());
    EXPECT_EQ(text.text(), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    kerbix, fetch_cases,
    testing::Values(
        fetch_case{"gbk_chinese", page(gbk_page), gbk_page_text},
        fetch_case{"error_page_body", page("<html><h1>404 Not Found</h1></html>", 404),
                   u"<html><h1>404 Not Found</h1></html>"},
        fetch_case{"empty_body", page(""), u""},
        fetch_case{"gzip_decoded", gzipped(gbk_page), gbk_page_text},
        fetch_case{"slower_than_the_limit", late(30s), u""},
        fetch_case{"never_answers", misbehaving(misbehaviour::never_answer), u""},
        fetch_case{"hangs_up", misbehaving(misbehaviour::hang_up), u""},
        fetch_case{"body_cut_short", misbehaving(misbehaviour::cut_short), u""},
        fetch_case{"broken_chunks", misbehaving(misbehaviour::broken_chunked), u""},
        fetch_case{"over_the_size_limit", page(std::string(1001, 'x')), u""},
        fetch_case{"gzip_over_the_size_limit", gzipped(std::string(100000, 'x')), u""},
        fetch_case{"redirect_loop", redirect_to("/page.html"), u""},
        fetch_case{"redirect_to_ftp", redirect_to("ftp://127.0.0.1/page.html"), u""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(fetch_test, refused_connection_gives_empty_text) {
    variant text = get_url(fake_upstream::refused_url() + "page.html");
    ASSERT_TRUE(text.is_text());
    EXPECT_EQ(text.text(), u"");
}

TEST_F(fetch_test, follows_a_redirect_to_the_page) {
    fake_upstream upstream;
    upstream.route("/old.html", redirect_to("/page.html"));
    upstream.route("/page.html", page(gbk_page));
    EXPECT_EQ(get_url(upstream.url("/old.html")).text(), gbk_page_text);
}

// A page fetches several upstream documents; they share one connection.
TEST_F(fetch_test, fetches_of_one_thread_reuse_the_connection) {
    fake_upstream upstream;
    upstream.route("/goal.html", page("<p>1</p>"));
    upstream.route("/score.js", page("var a=1;"));
    EXPECT_EQ(get_url(upstream.url("/goal.html")).text(), u"<p>1</p>");
    EXPECT_EQ(get_url(upstream.url("/score.js")).text(), u"var a=1;");
    ASSERT_EQ(upstream.requests().size(), 2u);
    EXPECT_EQ(upstream.connections(), 1u);
}

}  // namespace
