#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/codec.hpp"
#include "platform/http_client.hpp"
#include "platform/settings.hpp"
#include "tests/support/fake_upstream.hpp"

namespace {

using platform::variant;
using test_support::fake_upstream;
using test_support::misbehaviour;
using test_support::upstream_answer;

// Small limits so that the failing cases end quickly.
class http_client_test : public testing::Test {
protected:
    void SetUp() override { platform::set_fetch({500, 1000, 1000}); }
    void TearDown() override { platform::set_fetch({}); }
};

struct outcome {
    std::int32_t ready_state;
    std::int32_t status;
    std::string body;
    std::optional<platform::failure> failure;  // what send failed with
};

// Opens with the arguments the page fetch passes, then sends.
outcome fetch(std::u16string_view url) {
    platform::http_client client;
    const variant open_args[] = {variant(u"Get"), variant(url), variant(false), variant(u""), variant(u"")};
    client.call("open", open_args);
    outcome got{};
    try {
        client.call("send", {});
    } catch (const platform::failure& f) {
        got.failure = f;
    }
    got.ready_state = client.get("readyState").to_i32();
    got.status = client.get("status").to_i32();
    const platform::bytes& body = client.get("responseBody").as_bytes();
    got.body.assign(body.begin(), body.end());
    return got;
}

outcome fetch(const std::string& url) { return fetch(platform::from_utf8(url)); }

upstream_answer answer_of(std::string body, bool gzip = false) {
    upstream_answer answer;
    answer.body = std::move(body);
    answer.gzip = gzip;
    return answer;
}

TEST_F(http_client_test, answers_with_status_and_body_whatever_the_status) {
    fake_upstream upstream;
    upstream.route("/missing.html", {404, {{"Content-Type", "text/html"}}, "<html>not here</html>"});
    outcome got = fetch(upstream.url("/missing.html"));
    EXPECT_FALSE(got.failure);
    EXPECT_EQ(got.ready_state, 4);
    EXPECT_EQ(got.status, 404);
    EXPECT_EQ(got.body, "<html>not here</html>");
}

TEST_F(http_client_test, failed_fetch_throws_and_stays_incomplete) {
    outcome got = fetch(fake_upstream::refused_url());
    ASSERT_TRUE(got.failure);
    EXPECT_EQ(got.failure->number(), platform::fetch_failed_number);
    EXPECT_FALSE(got.failure->description().empty());  // libcurl's reason
    EXPECT_LT(got.ready_state, 4);
    EXPECT_EQ(got.body, "");
}

TEST_F(http_client_test, sends_a_get_that_accepts_gzip) {
    fake_upstream upstream;
    upstream.route("/page.html", answer_of("<p>x</p>"));
    fetch(upstream.url("/page.html"));
    ASSERT_EQ(upstream.requests().size(), 1u);
    EXPECT_EQ(upstream.requests()[0].method, "GET");
    EXPECT_NE(upstream.requests()[0].header("Accept-Encoding").find("gzip"), std::string::npos);
}

TEST_F(http_client_test, follows_redirects_to_the_page) {
    fake_upstream upstream;
    upstream.route("/old", test_support::redirect_to("/older"));
    upstream.route("/older", test_support::redirect_to(upstream.url("/page.html")));
    upstream.route("/page.html", answer_of("moved here"));
    outcome got = fetch(upstream.url("/old"));
    EXPECT_EQ(got.status, 200);
    EXPECT_EQ(got.body, "moved here");
}

struct size_case {
    const char* name;
    std::size_t length;
    bool gzip;
    bool completes;
};

void PrintTo(const size_case& c, std::ostream* os) { *os << c.name; }

class size_limit : public http_client_test, public testing::WithParamInterface<size_case> {};

// The limit (1000 bytes here) holds for the body as the page gets it, also
// when a small gzip body inflates beyond it.
TEST_P(size_limit, bounds_the_decoded_body) {
    fake_upstream upstream;
    upstream.route("/big", answer_of(std::string(GetParam().length, 'x'), GetParam().gzip));
    outcome got = fetch(upstream.url("/big"));
    EXPECT_EQ(got.ready_state == 4, GetParam().completes);
    EXPECT_EQ(got.body.size(), GetParam().completes ? GetParam().length : 0u);
}

INSTANTIATE_TEST_SUITE_P(http_client, size_limit,
                         testing::Values(size_case{"plain_at_limit", 1000, false, true},
                                         size_case{"plain_over_limit", 1001, false, false},
                                         size_case{"gzip_at_limit", 1000, true, true},
                                         size_case{"gzip_over_limit", 1001, true, false},
                                         size_case{"gzip_far_over_limit", 1000000, true, false}),
                         [](const auto& info) { return std::string(info.param.name); });

struct escape_case {
    const char* name;
    std::u16string path;
    std::string target;
};

void PrintTo(const escape_case& c, std::ostream* os) { *os << c.name; }

class url_escaping : public http_client_test, public testing::WithParamInterface<escape_case> {};

TEST_P(url_escaping, sends_only_url_characters) {
    fake_upstream upstream;
    std::u16string url = platform::from_utf8(upstream.url("")) + GetParam().path;
    fetch(url);
    ASSERT_EQ(upstream.requests().size(), 1u);
    EXPECT_EQ(upstream.requests()[0].target, GetParam().target);
}

INSTANTIATE_TEST_SUITE_P(
    http_client, url_escaping,
    testing::Values(escape_case{"blank", u"/match info/1.htm", "/match%20info/1.htm"},
                    escape_case{"escape_kept", u"/a%20b%2F", "/a%20b%2F"},
                    escape_case{"lone_percent", u"/100%/%zz", "/100%25/%25zz"},
                    escape_case{"non_ascii_as_utf8", u"/赛程.htm", "/%E8%B5%9B%E7%A8%8B.htm"},
                    escape_case{"query", u"/q?id=1 2&n=<x>", "/q?id=1%202&n=%3Cx%3E"},
                    escape_case{"controls", u"/a\tb\r\nc", "/a%09b%0D%0Ac"},
                    escape_case{"quote_and_backslash", u"/a\"b\\c", "/a%22b%5Cc"},
                    escape_case{"reserved_kept", u"/a;b=c,d?x=1&y=$!*'()", "/a;b=c,d?x=1&y=$!*'()"}),
    [](const auto& info) { return std::string(info.param.name); });

// Identical fetches started while a GET of their address is in flight: with
// coalescing they share that GET; without, each makes its own. A fetch of
// another address, or one that starts after the shared GET finished, always
// makes its own and gets its own answer.
TEST_F(http_client_test, coalescing_shares_only_a_get_in_flight) {
    struct coalesce_case {
        bool coalesce;
        std::size_t shared_gets;  // GETs of the slow address while it was in flight
    };
    constexpr int joining = 4;
    for (const coalesce_case c : {coalesce_case{true, 1}, coalesce_case{false, 1 + joining}}) {
        SCOPED_TRACE(c.coalesce ? "coalescing" : "not coalescing");
        platform::set_fetch({500, 10000, 1000, c.coalesce});
        fake_upstream upstream;
        upstream_answer slow = answer_of("odds 1");
        slow.delay = std::chrono::milliseconds(1000);
        upstream.route("/i.asp", slow);
        upstream.route("/other.asp", answer_of("other"));
        const std::string address = upstream.url("/i.asp");
        const auto gets_of = [&](const std::string& target) {
            const auto seen = upstream.requests();
            return static_cast<std::size_t>(
                std::count_if(seen.begin(), seen.end(), [&](const auto& r) { return r.target == target; }));
        };

        std::vector<std::future<outcome>> fetches;
        fetches.push_back(std::async(std::launch::async, [&] { return fetch(address); }));
        for (int waited = 0; gets_of("/i.asp") == 0 && waited < 5000; ++waited) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        for (int i = 0; i < joining; ++i) {
            fetches.push_back(std::async(std::launch::async, [&] { return fetch(address); }));
        }
        EXPECT_EQ(fetch(upstream.url("/other.asp")).body, "other");
        for (auto& f : fetches) {
            const outcome got = f.get();
            EXPECT_EQ(got.ready_state, 4);
            EXPECT_EQ(got.body, "odds 1");
        }
        EXPECT_EQ(gets_of("/i.asp"), c.shared_gets);

        upstream.route("/i.asp", answer_of("odds 2"));
        EXPECT_EQ(fetch(address).body, "odds 2");
        EXPECT_EQ(gets_of("/i.asp"), c.shared_gets + 1);
        EXPECT_EQ(gets_of("/other.asp"), 1u);
    }
}

TEST_F(http_client_test, coalesced_fetches_share_a_failure) {
    platform::set_fetch({500, 300, 1000, true});
    fake_upstream upstream;
    upstream_answer never;
    never.how = misbehaviour::never_answer;
    upstream.route("/i.asp", never);
    std::vector<std::future<outcome>> fetches;
    fetches.push_back(std::async(std::launch::async, [&] { return fetch(upstream.url("/i.asp")); }));
    for (int waited = 0; upstream.requests().empty() && waited < 5000; ++waited) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    for (int i = 0; i < 2; ++i) {
        fetches.push_back(std::async(std::launch::async, [&] { return fetch(upstream.url("/i.asp")); }));
    }
    for (auto& f : fetches) {
        const outcome got = f.get();
        EXPECT_TRUE(got.failure.has_value());
        EXPECT_EQ(got.ready_state, 1);
    }
    EXPECT_EQ(upstream.requests().size(), 1u);
}

TEST_F(http_client_test, offers_only_get) {
    platform::http_client client;
    const variant open_args[] = {variant(u"POST"), variant(u"http://127.0.0.1/")};
    try {
        client.call("open", open_args);
        FAIL() << "open accepted POST";
    } catch (const platform::failure& f) {
        EXPECT_EQ(f.number(), platform::invalid_argument_number);
    }
}

TEST_F(http_client_test, send_before_open_fails) {
    platform::http_client client;
    try {
        client.call("send", {});
        FAIL() << "send without open";
    } catch (const platform::failure& f) {
        EXPECT_EQ(f.number(), platform::invalid_argument_number);
    }
    EXPECT_EQ(client.get("readyState").to_i32(), 0);
}

}  // namespace
