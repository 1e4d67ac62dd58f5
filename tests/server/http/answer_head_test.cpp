#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "server/http/answer.hpp"
#include "server/http/date.hpp"

namespace {

using server::answer;
namespace http = boost::beast::http;

answer page_of(std::string body) {
    answer made;
    made.content_type = "text/html; charset=gb2312";
    made.body = std::move(body);
    return made;
}

answer not_modified() {
    answer made;
    made.status = http::status::not_modified;
    made.last_modified = 784111777;
    return made;
}

answer file_answer() {
    answer made = page_of("");
    made.content_type = "text/css";
    made.last_modified = 784111777;
    made.body = server::open_file{{}, 1234567};
    return made;
}

struct head_case {
    const char* name;
    answer (*make)();  // answers move, and are not copied
    unsigned version;
    bool keep_alive;
    std::string before_date;  // the head up to its Date line, which ends it
};

class answer_head_test : public testing::TestWithParam<head_case> {};

TEST_P(answer_head_test, writes_its_lines_in_order) {
    const head_case& c = GetParam();
    server::answer_head head;
    // A longer head first: its room is kept, and none of it may show.
    head.write(server::method_not_allowed("GET, HEAD, POST"), 11, false);
    const answer full = c.make();
    const std::string written(head.write(full, c.version, c.keep_alive));
    const std::string date_line = "Date: " + std::string(server::http_date_now()) + "\r\n\r\n";
    EXPECT_EQ(written, c.before_date + date_line);
}

INSTANTIATE_TEST_SUITE_P(
    answers, answer_head_test,
    testing::Values(
        head_case{"page_kept_alive", [] { return page_of("<p>odds</p>"); }, 11, true,
                  "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=gb2312\r\nContent-Length: 11\r\n"},
        head_case{"page_closing", [] { return page_of(""); }, 11, false,
                  "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=gb2312\r\nContent-Length: 0\r\n"
                  "Connection: close\r\n"},
        head_case{"http10_kept_alive", [] { return page_of("x"); }, 10, true,
                  "HTTP/1.0 200 OK\r\nContent-Type: text/html; charset=gb2312\r\nContent-Length: 1\r\n"
                  "Connection: keep-alive\r\n"},
        head_case{"http10_closing", [] { return page_of("x"); }, 10, false,
                  "HTTP/1.0 200 OK\r\nContent-Type: text/html; charset=gb2312\r\nContent-Length: 1\r\n"},
        head_case{"not_modified_without_length", not_modified, 11, true,
                  "HTTP/1.1 304 Not Modified\r\nLast-Modified: Sun, 06 Nov 1994 08:49:37 GMT\r\n"},
        head_case{"file", file_answer, 11, true,
                  "HTTP/1.1 200 OK\r\nContent-Type: text/css\r\nLast-Modified: Sun, 06 Nov 1994 08:49:37 GMT\r\n"
                  "Content-Length: 1234567\r\n"},
        head_case{"method_not_allowed", [] { return server::method_not_allowed("GET, HEAD"); }, 11, true,
                  "HTTP/1.1 405 Method Not Allowed\r\nContent-Type: text/plain\r\nContent-Length: 24\r\n"
                  "Allow: GET, HEAD\r\n"},
        head_case{"long_content_type",
                  [] {
                      answer made = page_of("y");
                      made.content_type = std::string(1000, 't');
                      return made;
                  },
                  11, true,
                  "HTTP/1.1 200 OK\r\nContent-Type: " + std::string(1000, 't') + "\r\nContent-Length: 1\r\n"}),
    [](const testing::TestParamInfo<head_case>& info) { return std::string(info.param.name); });

}  // namespace
