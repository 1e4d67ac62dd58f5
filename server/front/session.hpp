#pragma once
// One client connection: reads requests one after the other, each within
// its deadlines, answers page paths with a page run as a fiber and
// everything else at once on the I/O thread, and keeps the connection
// alive as the client asks.

#include <array>
#include <chrono>
#include <cstddef>
#include <memory>
#include <memory_resource>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <boost/asio/basic_waitable_timer.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include "platform/io/handler_memory.hpp"
#include "platform/io/loop_types.hpp"
#include "server/front/access_log.hpp"
#include "server/front/request_metrics.hpp"
#include "server/front/site_context.hpp"
#include "server/http/answer.hpp"

namespace server {

// A request's header lines and target are kept in room of the
// connection's own, taken back whole before the next request.
using request_allocator = std::pmr::polymorphic_allocator<char>;
using request_parser = http::request_parser<http::string_body, request_allocator>;

class session : public std::enable_shared_from_this<session> {
public:
    session(platform::loop_socket socket, site_context& site);
    ~session();
    session(const session&) = delete;
    session& operator=(const session&) = delete;

    void start();
    // While the server stops: a connection waiting for its next request
    // closes now; one busy with a request closes after answering it.
    void close_if_idle();

private:
    using request = request_parser::value_type;

    void await_request();
    void on_first_bytes(boost::beast::error_code ec, std::size_t bytes);
    void read_request();
    void on_read(boost::beast::error_code ec);
    void note_request();
    void note_forwarded_client(const request& req);
    void refuse_unreadable(boost::beast::error_code ec);
    void answer_request(const request& req);
    void answer_with_page(std::string_view page, std::string_view query, bool head, bool keep_alive);
    void answer_live_events(const request& req, std::string_view query, bool head, bool keep_alive);
    // The response, with its body unless `head`; each body is sent by
    // the writer of its kind.
    void reply(answer full, bool head, bool keep_alive);
    void note_answer(bool head);
    void send_head(std::string_view head, bool keep_alive);
    void send_text(std::string_view head, const std::string& text, bool keep_alive);
    void send_page(std::string_view head, const platform::page_bytes& page, bool keep_alive);
    void send_file(std::string_view head, std::size_t size, bool keep_alive);
    void send_file_part(std::string_view head, bool keep_alive);
    void on_file_part_sent(bool keep_alive, boost::beast::error_code ec, std::size_t bytes);
    void on_sent(bool keep_alive, boost::beast::error_code ec, std::size_t bytes);
    void expire_after(std::chrono::steady_clock::duration wait);
    void expire_never();
    void wait_for_deadline();
    void on_deadline_timer(boost::beast::error_code ec);
    void close();
    void drain();

    platform::handler_memory memory_;  // before the socket, whose operations may use it until it closes
    platform::loop_socket socket_;
    platform::loop_timer deadline_timer_;
    std::chrono::steady_clock::time_point deadline_ = std::chrono::steady_clock::time_point::max();
    int timer_waits_ = 0;  // waits of the timer not yet ended
    site_context& site_;
    boost::beast::flat_buffer buffer_;
    std::array<std::byte, 2048> request_room_;  // what a browser's request takes
    std::pmr::monotonic_buffer_resource request_memory_{request_room_.data(), request_room_.size()};
    std::optional<request_parser> parser_;
    std::string page_query_;  // the running page's, kept from one page to the next
    answer answer_;  // kept while it is written
    answer_head head_;
    // The head and the parts of a page's bytes, as they go out; its room
    // serves the next answer.
    std::vector<boost::asio::const_buffer> page_buffers_;
    std::unique_ptr<char[]> file_part_;  // the part of a file being written
    std::uint64_t file_left_ = 0;
    unsigned version_ = 11;
    access_entry entry_;  // filled only while the access log is on
    boost::asio::ip::address peer_;  // taken with the first logged request
    std::string peer_text_;
    std::string forwarded_for_;  // the request's X-Forwarded-For fields, joined
    // Where the request went and when it was read, kept only while counting is on.
    request_route route_{0};
    std::chrono::steady_clock::time_point read_at_;
    bool idle_ = false;
    bool first_request_ = true;
};

}  // namespace server
