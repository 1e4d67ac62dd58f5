#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

#include "platform/codec/codec.hpp"
#include "platform/components/http_client.hpp"
#include "platform/host/page_settings.hpp"
#include "tests/support/certificates.hpp"
#include "tests/support/fake_upstream.hpp"
#include "tests/support/files.hpp"

namespace {

using namespace std::chrono_literals;
using platform::variant;
using test_support::fake_upstream;
using test_support::framing;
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
    std::chrono::steady_clock::duration took;
};

// Opens with the arguments the page fetch passes, then sends.
outcome fetch(std::u16string_view url) {
    platform::http_client client;
    const variant open_args[] = {variant(u"Get"), variant(url), variant(false), variant(u""), variant(u"")};
    client.call("open", open_args);
    outcome got{};
    const auto sent = std::chrono::steady_clock::now();
    try {
        client.call("send", {});
    } catch (const platform::failure& f) {
        got.failure = f;
    }
    got.took = std::chrono::steady_clock::now() - sent;
    got.ready_state = client.get("readyState").to_i32();
    got.status = client.get("status").to_i32();
    const platform::bytes& body = client.get("responseBody").as_bytes();
    got.body.assign(body.begin(), body.end());
    return got;
}

outcome fetch(const std::string& url) { return fetch(platform::from_utf8(url)); }

// `body` sent as it stands, or encoded with "gzip" or "deflate" under the
// header that says so.
upstream_answer answer_of(std::string body, std::string_view coding = "") {
    upstream_answer answer;
    if (coding.empty()) {
        answer.body = std::move(body);
    } else {
        answer.headers = {{"Content-Encoding", std::string(coding)}};
        answer.body = coding == "gzip" ? test_support::gzip(body) : test_support::deflate(body);
    }
    return answer;
}

// What a failed fetch leaves: the failure, no state past open, no body.
void expect_failed(const outcome& got) {
    ASSERT_TRUE(got.failure);
    EXPECT_EQ(got.failure->number(), platform::fetch_failed_number);
    EXPECT_EQ(got.ready_state, 1);
    EXPECT_EQ(got.body, "");
}

// The status of the tables' fetches that must fail.
constexpr int fails = 0;

void expect_outcome(const outcome& got, int status, const std::string& body) {
    if (status == fails) {
        expect_failed(got);
        return;
    }
    EXPECT_FALSE(got.failure) << platform::to_utf8(got.failure->description());
    EXPECT_EQ(got.ready_state, 4);
    EXPECT_EQ(got.status, status);
    EXPECT_EQ(got.body, body);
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
    EXPECT_FALSE(got.failure->description().empty());  // says why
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
    const char* coding;
    framing framed;
    bool completes;
};

void PrintTo(const size_case& c, std::ostream* os) { *os << c.name; }

class size_limit : public http_client_test, public testing::WithParamInterface<size_case> {};

// The limit (1000 bytes here) holds for the body as the page gets it, also
// when a small gzip or deflate body inflates beyond it, and when no length
// is announced.
TEST_P(size_limit, bounds_the_decoded_body) {
    fake_upstream upstream;
    upstream_answer answer = answer_of(std::string(GetParam().length, 'x'), GetParam().coding);
    answer.framed = GetParam().framed;
    upstream.route("/big", answer);
    outcome got = fetch(upstream.url("/big"));
    EXPECT_EQ(got.ready_state == 4, GetParam().completes);
    EXPECT_EQ(got.body.size(), GetParam().completes ? GetParam().length : 0u);
}

INSTANTIATE_TEST_SUITE_P(http_client, size_limit,
                         testing::Values(size_case{"plain_at_limit", 1000, "", framing::content_length, true},
                                         size_case{"plain_over_limit", 1001, "", framing::content_length, false},
                                         size_case{"gzip_at_limit", 1000, "gzip", framing::content_length, true},
                                         size_case{"gzip_over_limit", 1001, "gzip", framing::content_length, false},
                                         size_case{"gzip_far_over_limit", 1000000, "gzip", framing::content_length,
                                                   false},
                                         size_case{"deflate_at_limit", 1000, "deflate", framing::content_length, true},
                                         size_case{"deflate_over_limit", 1001, "deflate", framing::content_length,
                                                   false},
                                         size_case{"deflate_far_over_limit", 1000000, "deflate",
                                                   framing::content_length, false},
                                         size_case{"chunked_at_limit", 1000, "", framing::chunked, true},
                                         size_case{"chunked_over_limit", 1001, "", framing::chunked, false},
                                         size_case{"gzip_chunked_far_over_limit", 1000000, "gzip", framing::chunked,
                                                   false},
                                         size_case{"until_close_at_limit", 1000, "", framing::until_close, true},
                                         size_case{"until_close_over_limit", 1001, "", framing::until_close, false}),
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

// ---------------------------------------------------------------- framing and coding

struct form_case {
    const char* name;
    framing framed;
    const char* coding;
    bool continue_first;
    std::string body;
};

void PrintTo(const form_case& c, std::ostream* os) { *os << c.name; }

// GBK text, with line ends and what a last chunk looks like inside it, so
// that a client that looks for the end of the body in its bytes goes wrong.
const std::string page_bytes = [] {
    std::string made;
    while (made.size() < 900) {
        made += "<td>\xd6\xd0\xb9\xfa</td>\r\n0\r\n\r\n";
    }
    return made;
}();

class answer_forms : public http_client_test, public testing::WithParamInterface<form_case> {};

// The body comes out the same however the upstream frames and encodes it,
// twice in a row: a client that leaves a byte of the first answer unread
// (a trailer, the end of a chunk) misreads the second on the same
// connection. Only the answer that ran until the close costs a new one.
TEST_P(answer_forms, give_the_same_body_and_keep_the_connection) {
    const form_case& c = GetParam();
    fake_upstream upstream;
    upstream_answer answer = answer_of(c.body, c.coding);
    answer.framed = c.framed;
    if (c.continue_first) {
        answer.interim = "HTTP/1.1 100 Continue\r\n\r\n";
    }
    upstream.route("/page.html", answer);
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        expect_outcome(fetch(upstream.url("/page.html")), 200, c.body);
    }
    EXPECT_EQ(upstream.requests().size(), 2u);
    EXPECT_EQ(upstream.connections(), c.framed == framing::until_close ? 2u : 1u);
}

INSTANTIATE_TEST_SUITE_P(
    http_client, answer_forms,
    testing::Values(form_case{"content_length", framing::content_length, "", false, page_bytes},
                    form_case{"chunked_with_extensions_and_trailer", framing::chunked, "", false, page_bytes},
                    form_case{"until_close", framing::until_close, "", false, page_bytes},
                    form_case{"continue_then_content_length", framing::content_length, "", true, page_bytes},
                    form_case{"continue_then_chunked", framing::chunked, "", true, page_bytes},
                    form_case{"gzip", framing::content_length, "gzip", false, page_bytes},
                    form_case{"gzip_chunked", framing::chunked, "gzip", false, page_bytes},
                    form_case{"gzip_until_close", framing::until_close, "gzip", false, page_bytes},
                    form_case{"deflate", framing::content_length, "deflate", false, page_bytes},
                    form_case{"deflate_chunked", framing::chunked, "deflate", false, page_bytes},
                    form_case{"empty", framing::content_length, "", false, ""},
                    form_case{"empty_chunked", framing::chunked, "", false, ""},
                    form_case{"empty_until_close", framing::until_close, "", false, ""},
                    form_case{"empty_gzip", framing::content_length, "gzip", false, ""}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------- faults

// The upstream faults that the pages are tested against, at the client: a
// fault fails the fetch within the time limit (1 s here); an answer that
// is only unwelcome completes with its status and bytes as they are. The
// refused connection, the size limit and the redirects have tests of
// their own.
struct fault_case {
    const char* name;
    upstream_answer answer;
    int status;
};

void PrintTo(const fault_case& c, std::ostream* os) { *os << c.name; }

upstream_answer faulty(misbehaviour how, std::string body = page_bytes) {
    upstream_answer answer = answer_of(std::move(body));
    answer.how = how;
    return answer;
}

upstream_answer late(std::chrono::milliseconds delay) {
    upstream_answer answer = answer_of(page_bytes);
    answer.delay = delay;
    return answer;
}

// 900 bytes at 20 ms apart: 18 s if nothing stops it.
upstream_answer trickling() {
    upstream_answer answer = answer_of(page_bytes);
    answer.trickle = 20ms;
    return answer;
}

upstream_answer after_interim(std::string head) {
    upstream_answer answer = answer_of(page_bytes);
    answer.interim = std::move(head);
    return answer;
}

upstream_answer with_status(int status, std::string body) {
    upstream_answer answer = answer_of(std::move(body));
    answer.status = status;
    return answer;
}

class upstream_faults : public http_client_test, public testing::WithParamInterface<fault_case> {};

TEST_P(upstream_faults, fail_the_fetch_in_time_or_give_the_answer) {
    const fault_case& c = GetParam();
    fake_upstream upstream;
    upstream.route("/page.html", c.answer);
    const outcome got = fetch(upstream.url("/page.html"));
    EXPECT_LT(got.took, 5s);
    expect_outcome(got, c.status, c.answer.body);
}

INSTANTIATE_TEST_SUITE_P(
    http_client, upstream_faults,
    testing::Values(fault_case{"accepts_and_never_answers", faulty(misbehaviour::never_answer), fails},
                    fault_case{"slower_than_the_time_limit", late(3s), fails},
                    fault_case{"trickling_past_the_time_limit", trickling(), fails},
                    fault_case{"body_cut_short", faulty(misbehaviour::cut_short), fails},
                    fault_case{"broken_chunked_encoding", faulty(misbehaviour::broken_chunked), fails},
                    fault_case{"closed_without_an_answer", faulty(misbehaviour::hang_up), fails},
                    fault_case{"invalid_gbk", answer_of("<p>a\x81 b\xff" "c</p>"), 200},
                    // A GET meets 100 and 103 before its answer; any other
                    // interim status leaves what follows it unframed.
                    fault_case{"early_hints_first",
                               after_interim("HTTP/1.1 103 Early Hints\r\nLink: </s.css>; rel=preload\r\n\r\n"), 200},
                    fault_case{"continue_and_early_hints_first",
                               after_interim("HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 103 Early Hints\r\n\r\n"), 200},
                    fault_case{"processing_first", after_interim("HTTP/1.1 102 Processing\r\n\r\n"), fails},
                    fault_case{"switching_protocols_first",
                               after_interim("HTTP/1.1 101 Switching Protocols\r\nUpgrade: h2c\r\n\r\n"), fails},
                    fault_case{"unknown_interim_first", after_interim("HTTP/1.1 199 Whatever\r\n\r\n"), fails},
                    fault_case{"status_500_with_a_body", with_status(500, "<p>upstream failed</p>"), 500}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------- redirects and schemes

// A file that a fetch of file:// would read.
const std::filesystem::path& local_secret() {
    static const std::filesystem::path path = [] {
        const std::filesystem::path made = std::filesystem::path(testing::TempDir()) / "golvia-client-secret.txt";
        test_support::write_file(made, "local secret\n");
        return made;
    }();
    return path;
}

upstream_answer redirect_with(int status, std::string location) {
    upstream_answer answer = test_support::redirect_to(std::move(location));
    answer.status = status;
    return answer;
}

struct redirect_case {
    const char* name;
    std::function<void(fake_upstream&)> route;  // routes /dir/start, where the fetch begins
    int status;
    std::string body;
    std::size_t requests;  // what the upstream saw, the landing included
};

void PrintTo(const redirect_case& c, std::ostream* os) { *os << c.name; }

// `hops` redirects from /dir/start to /landing.
redirect_case chain(const char* name, int hops, bool lands) {
    return {name,
            [hops](fake_upstream& upstream) {
                for (int i = 0; i < hops; ++i) {
                    const std::string next = i + 1 == hops ? "/landing" : "/hop" + std::to_string(i + 1);
                    upstream.route(i == 0 ? "/dir/start" : "/hop" + std::to_string(i), test_support::redirect_to(next));
                }
            },
            lands ? 200 : fails, lands ? "landed" : "", 6};
}

// One redirect to `location`, "{port}" in it standing for the upstream's.
redirect_case redirect(const char* name, int status, std::string location, bool followed = true) {
    return {name,
            [status, location](fake_upstream& upstream) {
                std::string at = location;
                if (const std::size_t mark = at.find("{port}"); mark != std::string::npos) {
                    at.replace(mark, 6, std::to_string(upstream.port()));
                }
                upstream.route("/dir/start", redirect_with(status, at));
            },
            followed ? 200 : fails, followed ? "landed" : "", followed ? 2u : 1u};
}

class redirects : public http_client_test, public testing::WithParamInterface<redirect_case> {};

// Up to 5 redirects are followed, over http and https only; the redirects
// of one fetch share its connection, and another scheme gets none.
TEST_P(redirects, land_on_the_page_or_fail) {
    const redirect_case& c = GetParam();
    fake_upstream upstream;
    for (const char* landing : {"/landing", "/dir/landing", "/match%20info/landing"}) {
        upstream.route(landing, answer_of("landed"));
    }
    c.route(upstream);
    expect_outcome(fetch(upstream.url("/dir/start")), c.status, c.body);
    EXPECT_EQ(upstream.requests().size(), c.requests);
    EXPECT_EQ(upstream.connections(), 1u);
}

INSTANTIATE_TEST_SUITE_P(
    http_client, redirects,
    testing::Values(chain("five_redirects", 5, true), chain("six_redirects", 6, false),
                    redirect_case{"loop",
                                  [](fake_upstream& u) { u.route("/dir/start", redirect_with(302, "/dir/start")); },
                                  fails, "", 6},
                    redirect("moved_permanently_301", 301, "/landing"), redirect("see_other_303", 303, "/landing"),
                    redirect("temporary_307", 307, "/landing"), redirect("permanent_308", 308, "/landing"),
                    redirect("relative_to_the_folder", 302, "landing"),
                    redirect("up_a_folder", 302, "../landing"),
                    redirect("absolute_address", 302, "http://127.0.0.1:{port}/landing"),
                    redirect("without_scheme", 302, "//127.0.0.1:{port}/landing"),
                    redirect("scheme_in_capitals", 302, "HTTP://127.0.0.1:{port}/landing"),
                    redirect("blank_in_the_location", 302, "/match info/landing"),
                    redirect("to_ftp", 302, "ftp://127.0.0.1:{port}/landing", false),
                    redirect("to_a_scheme_named_like_http", 302, "httpx://127.0.0.1:{port}/landing", false),
                    redirect("to_a_file", 302, "file://" + local_secret().string(), false),
                    redirect("to_data", 302, "data:text/plain,landed", false),
                    redirect_case{"without_a_location",
                                  [](fake_upstream& u) { u.route("/dir/start", with_status(302, "<p>moved</p>")); },
                                  302, "<p>moved</p>", 1}),
    [](const auto& info) { return std::string(info.param.name); });

// A fetch of another scheme fails before it connects anywhere, the live
// upstream at its address included.
TEST_F(http_client_test, other_schemes_fail_at_once) {
    fake_upstream upstream;
    const std::string port = std::to_string(upstream.port());
    for (const std::string& url : {"ftp://127.0.0.1:" + port + "/page.html", "httpx://127.0.0.1:" + port + "/",
                                   "gopher://127.0.0.1:" + port + "/", "file://" + local_secret().string()}) {
        SCOPED_TRACE(url);
        expect_failed(fetch(url));
    }
    EXPECT_EQ(upstream.connections(), 0u);
}

// A port number past 65535 is no port; read as 16 bits it would name the
// live upstream's own.
TEST_F(http_client_test, a_port_past_65535_fails_at_once) {
    fake_upstream upstream;
    expect_failed(fetch("http://127.0.0.1:" + std::to_string(upstream.port() + 65536) + "/page.html"));
    EXPECT_EQ(upstream.connections(), 0u);
}

// ---------------------------------------------------------------- kept connections

struct closed_case {
    const char* name;
    misbehaviour first;   // how /first is answered
    misbehaviour second;  // how /second is answered
    bool completes;       // the fetch of /second
    std::size_t second_requests;
};

void PrintTo(const closed_case& c, std::ostream* os) { *os << c.name; }

class closed_connections : public http_client_test, public testing::WithParamInterface<closed_case> {};

// A kept connection that the upstream closed, while idle or as the next
// request reached it, costs that request one more try on a new connection;
// a request that fails on a new connection is not tried again.
TEST_P(closed_connections, are_replaced_and_the_request_tried_once_more) {
    const closed_case& c = GetParam();
    fake_upstream upstream;
    upstream.route("/first", faulty(c.first, "first"));
    upstream.route("/second", faulty(c.second, "second"));
    EXPECT_EQ(fetch(upstream.url("/first")).body, "first");
    expect_outcome(fetch(upstream.url("/second")), c.completes ? 200 : fails, "second");
    const auto seen = upstream.requests();
    EXPECT_EQ(std::count_if(seen.begin(), seen.end(), [](const auto& r) { return r.target == "/second"; }),
              static_cast<std::ptrdiff_t>(c.second_requests));
    EXPECT_EQ(upstream.connections(), 2u);
}

INSTANTIATE_TEST_SUITE_P(
    http_client, closed_connections,
    testing::Values(
        closed_case{"closed_while_idle", misbehaviour::close_when_answered, misbehaviour::none, true, 1},
        closed_case{"closed_as_the_request_came", misbehaviour::hang_up_when_reused,
                    misbehaviour::hang_up_when_reused, true, 2},
        closed_case{"closed_on_the_new_connection_too", misbehaviour::none, misbehaviour::hang_up, false, 2}),
    [](const auto& info) { return std::string(info.param.name); });

// Fetches to two upstreams in turn each find their own host's connection
// kept.
TEST_F(http_client_test, keeps_connections_per_upstream_host) {
    fake_upstream score;
    fake_upstream odds;
    score.route("/goal.html", answer_of("score"));
    odds.route("/i.asp", answer_of("odds"));
    for (int round = 0; round < 3; ++round) {
        EXPECT_EQ(fetch(score.url("/goal.html")).body, "score");
        EXPECT_EQ(fetch(odds.url("/i.asp")).body, "odds");
    }
    EXPECT_EQ(score.connections(), 1u);
    EXPECT_EQ(odds.connections(), 1u);
}

// ---------------------------------------------------------------- connect limit

// A listener on 127.0.0.1 that never accepts, its queue one connection
// long: with the queue free a connect succeeds and nothing more ever comes,
// so a TLS handshake waits; with the queue taken the connect itself waits.
class silent_listener {
public:
    explicit silent_listener(bool queue_taken) {
        acceptor_.open(tcp::v4());
        acceptor_.bind({boost::asio::ip::address_v4::loopback(), 0});
        acceptor_.listen(0);
        if (queue_taken) {
            waiting_.connect(acceptor_.local_endpoint());
        }
    }

    unsigned short port() const { return acceptor_.local_endpoint().port(); }

private:
    using tcp = boost::asio::ip::tcp;
    boost::asio::io_context io_;
    tcp::acceptor acceptor_{io_};
    tcp::socket waiting_{io_};
};

// The connect limit (300 ms here) ends a connect or a TLS handshake that
// does not finish, long before the whole limit (10 s).
TEST_F(http_client_test, connect_limit_ends_a_connect_and_a_handshake) {
    platform::set_fetch({300, 10000, 1000});
    for (const bool tls : {false, true}) {
        SCOPED_TRACE(tls ? "TLS handshake" : "TCP connect");
        const silent_listener listener(!tls);
        const outcome got =
            fetch((tls ? "https" : "http") + std::string("://127.0.0.1:") + std::to_string(listener.port()) + "/");
        expect_failed(got);
        EXPECT_LT(got.took, 3s);
    }
}

// ---------------------------------------------------------------- TLS

// The test's certificates, made once for the process: an authority that
// the process trusts through SSL_CERT_FILE, which OpenSSL's default trust
// store reads (set before any fetch, as a client may read its store once),
// and one that it does not.
class test_certificates : public testing::Environment {
public:
    void SetUp() override {
        folder_ = test_support::make_folder("golvia-client-tls");
        trusted_.emplace(folder_, "trusted-authority");
        other_.emplace(folder_, "other-authority");
        setenv("SSL_CERT_FILE", trusted_->certificate().c_str(), 1);
        local = trusted_->issue("local", "DNS:localhost,IP:127.0.0.1");
        elsewhere = trusted_->issue("elsewhere", "DNS:upstream.invalid,IP:192.0.2.1");
        untrusted = other_->issue("untrusted", "DNS:localhost,IP:127.0.0.1");
    }
    void TearDown() override {
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }

    test_support::server_identity local;      // for this host, by the trusted authority
    test_support::server_identity elsewhere;  // for another host, by the trusted authority
    test_support::server_identity untrusted;  // for this host, by the other authority

private:
    std::filesystem::path folder_;
    std::optional<test_support::test_authority> trusted_;
    std::optional<test_support::test_authority> other_;
};

test_certificates* const certificates =
    static_cast<test_certificates*>(testing::AddGlobalTestEnvironment(new test_certificates));

struct tls_case {
    const char* name;
    test_support::server_identity test_certificates::*identity;  // what the upstream presents
    const char* host;  // in the address fetched
    bool verify;
    bool completes;
};

void PrintTo(const tls_case& c, std::ostream* os) { *os << c.name; }

class tls_upstreams : public http_client_test, public testing::WithParamInterface<tls_case> {};

// With verification on, only a certificate that the trust store vouches
// for and that names the host fetched lets the request out; off, any
// certificate does.
TEST_P(tls_upstreams, are_verified_as_the_setting_says) {
    const tls_case& c = GetParam();
    platform::set_fetch({500, 1000, 1000, false, c.verify});
    fake_upstream upstream(certificates->*c.identity);
    upstream.route("/page.html", answer_of("over tls"));
    const outcome got = fetch("https://" + std::string(c.host) + ":" + std::to_string(upstream.port()) + "/page.html");
    expect_outcome(got, c.completes ? 200 : fails, "over tls");
    EXPECT_EQ(upstream.requests().empty(), !c.completes);
}

INSTANTIATE_TEST_SUITE_P(
    http_client, tls_upstreams,
    testing::Values(tls_case{"trusted_for_the_address", &test_certificates::local, "127.0.0.1", true, true},
                    tls_case{"trusted_for_the_name", &test_certificates::local, "localhost", true, true},
                    tls_case{"for_another_address", &test_certificates::elsewhere, "127.0.0.1", true, false},
                    tls_case{"for_another_name", &test_certificates::elsewhere, "localhost", true, false},
                    tls_case{"by_an_untrusted_authority", &test_certificates::untrusted, "localhost", true, false},
                    tls_case{"unverified_for_another_name", &test_certificates::elsewhere, "localhost", false, true},
                    tls_case{"unverified_by_an_untrusted_authority", &test_certificates::untrusted, "localhost",
                             false, true}),
    [](const auto& info) { return std::string(info.param.name); });

// Fetches one after the other share a TLS connection, as they share a
// plain one: a handshake per fetch is what keeping connections saves most.
TEST_F(http_client_test, keeps_tls_connections) {
    fake_upstream upstream(certificates->local);
    upstream.route("/page.html", answer_of("over tls"));
    for (int round = 0; round < 3; ++round) {
        EXPECT_EQ(fetch(upstream.url("/page.html")).body, "over tls");
    }
    EXPECT_EQ(upstream.connections(), 1u);
}

// Redirects go from http to https and back.
TEST_F(http_client_test, follows_redirects_between_http_and_https) {
    fake_upstream plain;
    fake_upstream tls(certificates->local);
    plain.route("/start", test_support::redirect_to(tls.url("/middle")));
    tls.route("/middle", test_support::redirect_to(plain.url("/landing")));
    plain.route("/landing", answer_of("landed"));
    expect_outcome(fetch(plain.url("/start")), 200, "landed");
    EXPECT_EQ(tls.requests().size(), 1u);
}

// ---------------------------------------------------------------- coalescing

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
