#include "server/live/event_stream.hpp"

#include <boost/asio/write.hpp>

#include "server/live/live_updates.hpp"

namespace server::live {

namespace asio = boost::asio;
using std::chrono::steady_clock;

namespace {

// The stream's answer runs until the connection closes, so that every event
// goes out as the same bytes on every stream.
const shared_event answer_head = std::make_shared<const event>(
    event{0,
          {},
          "HTTP/1.1 200 OK\r\nContent-Type: text/event-stream; charset=utf-8\r\nCache-Control: no-cache\r\n"
          "Connection: close\r\n\r\n"});
const shared_event keep_alive_event = std::make_shared<const event>(event{0, {}, std::string(keep_alive_comment)});

// Events waiting behind the one being written, at most: several whole
// states of both tables.
constexpr std::size_t waiting_limit = 256 * 1024;
// The kernel's share of a slow client is bounded too: left to itself it
// grows a loopback or LAN stream's send buffer to megabytes.
constexpr int send_buffer_bytes = 64 * 1024;

}  // namespace

event_stream::event_stream(platform::loop_socket& socket, std::shared_ptr<void> owner, live_updates& updates,
                           std::size_t edition)
    : socket_(socket), owner_(std::move(owner)), updates_(updates), edition_(edition) {}

void event_stream::start(std::vector<shared_event> first, std::uint64_t up_to) {
    boost::system::error_code ec;
    socket_.set_option(asio::socket_base::send_buffer_size(send_buffer_bytes), ec);
    last_number_ = up_to;
    queue(answer_head);
    for (const shared_event& e : first) {
        queue(e);
    }
    await_hang_up();
}

void event_stream::send(const shared_event& e) {
    if (closing_ || ended_ || e->number <= last_number_) {
        return;
    }
    last_number_ = e->number;
    queue(e);
    if (waiting_bytes_ > waiting_limit) {
        end();  // a client that does not read
    }
}

void event_stream::keep_alive(steady_clock::duration send_limit) {
    if (closing_ || ended_) {
        return;
    }
    if (!writing_) {
        queue(keep_alive_event);
    } else if (steady_clock::now() - write_started_ > send_limit) {
        end();
    }
}

void event_stream::close() {
    if (ended_) {
        return;
    }
    closing_ = true;
    if (!writing_) {
        finish();
        return;
    }
    queue_.resize(1);
    waiting_bytes_ = 0;
}

void event_stream::queue(const shared_event& e) {
    queue_.push_back(e);
    if (writing_) {
        waiting_bytes_ += e->text.size();
        return;
    }
    if (queue_.size() > 1) {
        waiting_bytes_ += e->text.size();
    }
    write_next();
}

void event_stream::write_next() {
    if (queue_.empty()) {
        if (closing_) {
            finish();
        }
        return;
    }
    writing_ = true;
    write_started_ = steady_clock::now();
    asio::async_write(socket_, asio::buffer(queue_.front()->text),
                      [self = shared_from_this()](boost::system::error_code ec, std::size_t) {
                          self->writing_ = false;
                          if (ec || self->ended_) {
                              self->end();
                              return;
                          }
                          self->queue_.pop_front();
                          if (!self->queue_.empty()) {
                              self->waiting_bytes_ -= self->queue_.front()->text.size();
                          }
                          self->write_next();
                      });
}

// A client never sends on its stream: a read ends when it goes away.
void event_stream::await_hang_up() {
    socket_.async_read_some(asio::buffer(ignored_),
                            [self = shared_from_this()](boost::system::error_code ec, std::size_t) {
                                if (self->ended_) {
                                    return;
                                }
                                if (ec) {
                                    self->end();
                                    return;
                                }
                                self->await_hang_up();
                            });
}

// The end of the answer, told by closing the sending side first.
void event_stream::finish() {
    boost::system::error_code ec;
    socket_.shutdown(platform::loop_socket::shutdown_send, ec);
    end();
}

// The connection closes now; it goes once the last operation on it ends.
void event_stream::end() {
    if (ended_) {
        return;
    }
    ended_ = true;
    queue_.resize(writing_ ? 1 : 0);  // a write under way keeps its text until it is called off
    waiting_bytes_ = 0;
    boost::system::error_code ec;
    socket_.close(ec);
    updates_.stream_ended(*this);
}

}  // namespace server::live
