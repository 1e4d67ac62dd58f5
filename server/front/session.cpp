#include "server/front/session.hpp"

#include <algorithm>
#include <array>
#include <chrono>
#include <ctime>
#include <limits>

#include <boost/asio/dispatch.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/write.hpp>

#include "platform/telemetry/per_thread_counters.hpp"
#include "server/front/routing.hpp"
#include "server/http/request_target.hpp"
#include "server/live/live_updates.hpp"
#include "server/pages/fibers.hpp"
#include "server/pages/runner.hpp"

namespace server {

namespace beast = boost::beast;
namespace asio = boost::asio;
using platform::in_handler_memory;
using std::chrono::milliseconds;
using std::chrono::steady_clock;

namespace {

constexpr std::size_t first_read_size = 4096;
// A file larger than this goes out in parts of this size.
constexpr std::uint64_t file_part_bytes = 64 * 1024;
// An answer's head and body, sent in one gathered write.
using head_and_body = std::array<asio::const_buffer, 2>;
std::size_t all_that_is_left(const beast::error_code& ec, std::size_t) {
    return ec ? 0 : std::numeric_limits<std::size_t>::max();
}
// A closing connection may still have bytes coming in (the body of a
// refused request, requests sent ahead): closing with them unread would
// reset the connection and lose the last answer, so they are read and
// dropped for a moment first.
constexpr milliseconds drain_time{2000};

bool is_http_error(beast::error_code ec) {
    return ec.category() == http::make_error_code(http::error::bad_method).category();
}

// The parser takes a body's length from Content-Length, or from chunked as
// the last transfer coding. A Transfer-Encoding that ends otherwise, or one
// beside a Content-Length, or any in HTTP/1.0, leaves the length in doubt:
// a proxy in front may have read it differently and passed a second
// request inside the body. Such requests are refused.
bool length_in_doubt(const request_parser& parser) {
    const auto& req = parser.get();
    if (req.count(http::field::transfer_encoding) == 0) {
        return false;
    }
    return !parser.chunked() || req.count(http::field::content_length) > 0 || req.version() < 11;
}

// HTTP/1.1 requires one Host; two leave in doubt which site is asked for,
// in any version.
bool host_in_doubt(const request_parser& parser) {
    const auto& req = parser.get();
    const std::size_t hosts = req.count(http::field::host);
    return hosts > 1 || (hosts == 0 && req.version() >= 11);
}

}  // namespace

session::session(platform::loop_socket socket, site_context& site)
    : socket_(std::move(socket)), deadline_timer_(socket_.get_executor()), site_(site) {
    beast::error_code ec;
    // Answers go out as soon as they are written, not held back for the
    // client's acknowledgement of the previous one.
    socket_.set_option(asio::ip::tcp::no_delay(true), ec);
}

session::~session() { site_.open.remove(this); }

void session::start() {
    site_.open.add(shared_from_this());
    asio::dispatch(socket_.get_executor(), beast::bind_front_handler(&session::await_request, shared_from_this()));
}

void session::close_if_idle() {
    asio::post(socket_.get_executor(), [self = shared_from_this()] {
        if (self->idle_) {
            self->socket_.cancel();
        }
    });
}

// ---------------------------------------------------------------- reading

// A request's time limit starts with its first byte; until then the
// connection is idle and waits for the keep-alive time (a new connection
// for the request time).
void session::await_request() {
    if (site_.stopping) {
        close();
        return;
    }
    if (buffer_.size() > 0) {
        read_request();
        return;
    }
    idle_ = true;
    const std::int64_t wait =
        first_request_ ? site_.limits.request_timeout_ms() : site_.limits.keepalive_timeout_ms();
    expire_after(milliseconds(wait));
    socket_.async_read_some(buffer_.prepare(first_read_size),
                            in_handler_memory(memory_, beast::bind_front_handler(&session::on_first_bytes,
                                                                                 shared_from_this())));
}

void session::on_first_bytes(beast::error_code ec, std::size_t bytes) {
    idle_ = false;
    if (ec) {
        return;  // closed, timed out or stopped while idle
    }
    buffer_.commit(bytes);
    read_request();
}

void session::read_request() {
    first_request_ = false;
    entry_.started = steady_clock::now();  // also for a log that a reload turns on meanwhile
    parser_.reset();
    request_memory_.release();
    parser_.emplace(std::piecewise_construct, std::make_tuple(), std::make_tuple(request_allocator(&request_memory_)));
    parser_->header_limit(static_cast<std::uint32_t>(site_.limits.max_header_bytes()));
    parser_->body_limit(static_cast<std::uint64_t>(site_.limits.max_body_bytes()));
    // The bytes at hand most often hold the whole request: parsed here, it
    // is answered at once instead of after a turn through the loop.
    beast::error_code ec;
    while (buffer_.size() > 0 && !parser_->is_done()) {
        const std::size_t used = parser_->put(buffer_.data(), ec);
        buffer_.consume(used);
        if (ec || used == 0) {
            break;
        }
    }
    if (parser_->is_done() || (ec && ec != http::error::need_more)) {
        on_read(ec);
        return;
    }
    expire_after(milliseconds(site_.limits.request_timeout_ms()));
    http::async_read(socket_, buffer_, *parser_,
                     in_handler_memory(memory_, [self = shared_from_this()](beast::error_code ec, std::size_t) {
                         self->on_read(ec);
                     }));
}

void session::on_read(beast::error_code ec) {
    if (platform::counting()) {
        read_at_ = steady_clock::now();
        route_ = other_route();
    }
    if (parser_->is_header_done()) {
        version_ = parser_->get().version();
    }
    if (site_.log.enabled()) {
        note_request();
    }
    if (ec) {
        refuse_unreadable(ec);
        return;
    }
    if (length_in_doubt(*parser_) || host_in_doubt(*parser_)) {
        reply(error_answer(http::status::bad_request), false, false);
        return;
    }
    answer_request(parser_->get());
}

// What the access log tells of the request, in texts that keep their
// room from one request to the next.
void session::note_request() {
    if (peer_text_.empty()) {
        beast::error_code ec;
        peer_ = socket_.remote_endpoint(ec).address();
        peer_text_ = peer_.to_string();
    }
    entry_.client.assign(peer_text_);
    entry_.time = std::chrono::system_clock::now();
    entry_.upstream_time.reset();
    entry_.degraded.reset();
    entry_.request_line.clear();
    entry_.referer.clear();
    entry_.user_agent.clear();
    if (!parser_->is_header_done()) {
        return;
    }
    const request& req = parser_->get();
    entry_.request_line.append(std_view(req.method_string())).append(" ").append(std_view(req.target()));
    entry_.request_line.append(" HTTP/").append(std::to_string(version_ / 10)).append(".");
    entry_.request_line.append(std::to_string(version_ % 10));
    entry_.referer.append(std_view(req[http::field::referer]));
    entry_.user_agent.append(std_view(req[http::field::user_agent]));
    note_forwarded_client(req);
}

// Behind a trusted front the client is the one that its X-Forwarded-For
// names; from anyone else the header is not read at all.
void session::note_forwarded_client(const request& req) {
    if (site_.proxies.none()) {
        return;
    }
    const std::shared_ptr<const trusted_proxies> trusted = site_.proxies.now();
    if (!trusted->trusts(peer_)) {
        return;
    }
    forwarded_for_.clear();
    const auto [first, last] = req.equal_range("X-Forwarded-For");
    for (auto field = first; field != last; ++field) {
        if (field != first) {
            forwarded_for_.push_back(',');
        }
        forwarded_for_.append(std_view(field->value()));
    }
    entry_.client.assign(forwarded_client(peer_, forwarded_for_, *trusted).to_string());
}

// A request that cannot be read whole is answered where an answer helps the
// client, and the connection is closed: what follows cannot be trusted to
// start a request.
void session::refuse_unreadable(beast::error_code ec) {
    version_ = 11;
    if (ec == http::error::header_limit || ec == http::error::buffer_overflow) {
        reply(error_answer(http::status::request_header_fields_too_large), false, false);
    } else if (ec == http::error::body_limit) {
        reply(error_answer(http::status::payload_too_large), false, false);
    } else if (is_http_error(ec) && ec != http::error::end_of_stream && ec != http::error::partial_message) {
        reply(error_answer(http::status::bad_request), false, false);
    }
    // Otherwise the client went away or ran out of time: nothing to answer.
}

// ---------------------------------------------------------------- answering

void session::answer_request(const request& req) {
    const http::verb method = req.method();
    const bool head = method == http::verb::head;
    const bool keep_alive = req.keep_alive();
    auto target = read_target(std_view(req.target()), &request_memory_);
    if (const http::status* refused = std::get_if<http::status>(&target)) {
        reply(error_answer(*refused), head, keep_alive);
        return;
    }
    const request_target& path = std::get<request_target>(target);
    const route chosen = route_for(method, path.path, site_.live != nullptr);
    if (const method_refused* refused = std::get_if<method_refused>(&chosen)) {
        reply(method_not_allowed(refused->allowed), head, keep_alive);
        return;
    }
    if (std::holds_alternative<to_live_events>(chosen)) {
        answer_live_events(req, path.query, head, keep_alive);
        return;
    }
    if (const to_page* page = std::get_if<to_page>(&chosen)) {
        if (platform::counting()) {
            route_ = page_route(page->registered_name);
        }
        answer_with_page(page->registered_name, path.query, head, keep_alive);
        return;
    }
    if (platform::counting()) {
        route_ = static_route();
    }
    reply(site_.files.serve(path.path, std_view(req[http::field::if_modified_since])), head, keep_alive);
}

// The page runs as a fiber on this connection's I/O thread and answers
// from there when it is done. Its registered name is a constant; its query
// is copied out of the request's room, which the next request takes back.
void session::answer_with_page(std::string_view page, std::string_view query, bool head, bool keep_alive) {
    expire_never();  // a page takes as long as its fetches' own limits let it
    page_query_.assign(query);
    page_fibers::of_this_thread().start([self = shared_from_this(), page, head, keep_alive] {
        answer done = server::run_page(page, self->page_query_);
        self->entry_.upstream_time = page_fibers::of_this_thread().upstream_time_of_running_page();
        self->reply(std::move(done), head, keep_alive);
    });
}

// The live update stream takes the connection over for as long as it runs;
// the session stays, holding the socket, until the stream lets it go.
void session::answer_live_events(const request& req, std::string_view query, bool head, bool keep_alive) {
    const http::status refused =
        site_.live->open_stream(socket_, shared_from_this(), query, std_view(req["Last-Event-ID"]));
    if (refused != http::status::ok) {
        reply(error_answer(refused), head, keep_alive);
        return;
    }
    expire_never();
    // The connection is the stream's now and reads no other request: its
    // read buffer goes back, 4 KiB of each open stream's memory.
    buffer_.clear();
    buffer_.shrink_to_fit();
    entry_.status = 200;  // logged as it opens: a stream may run for hours
    entry_.body_bytes = 0;
    site_.log.record(entry_);
}

void session::reply(answer full, bool head, bool keep_alive) {
    keep_alive = keep_alive && !site_.stopping;
    answer_ = std::move(full);
    note_answer(head);
    const std::string_view head_text = head_.write(answer_, version_, keep_alive);
    expire_after(milliseconds(site_.limits.send_timeout_ms()));
    if (head) {
        send_head(head_text, keep_alive);
    } else if (const std::string* text = std::get_if<std::string>(&answer_.body)) {
        send_text(head_text, *text, keep_alive);
    } else if (const platform::page_bytes* page = std::get_if<platform::page_bytes>(&answer_.body)) {
        send_page(head_text, *page, keep_alive);
    } else if (const open_file* file = std::get_if<open_file>(&answer_.body); file && file->size > 0) {
        send_file(head_text, file->size, keep_alive);
    } else {
        send_head(head_text, keep_alive);
    }
}

// The response as the access log and the request figures tell it.
void session::note_answer(bool head) {
    entry_.status = static_cast<unsigned>(answer_.status);
    entry_.degraded = answer_.degraded;
    if (platform::counting()) {
        count_request(route_, entry_.status, steady_clock::now() - read_at_);
        if (answer_.degraded) {
            count_degraded_page(route_, *answer_.degraded);
        }
    }
    entry_.body_bytes = head ? 0 : answer_.body_size();
}

void session::send_head(std::string_view head, bool keep_alive) {
    asio::async_write(socket_, asio::buffer(head),
                      in_handler_memory(memory_,
                                        beast::bind_front_handler(&session::on_sent, shared_from_this(), keep_alive)));
}

void session::send_text(std::string_view head, const std::string& text, bool keep_alive) {
    asio::async_write(socket_, head_and_body{asio::buffer(head), asio::buffer(text)},
                      in_handler_memory(memory_,
                                        beast::bind_front_handler(&session::on_sent, shared_from_this(), keep_alive)));
}

// The head and every part of the page's bytes in one gathered write.
void session::send_page(std::string_view head, const platform::page_bytes& page, bool keep_alive) {
    page_buffers_.clear();
    page_buffers_.push_back(asio::buffer(head));
    page.each_part([this](std::string_view part) { page_buffers_.push_back(asio::buffer(part)); });
    // Written by reference: a copy of the list would cost an allocation.
    // Each call offers all that is left, not Asio's 64 KiB at most: a live
    // page view goes out in one call.
    asio::async_write(socket_, beast::buffers_range_ref(page_buffers_), all_that_is_left,
                      in_handler_memory(memory_,
                                        beast::bind_front_handler(&session::on_sent, shared_from_this(), keep_alive)));
}

void session::send_file(std::string_view head, std::size_t size, bool keep_alive) {
    file_left_ = size;
    file_part_ = std::make_unique_for_overwrite<char[]>(std::min(file_left_, file_part_bytes));
    send_file_part(head, keep_alive);
}

// A file goes out in parts read one after the other into one buffer, the
// first part with the head.
void session::send_file_part(std::string_view head, bool keep_alive) {
    const std::size_t part = std::min(file_left_, file_part_bytes);
    beast::error_code ec;
    const std::size_t got = std::get<open_file>(answer_.body).file.read(file_part_.get(), part, ec);
    if (!ec && got < part) {
        ec = http::error::short_read;  // the file shrank: its Content-Length cannot be kept
    }
    if (ec) {
        on_sent(keep_alive, ec, 0);
        return;
    }
    file_left_ -= part;
    asio::async_write(socket_, head_and_body{asio::buffer(head), asio::buffer(file_part_.get(), part)},
                      in_handler_memory(memory_, beast::bind_front_handler(&session::on_file_part_sent,
                                                                           shared_from_this(), keep_alive)));
}

void session::on_file_part_sent(bool keep_alive, beast::error_code ec, std::size_t bytes) {
    if (ec || file_left_ == 0) {
        on_sent(keep_alive, ec, bytes);
        return;
    }
    send_file_part({}, keep_alive);
}

void session::on_sent(bool keep_alive, beast::error_code ec, std::size_t) {
    answer_ = {};
    file_part_.reset();
    site_.log.record(entry_);
    if (ec) {
        return;
    }
    if (!keep_alive) {
        close();
        return;
    }
    await_request();
}

// ---------------------------------------------------------------- deadlines

// The deadline of the read or write under way closes the connection when it
// passes. It moves with every request, so the timer is not set again each
// time: it stays set for the earliest deadline that it may have to meet,
// and when it rings early it is set again for the one that holds by then.
void session::expire_after(steady_clock::duration wait) {
    deadline_ = steady_clock::now() + wait;
    if (timer_waits_ == 0 || deadline_ < deadline_timer_.expiry()) {
        wait_for_deadline();
    }
}

void session::expire_never() { deadline_ = steady_clock::time_point::max(); }

// The wait holds the session weakly: a session that is done with its
// connection goes at once, not when its timer would have rung.
void session::wait_for_deadline() {
    deadline_timer_.expires_at(deadline_);
    ++timer_waits_;
    deadline_timer_.async_wait([weak = weak_from_this()](beast::error_code ec) {
        if (const std::shared_ptr<session> self = weak.lock()) {
            self->on_deadline_timer(ec);
        }
    });
}

void session::on_deadline_timer(beast::error_code ec) {
    --timer_waits_;
    if (ec || timer_waits_ > 0 || deadline_ == steady_clock::time_point::max()) {
        return;  // set again, or nothing under way
    }
    if (steady_clock::now() < deadline_) {
        wait_for_deadline();
        return;
    }
    // The read or write under way ends with an error, and so does the session.
    socket_.close(ec);
}

// ---------------------------------------------------------------- closing

void session::close() {
    beast::error_code ec;
    socket_.shutdown(asio::ip::tcp::socket::shutdown_send, ec);
    if (ec) {
        return;
    }
    expire_after(drain_time);
    drain();
}

void session::drain() {
    socket_.async_read_some(buffer_.prepare(first_read_size),
                            in_handler_memory(memory_, [self = shared_from_this()](beast::error_code ec, std::size_t) {
                                self->buffer_.clear();
                                if (!ec) {
                                    self->drain();
                                }
                            }));
}

}  // namespace server
