// The demo upstream over HTTP on loopback: GBK documents by path, 404 for
// the rest, HEAD without a body, and several requests on one connection.

#include <gtest/gtest.h>

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include "platform/codec/codec.hpp"
#include "server/demo/demo_upstream.hpp"

namespace server::demo {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;

class connection {
public:
    explicit connection(const std::string& base) : stream_(io_) {
        const std::string address = base.substr(base.find("//") + 2);
        const std::string host = address.substr(0, address.find(':'));
        const std::string port = address.substr(address.find(':') + 1, address.find('/') - address.find(':') - 1);
        stream_.connect(asio::ip::tcp::resolver(io_).resolve(host, port));
    }

    http::response<http::string_body> ask(http::verb method, const std::string& target) {
        http::request<http::empty_body> request{method, target, 11};
        request.set(http::field::host, "127.0.0.1");
        http::write(stream_, request);
        http::response_parser<http::string_body> parser;
        parser.skip(method == http::verb::head);
        http::read(stream_, buffer_, parser);
        return parser.release();
    }

private:
    asio::io_context io_;
    beast::tcp_stream stream_;
    beast::flat_buffer buffer_;
};

TEST(demo_upstream, serves_its_documents_on_one_kept_connection) {
    const demo_upstream upstream("score.demo.test");
    EXPECT_TRUE(upstream.site_base("score").starts_with("http://127.0.0.1:"));
    EXPECT_TRUE(upstream.site_base("score").ends_with("/score/"));
    EXPECT_TRUE(upstream.site_base("odds").ends_with("/odds/"));

    connection client(upstream.site_base("score"));
    const auto live = client.ask(http::verb::get, "/score/goal.html?ignored=1");
    EXPECT_EQ(live.result(), http::status::ok);
    EXPECT_EQ(live[http::field::content_type], "text/html; charset=gb2312");
    const std::string text = platform::to_utf8(platform::decode_gbk(live.body()));
    EXPECT_NE(text.find("id='Tableone'"), std::string::npos);
    EXPECT_NE(text.find("聯賽"), std::string::npos);
    EXPECT_NE(text.find("score.demo.test"), std::string::npos);

    const auto feed = client.ask(http::verb::get, "/score/js/livescore.xml");
    EXPECT_EQ(feed.result(), http::status::ok);
    EXPECT_EQ(feed[http::field::content_type], "text/xml");

    const auto head = client.ask(http::verb::head, "/odds/");
    EXPECT_EQ(head.result(), http::status::ok);
    EXPECT_TRUE(head.body().empty());
    EXPECT_GT(std::stoul(std::string(head[http::field::content_length])), 1000u);

    EXPECT_EQ(client.ask(http::verb::get, "/score/none.html").result(), http::status::not_found);
    EXPECT_EQ(client.ask(http::verb::post, "/odds/i.asp").result(), http::status::not_found);
}

TEST(demo_upstream, refuses_an_address_that_is_no_host_and_port) {
    EXPECT_THROW(demo_upstream("score.demo.test", "localhost"), std::invalid_argument);
}

}  // namespace
}  // namespace server::demo
