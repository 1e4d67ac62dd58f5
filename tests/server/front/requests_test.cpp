// How the server answers requests: methods, HEAD, missing files, limits,
// malformed requests and paths that try to leave the document root.

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>

#include "pages/common/page.hpp"
#include "platform/object/registry.hpp"
#include "platform/telemetry/event_log.hpp"
#include "tests/support/files.hpp"
#include "tests/support/http_exchange.hpp"
#include "tests/support/running_site.hpp"

namespace {

using server_tests::as_string;
using server_tests::client_connection;
using server_tests::exchange;
using server_tests::get_request;
namespace http = server_tests::http;

struct request_case {
    const char* name;
    std::string request;
    unsigned status;
    const char* allow = "";  // the Allow header a 405 must carry
};

void PrintTo(const request_case& c, std::ostream* os) { *os << c.name; }

std::string with_header_bytes(std::size_t size) {
    return "GET /style.css HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Filler: " + std::string(size, 'a') + "\r\n\r\n";
}

class answers : public testing::TestWithParam<request_case> {
protected:
    server_tests::running_site site;
};

TEST_P(answers, status_and_allowed_methods) {
    const server_tests::response response = exchange(site.port(), GetParam().request);
    EXPECT_EQ(response.result_int(), GetParam().status);
    EXPECT_EQ(as_string(response[http::field::allow]), GetParam().allow);
    EXPECT_EQ(response.body().find("not for the web"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    requests, answers,
    testing::Values(
        request_case{"static_file", get_request("/style.css"), 200},
        request_case{"page_path_in_any_letter_case", get_request("/DiffTimeA.ASP"), 200},
        request_case{"page_by_post", "POST /difftimea.asp HTTP/1.1\r\nHost: x\r\nContent-Length: 3\r\n\r\na=1", 200},
        request_case{"missing_file", get_request("/nothing.html"), 404},
        request_case{"folder_is_never_listed", get_request("/images/"), 404},
        request_case{"folder_without_slash", get_request("/images"), 404},
        request_case{"root_is_the_live_score_page", get_request("/"), 200},
        request_case{"http_1_1_without_host", "GET /style.css HTTP/1.1\r\n\r\n", 400},
        request_case{"two_hosts", "GET /style.css HTTP/1.1\r\nHost: a\r\nHost: b\r\n\r\n", 400},
        request_case{"two_hosts_in_http_1_0", "GET /style.css HTTP/1.0\r\nHost: a\r\nHost: b\r\n\r\n", 400},
        request_case{"http_1_0_without_host", "GET /style.css HTTP/1.0\r\n\r\n", 200},
        request_case{"delete_page", get_request("/difftimea.asp", "DELETE"), 405, "GET, HEAD, POST"},
        request_case{"put_static_file", get_request("/style.css", "PUT"), 405, "GET, HEAD"},
        request_case{"post_static_file", "POST /style.css HTTP/1.1\r\nHost: x\r\nContent-Length: 0\r\n\r\n", 405,
                     "GET, HEAD"},
        request_case{"header_too_large", with_header_bytes(20000), 431},
        request_case{"body_too_large", "POST /difftimea.asp HTTP/1.1\r\nHost: x\r\nContent-Length: 2000000\r\n\r\n",
                     413},
        request_case{"not_http", "HELLO THERE\r\n\r\n", 400},
        request_case{"blank_in_target", "GET /style .css HTTP/1.1\r\nHost: x\r\n\r\n", 400},
        request_case{"target_without_slash", get_request("style.css"), 400},
        request_case{"bad_percent_escape", get_request("/style%zz.css"), 400},
        request_case{"broken_header_line", "GET /style.css HTTP/1.1\r\nHost x\r\n\r\n", 400},
        // Paths that would leave the document root.
        request_case{"dot_dot", get_request("/../secret.txt"), 404},
        request_case{"dot_dot_inside", get_request("/images/../../secret.txt"), 404},
        request_case{"encoded_dot_dot", get_request("/%2e%2e/secret.txt"), 404},
        request_case{"encoded_dot_dot_and_slash", get_request("/images%2F%2E%2E%2F%2E%2E%2Fsecret.txt"), 404},
        request_case{"single_dot", get_request("/./style.css"), 404},
        request_case{"absolute_form_dot_dot", get_request("http://127.0.0.1/../secret.txt"), 404},
        request_case{"encoded_backslash", get_request("/..%5csecret.txt"), 400},
        request_case{"backslash", get_request("/images\\..\\..\\secret.txt"), 400},
        request_case{"encoded_nul", get_request("/style.css%00.html"), 400},
        request_case{"symbolic_link_out_of_the_root", get_request("/out.txt"), 404}),
    [](const testing::TestParamInfo<request_case>& info) { return std::string(info.param.name); });

// A path is looked up under the root even when it spells an absolute
// path of the machine.
TEST(requests, absolute_path_of_the_machine_stays_under_the_root) {
    server_tests::running_site site;
    const std::string secret_path = (site.folder() / "secret.txt").string();
    for (const std::string& path : {"/" + secret_path, "/%2F" + secret_path.substr(1)}) {
        SCOPED_TRACE(path);
        EXPECT_EQ(exchange(site.port(), get_request(path)).result_int(), 404);
    }
}

TEST(requests, static_file_has_its_type_length_and_date) {
    server_tests::running_site site;
    const server_tests::response response = exchange(site.port(), get_request("/style.css"));
    EXPECT_EQ(response.body(), server_tests::style_sheet);
    EXPECT_EQ(as_string(response[http::field::content_type]), "text/css");
    EXPECT_EQ(as_string(response[http::field::content_length]), std::to_string(response.body().size()));
    EXPECT_FALSE(response[http::field::last_modified].empty());
}

// HEAD gives the headers of the GET answer, Content-Length included, and
// no body (the next response on the connection would be corrupt else). The
// page is the live score feed over a fixed document: the server time script
// changes length with the clock's digits.
TEST(requests, head_gives_the_headers_of_get_without_a_body) {
    server_tests::running_site site;
    test_support::upstream_answer feed;
    feed.body = "<?xml version=\"1.0\" encoding=\"gb2312\"?>\n<live/>";
    site.upstream.route("/score/js/livescore.xml", feed);
    for (const char* path : {"/style.css", "/js/livescore.asp", "/nothing.html"}) {
        SCOPED_TRACE(path);
        const server_tests::response full = exchange(site.port(), get_request(path));
        client_connection connection(site.port());
        connection.send(get_request(path, "HEAD") + get_request("/style.css"));
        const server_tests::response head = connection.read_response(true);
        EXPECT_EQ(head.result_int(), full.result_int());
        EXPECT_EQ(as_string(head[http::field::content_type]), as_string(full[http::field::content_type]));
        EXPECT_EQ(as_string(head[http::field::content_length]), std::to_string(full.body().size()));
        EXPECT_EQ(head.body(), "");
        EXPECT_EQ(connection.read_response().body(), server_tests::style_sheet);
    }
}

// A file goes out whole whatever its size, on a connection that serves the
// next request after it: the larger ones leave in several parts.
TEST(requests, files_of_every_size_go_out_whole) {
    server_tests::running_site site;
    client_connection connection(site.port());
    for (std::size_t size : {0, 1, 65535, 65536, 65537, 200000}) {
        SCOPED_TRACE(size);
        std::string content(size, '\0');
        for (std::size_t i = 0; i < size; ++i) {
            content[i] = static_cast<char>(i % 251);  // a part sent twice or left out shows
        }
        test_support::write_file(site.folder() / "site" / "file.bin", content);
        connection.send(get_request("/file.bin"));
        const server_tests::response response = connection.read_response();
        EXPECT_EQ(response.result_int(), 200);
        EXPECT_EQ(as_string(response[http::field::content_length]), std::to_string(size));
        EXPECT_TRUE(response.body() == content) << response.body().size() << " bytes";
    }
}

TEST(requests, unchanged_file_is_answered_304) {
    server_tests::running_site site;
    const server_tests::response full = exchange(site.port(), get_request("/style.css"));
    const std::string last_modified = as_string(full[http::field::last_modified]);

    const std::string conditional =
        "GET /style.css HTTP/1.1\r\nHost: x\r\nIf-Modified-Since: " + last_modified + "\r\n\r\n";
    const server_tests::response unchanged = exchange(site.port(), conditional);
    EXPECT_EQ(unchanged.result_int(), 304);
    EXPECT_EQ(unchanged.body(), "");

    const std::string older =
        "GET /style.css HTTP/1.1\r\nHost: x\r\nIf-Modified-Since: Sat, 01 Jan 2000 00:00:00 GMT\r\n\r\n";
    EXPECT_EQ(exchange(site.port(), older).result_int(), 200);
    const std::string unreadable = "GET /style.css HTTP/1.1\r\nHost: x\r\nIf-Modified-Since: yesterday\r\n\r\n";
    EXPECT_EQ(exchange(site.port(), unreadable).result_int(), 200);
}

TEST(requests, keep_alive_and_pipelined_requests_are_answered_in_order) {
    server_tests::running_site site;
    client_connection connection(site.port());
    connection.send(get_request("/style.css"));
    EXPECT_EQ(connection.read_response().result_int(), 200);
    connection.send(get_request("/nothing.html") + get_request("/difftimea.asp") + get_request("/style.css"));
    EXPECT_EQ(connection.read_response().result_int(), 404);
    EXPECT_EQ(connection.read_response().body().substr(0, 10), "serverTime");
    EXPECT_EQ(connection.read_response().body(), server_tests::style_sheet);
    connection.send("GET /style.css HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
    EXPECT_EQ(connection.read_response().result_int(), 200);
    EXPECT_TRUE(connection.closed_by_server());
}

TEST(requests, refused_request_closes_the_connection) {
    server_tests::running_site site;
    client_connection connection(site.port());
    connection.send("HELLO THERE\r\n\r\n" + get_request("/style.css"));
    EXPECT_EQ(connection.read_response().result_int(), 400);
    EXPECT_TRUE(connection.closed_by_server());
}

TEST(requests, failure_escaping_a_page_is_logged_and_answered_500) {
    server_tests::running_site site;
    platform::objects().remove("Golvia.a2ddifftime");
    platform::take_memory_entries();
    const server_tests::response failed = exchange(site.port(), get_request("/difftimea.asp"));
    golvia_register(platform::objects());

    EXPECT_EQ(failed.result_int(), 500);
    const std::vector<std::string> log = platform::take_memory_entries();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_TRUE(log[0].starts_with("429 ")) << log[0];
    EXPECT_TRUE(log[0].ends_with("Golvia.a2ddifftime")) << log[0];
    EXPECT_EQ(exchange(site.port(), get_request("/difftimea.asp")).result_int(), 200);
}

TEST(requests, idle_kept_alive_connection_is_closed) {
    server_tests::running_site site([](server::server_settings& s) { s.keepalive_timeout_ms = 100; });
    client_connection idle(site.port());
    idle.send(get_request("/style.css"));
    EXPECT_EQ(idle.read_response().result_int(), 200);
    EXPECT_TRUE(idle.closed_by_server());
}

// Each request moves the idle limit on, past where it first stood.
TEST(requests, connection_that_keeps_asking_within_the_idle_limit_stays_open) {
    server_tests::running_site site([](server::server_settings& s) { s.keepalive_timeout_ms = 300; });
    client_connection kept(site.port());
    for (int i = 0; i < 5; ++i) {
        kept.send(get_request("/style.css"));
        EXPECT_EQ(kept.read_response().result_int(), 200) << "request " << i;
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
    }
    EXPECT_TRUE(kept.closed_by_server());
}

TEST(requests, client_that_sends_too_slowly_is_closed) {
    server_tests::running_site site([](server::server_settings& s) { s.request_timeout_ms = 100; });
    client_connection slow(site.port());
    slow.send("GET /style.css HTTP/1.1\r\nHost:");
    EXPECT_TRUE(slow.closed_by_server());
}

TEST(requests, connections_over_the_cap_are_closed_at_once) {
    server_tests::running_site site([](server::server_settings& s) { s.max_connections = 2; });
    client_connection first(site.port());
    client_connection second(site.port());
    first.send(get_request("/style.css"));
    second.send(get_request("/style.css"));
    EXPECT_EQ(first.read_response().result_int(), 200);
    EXPECT_EQ(second.read_response().result_int(), 200);
    client_connection third(site.port());
    EXPECT_TRUE(third.closed_by_server());
}

TEST(requests, root_answers_as_the_live_score_page) {
    server_tests::running_site site;
    site.upstream.route("/score/goal.html", {200, {}, "<html>live</html>"});
    const server_tests::response root = exchange(site.port(), get_request("/"));
    const server_tests::response index = exchange(site.port(), get_request("/index.asp"));
    EXPECT_EQ(root.result_int(), 200);
    EXPECT_EQ(as_string(root[http::field::content_type]), as_string(index[http::field::content_type]));
    EXPECT_EQ(root.body(), index.body());
}

TEST(requests, access_log_writes_the_combined_format) {
    std::filesystem::path log_path;
    {
        server_tests::running_site site([&](server::server_settings& s) {
            log_path = std::filesystem::path(s.docroot).parent_path() / "access.log";
            s.access_log = "file:" + log_path.string();
        });
        exchange(site.port(),
                 "GET /style.css?x=1 HTTP/1.1\r\nHost: x\r\nReferer: http://a.example/\r\n"
                 "User-Agent: agent \"quoted\"\r\n\r\n");
        // The line is written once the answer is sent: after the stop.
        site.server().stop(std::chrono::seconds(5));
        std::ifstream in(log_path);
        std::string line;
        std::getline(in, line);
        const std::string expected_end = "\"GET /style.css?x=1 HTTP/1.1\" 200 " +
                                         std::to_string(std::string(server_tests::style_sheet).size()) +
                                         " \"http://a.example/\" \"agent \\x22quoted\\x22\"";
        EXPECT_TRUE(line.starts_with("127.0.0.1 - - [")) << line;
        EXPECT_TRUE(line.ends_with(expected_end)) << line;
    }
}

// The log names the client that a trusted front forwards for, from every
// X-Forwarded-For field of the request; without trust (before the reload
// that sets it) the header is not read, and one connection's requests are
// each named anew.
TEST(requests, access_log_names_the_client_behind_a_trusted_front) {
    const std::string forwarded = "GET /style.css HTTP/1.1\r\nHost: x\r\nX-Forwarded-For: 6.6.6.6, 198.51.100.7\r\n"
                                  "X-Forwarded-For: 10.0.0.5\r\n\r\n";
    std::filesystem::path log_path;
    server_tests::running_site site([&](server::server_settings& s) {
        log_path = std::filesystem::path(s.docroot).parent_path() / "access.log";
        s.access_log = "file:" + log_path.string();
    });
    client_connection client(site.port());
    client.send(forwarded);
    EXPECT_EQ(client.read_response().result_int(), 200);
    server::server_settings reloaded;
    reloaded.trusted_proxies = {"127.0.0.0/8", "10.0.0.0/8"};
    site.server().take_limits(reloaded);
    for (const std::string& request : {forwarded, get_request("/style.css")}) {
        client.send(request);
        EXPECT_EQ(client.read_response().result_int(), 200);
    }
    site.server().stop(std::chrono::seconds(5));
    std::ifstream in(log_path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_TRUE(lines[0].starts_with("127.0.0.1 - - [")) << lines[0];
    EXPECT_TRUE(lines[1].starts_with("198.51.100.7 - - [")) << lines[1];
    EXPECT_TRUE(lines[2].starts_with("127.0.0.1 - - [")) << lines[2];
}

// The timed format ends the combined line with the request's whole time and
// the time its page waited on its upstream, "-" for a request that made no
// fetch.
TEST(requests, timed_access_log_adds_the_request_and_upstream_times) {
    std::filesystem::path log_path;
    constexpr std::chrono::milliseconds upstream_delay{120};
    server_tests::running_site site([&](server::server_settings& s) {
        log_path = std::filesystem::path(s.docroot).parent_path() / "access.log";
        s.access_log = "file:" + log_path.string();
        s.access_log_format = "timed";
    });
    test_support::upstream_answer slow{200, {}, "<html>live</html>"};
    slow.delay = upstream_delay;
    site.upstream.route("/score/goal.html", slow);
    site.upstream.route("/score/js/score.js", {200, {}, "var score;"});
    exchange(site.port(), get_request("/style.css"));
    exchange(site.port(), get_request("/index.asp"));
    site.server().stop(std::chrono::seconds(5));

    std::ifstream in(log_path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    ASSERT_EQ(lines.size(), 2u);
    static const std::regex times(R"(" (\d+\.\d{3}) (\d+\.\d{3}|-)$)");
    std::smatch file_times;
    ASSERT_TRUE(std::regex_search(lines[0], file_times, times)) << lines[0];
    EXPECT_EQ(file_times[2], "-");
    std::smatch page_times;
    ASSERT_TRUE(std::regex_search(lines[1], page_times, times)) << lines[1];
    const double whole = std::stod(page_times[1]);
    const double upstream = std::stod(page_times[2]);
    EXPECT_GE(upstream, 0.001 * static_cast<double>(upstream_delay.count()));
    EXPECT_GE(whole, upstream);
    EXPECT_LT(upstream, 5.0);
}

}  // namespace
