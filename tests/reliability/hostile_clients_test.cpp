// Clients that hold connections, trickle, send oversize or ambiguous
// requests, or put line ends where a header could take them: the server
// keeps serving others, refuses what it cannot read safely, and never lets
// a request's bytes into the header lines of an answer.

#include <gtest/gtest.h>

#include <atomic>
#include <regex>
#include <thread>
#include <vector>

#include "tests/reliability/client.hpp"
#include "tests/reliability/numbered_matches.hpp"
#include "tests/reliability/server_process.hpp"
#include "tests/support/fake_upstream.hpp"

namespace {

using namespace std::chrono_literals;
using reliability::client_socket;
using reliability::ending;
using reliability::get_request;
using reliability::response_read;
using reliability::server_process;

// The server builds this page from the upstream's /score/js/livescore.xml, which the fixture
// routes to feed_document; the page is expected to be that text unchanged.
constexpr const char* feed_path = "/js/livescore.asp";
constexpr const char* feed_document = "<livescore/>";

// Each test gets a fresh fixture and so an upstream of its own. The servers are local to the test
// bodies and are therefore gone before the upstream they fetch from.
class hostile_clients : public testing::Test {
protected:
    hostile_clients() {
        test_support::upstream_answer feed;
        feed.body = feed_document;
        upstream.route("/score/js/livescore.xml", feed);
    }

    test_support::fake_upstream upstream;
};

// Unlike reliability::exchange, this one does not look for HEAD requests: their answers would be
// read as if a body followed. A failed connection gives the default result, with status 0.
response_read exchange(unsigned short port, std::string_view request, std::chrono::milliseconds limit = 10s) {
    std::optional<client_socket> connection = client_socket::connect(port);
    if (!connection || !connection->send(request)) {
        return {};
    }
    return connection->read_response(limit);
}

// ---------------------------------------------------------------- holding connections

// The server starts with the soft limit of open files that a service gets
// by default (1024), and must still serve whole pages with its connections
// held up to just under their cap (1024 as well).
TEST_F(hostile_clients, idle_and_trickling_connections_leave_room_for_a_new_client) {
    constexpr std::size_t held = 1020;
    // The test holds one end of each connection, the server the other.
    if (!reliability::allow_open_files(held + 1000)) {
        GTEST_SKIP() << "this machine allows fewer than " << held + 1000 << " open files";
    }
    server_process server(reliability::site_at(upstream.url("/")), 1024);
    std::vector<client_socket> idle;
    std::vector<client_socket> trickling;
    for (std::size_t i = 0; i < held; ++i) {
        std::optional<client_socket> connection = client_socket::connect(server.port());
        ASSERT_TRUE(connection) << "connection " << i;
        (i % 2 == 0 ? idle : trickling).push_back(std::move(*connection));
    }
    // A request one byte at a time, never finished while the test runs.
    std::atomic<bool> done = false;
    std::thread trickle([&] {
        const std::string request = "GET /style.css HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Slow: ";
        for (std::size_t sent = 0; !done; ++sent) {
            for (client_socket& connection : trickling) {
                connection.send(std::string(1, sent < request.size() ? request[sent] : 'a'));
            }
            std::this_thread::sleep_for(100ms);
        }
    });

    for (const char* path : {feed_path, reliability::static_path, feed_path}) {
        SCOPED_TRACE(path);
        const auto asked = std::chrono::steady_clock::now();
        const response_read answer = exchange(server.port(), get_request(path), 1s);
        EXPECT_EQ(answer.end, ending::answered) << "within a second";
        EXPECT_EQ(answer.status, 200);
        EXPECT_EQ(answer.body, path == feed_path ? feed_document : reliability::static_content);
        EXPECT_LT(std::chrono::steady_clock::now() - asked, 1s);
    }
    done = true;
    trickle.join();
}

// ---------------------------------------------------------------- requests refused

struct refused_case {
    const char* name;
    std::string request;
    int status;
};

void PrintTo(const refused_case& c, std::ostream* os) { *os << c.name; }

// Each line in `headers` must bring its own line end, as only the blank line that closes the head
// is added here. "Content-Length: 4\r\n" with "abcd" makes a whole request.
std::string post_with(std::string_view headers, std::string_view body) {
    return "POST /difftimea.asp HTTP/1.1\r\nHost: x\r\n" + std::string(headers) + "\r\n" + std::string(body);
}

// WithParamInterface adds the parameter to a fixture that is already a testing::Test.
// TestWithParam would bring in that base a second time.
class refused_requests : public hostile_clients, public testing::WithParamInterface<refused_case> {};

// A request whose end is in doubt could carry a second request that a
// proxy in front never saw: it is refused and the connection closed, so
// that what follows is never answered.
TEST_P(refused_requests, are_answered_with_their_status_and_the_connection_closed) {
    server_process server(reliability::site_at(upstream.url("/")));
    std::optional<client_socket> connection = client_socket::connect(server.port());
    ASSERT_TRUE(connection);
    // A sound request follows in the same send. If the server took up again after the doubtful
    // one, it would answer the second request too.
    connection->send(GetParam().request + get_request(reliability::static_path));
    const response_read answer = connection->read_response(10s);
    EXPECT_EQ(answer.end, ending::answered);
    EXPECT_EQ(answer.status, GetParam().status);
    EXPECT_FALSE(answer.keep_alive);
    // This fails both when the connection stays open and when a second answer arrives, including
    // one that was already read along with the first.
    EXPECT_TRUE(connection->closed_by_server(10s));
}

// The first group leaves the end of the body in doubt, by two lengths, by a coding beside a
// length, or by a coding that is not plainly chunked. The next breaks the syntax of the head
// itself. Both are refused with 400, while heads that are merely too large get 431.
INSTANTIATE_TEST_SUITE_P(
    requests, refused_requests,
    testing::Values(
        refused_case{"length_and_chunked", post_with("Content-Length: 4\r\nTransfer-Encoding: chunked\r\n", "0\r\n\r\n"),
                     400},
        refused_case{"chunked_and_length", post_with("Transfer-Encoding: chunked\r\nContent-Length: 4\r\n", "0\r\n\r\n"),
                     400},
        refused_case{"other_coding_and_length", post_with("Transfer-Encoding: gzip\r\nContent-Length: 4\r\n", "abcd"),
                     400},
        refused_case{"other_coding_alone", post_with("Transfer-Encoding: gzip\r\n", "abcd"), 400},
        refused_case{"chunked_not_last", post_with("Transfer-Encoding: chunked, gzip\r\n", "0\r\n\r\n"), 400},
        refused_case{"coding_that_only_looks_chunked", post_with("Transfer-Encoding: xchunked\r\n", "0\r\n\r\n"), 400},
        refused_case{"chunked_in_http_1_0",
                     "POST /difftimea.asp HTTP/1.0\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n", 400},
        refused_case{"two_different_lengths", post_with("Content-Length: 4\r\nContent-Length: 5\r\n", "abcde"), 400},
        refused_case{"list_of_lengths", post_with("Content-Length: 4, 5\r\n", "abcde"), 400},
        refused_case{"signed_length", post_with("Content-Length: +4\r\n", "abcd"), 400},
        refused_case{"blank_before_colon", post_with("Transfer-Encoding : chunked\r\n", "0\r\n\r\n"), 400},
        refused_case{"bare_line_feeds", "GET /style.css HTTP/1.1\nHost: x\n\n", 400},
        refused_case{"nul_in_a_header", std::string("GET /style.css HTTP/1.1\r\nHost: x\0y\r\n\r\n", 34), 400},
        refused_case{"carriage_return_in_a_header", "GET /style.css HTTP/1.1\r\nHost: x\ry\r\n\r\n", 400},
        refused_case{"not_http", "HELLO\r\n\r\n", 400},
        refused_case{"one_oversize_header",
                     "GET /style.css HTTP/1.1\r\nHost: x\r\nX-Big: " + std::string(20000, 'a') + "\r\n\r\n", 431},
        refused_case{"many_small_headers", [] {
                         std::string request = "GET /style.css HTTP/1.1\r\nHost: x\r\n";
                         // No line here is longer than 11 bytes ("X-5999: a" and its line end),
                         // but together they come to about 65 KB. This tests the limit on the
                         // whole head, where the case before it tests a single long line.
                         for (int i = 0; i < 6000; ++i) {
                             request += "X-" + std::to_string(i) + ": a\r\n";
                         }
                         return request + "\r\n";
                     }(),
                     431},
        refused_case{"oversize_target", get_request("/style.css?" + std::string(20000, 'a')), 431}),
    [](const testing::TestParamInfo<refused_case>& info) { return std::string(info.param.name); });

// The length may be given twice when both say the same.
TEST_F(hostile_clients, the_same_length_twice_is_one_length) {
    server_process server(reliability::site_at(upstream.url("/")));
    // This is the counterpart of two_different_lengths: 4 and 4 leave no doubt where the body
    // ends, so the request must be answered and not refused.
    const response_read answer =
        exchange(server.port(), post_with("Content-Length: 4\r\nContent-Length: 4\r\n", "abcd"));
    EXPECT_EQ(answer.status, 200);
}

// ---------------------------------------------------------------- pipelining

// Pipelined page requests are answered in the order sent, even where a
// later page's upstream answers first.
TEST_F(hostile_clients, pipelined_requests_are_answered_in_order) {
    // Each slow page is held back 40 ms by the upstream, so the fast page and the file asked for
    // after it are ready first and must wait their turn. The two sets are made with different
    // numbers, 1000 and 2000, so an answer out of its place fails the check.
    const reliability::numbered_matches slow(upstream, 1000, 10, 40ms);
    const reliability::numbered_matches fast(upstream, 2000, 10);
    server_process server(reliability::site_at(upstream.url("/")));
    std::string requests;
    for (std::size_t i = 0; i < 10; ++i) {
        requests += get_request(slow.target(i)) + get_request(fast.target(i)) + get_request(reliability::static_path);
    }
    std::optional<client_socket> connection = client_socket::connect(server.port());
    ASSERT_TRUE(connection);
    // All thirty requests go out before the first answer is read.
    connection->send(requests);
    for (std::size_t i = 0; i < 10; ++i) {
        SCOPED_TRACE(i);
        // An empty string from check means that the page is the right one. The answers may arrive
        // joined together, and read_response keeps what lies beyond the current one, so they must
        // all be read from this one connection.
        EXPECT_EQ(slow.check(i, connection->read_response(10s)), "");
        EXPECT_EQ(fast.check(i, connection->read_response(10s)), "");
        EXPECT_EQ(connection->read_response(10s).body, reliability::static_content);
    }
}

// ---------------------------------------------------------------- header lines

// Each input a client controls, carrying line ends and a header of its
// own, raw or percent-encoded. Whatever the answer, its header lines are
// the server's own.
struct header_case {
    const char* name;
    std::string request;
};

void PrintTo(const header_case& c, std::ostream* os) { *os << c.name; }

class header_lines : public hostile_clients, public testing::WithParamInterface<header_case> {};

TEST_P(header_lines, carry_nothing_of_the_request) {
    server_process server(reliability::site_at(upstream.url("/")));
    const response_read answer = exchange(server.port(), GetParam().request);
    // The loop below needs a whole head that ends in a blank line. Only an answered read gives
    // one, so the test stops here otherwise.
    ASSERT_EQ(answer.end, ending::answered);
    static const std::regex status_line("HTTP/1\\.[01] [0-9]{3} [^\r\n]*\r\n");
    // These are the only header names allowed in an answer; a new header in the server's answers
    // must be added here. The values may hold printable ASCII only, so a lone carriage return or
    // line feed inside one does not match either.
    static const std::regex own_line(
        "(Content-Type|Content-Length|Date|Last-Modified|Allow|Connection|Keep-Alive): [ -~]*\r\n",
        std::regex::icase);
    std::smatch first;
    std::string rest = answer.head;
    // match_continuous ties the match to the start of the text, so no line can be passed over on
    // the way to one that fits.
    ASSERT_TRUE(std::regex_search(rest, first, status_line, std::regex_constants::match_continuous)) << rest;
    rest = first.suffix();
    // Each round takes one line off the front, until only the blank line that ends the head is
    // left. A line such as "X-Injected: yes" fits no allowed name and fails the test.
    while (rest != "\r\n") {
        std::smatch line;
        ASSERT_TRUE(std::regex_search(rest, line, own_line, std::regex_constants::match_continuous)) << rest;
        rest = line.suffix();
    }
}

// %0D%0A is a carriage return and line feed in percent encoding. A server that decoded it and
// copied it into its head would send X-Injected as a header line of its own.
const std::string injected = "%0D%0AX-Injected:%20yes%0D%0A";

// The encoded cases do harm only if the server decodes them into its head, while the raw ones put
// real line-end bytes into the request. No status is expected of either, so a case may be served
// or refused.
INSTANTIATE_TEST_SUITE_P(
    inputs, header_lines,
    testing::Values(header_case{"encoded_in_a_missing_path", get_request("/missing" + injected)},
                    header_case{"encoded_in_a_static_path", get_request("/style.css" + injected)},
                    header_case{"encoded_in_a_page_query", get_request(std::string(feed_path) + "?x=" + injected)},
                    header_case{"encoded_in_a_match_number", get_request("/read.asp?id=1" + injected)},
                    header_case{"encoded_in_an_absolute_target", get_request("http://x" + injected + "/style.css")},
                    header_case{"raw_in_the_target", "GET /style.css\r\nX-Injected: yes HTTP/1.1\r\nHost: x\r\n\r\n"},
                    header_case{"raw_in_a_header_value", "GET /style.css HTTP/1.1\r\nHost: x\rX-Injected: yes\r\n\r\n"},
                    header_case{"in_if_modified_since",
                                "GET /style.css HTTP/1.1\r\nHost: x\r\nIf-Modified-Since: " + injected + "\r\n\r\n"},
                    header_case{"in_a_method", "GET" + injected + " /style.css HTTP/1.1\r\nHost: x\r\n\r\n"}),
    [](const testing::TestParamInfo<header_case>& info) { return std::string(info.param.name); });

}  // namespace
