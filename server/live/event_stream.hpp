#pragma once
// One open live update stream: the answer to GET /live/events on a client
// connection, which it takes over until it ends. Events are queued as the
// shared texts they are and written one after the other; a client that
// does not take them is dropped once what waits behind the write under way
// passes a bound, or when a write stalls past the send time limit, so that
// a slow visitor never holds unbounded memory. Everything runs on the
// connection's I/O thread.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include "platform/io/loop_types.hpp"
#include "server/live/event_text.hpp"

namespace server::live {

class live_updates;

class event_stream : public std::enable_shared_from_this<event_stream> {
public:
    // `owner` keeps the connection that `socket` belongs to.
    event_stream(platform::loop_socket& socket, std::shared_ptr<void> owner, live_updates& updates, std::size_t edition);
    event_stream(const event_stream&) = delete;
    event_stream& operator=(const event_stream&) = delete;

    std::size_t edition() const { return edition_; }
    boost::asio::io_context& context() { return socket_.get_executor().context(); }

    // Writes the answer's head and then `first`, the events that bring the
    // client up to date to event `up_to`.
    void start(std::vector<shared_event> first, std::uint64_t up_to);
    // An event of the edition; one it has had already is passed over.
    void send(const shared_event& e);
    // The comment that keeps a quiet stream open; a write that has not
    // ended within `send_limit` ends the stream instead.
    void keep_alive(std::chrono::steady_clock::duration send_limit);
    // At a stop: what is being written goes out, then the stream ends.
    void close();

private:
    void queue(const shared_event& e);
    void write_next();
    void await_hang_up();
    void finish();
    void end();

    platform::loop_socket& socket_;
    std::shared_ptr<void> owner_;
    live_updates& updates_;
    const std::size_t edition_;
    std::deque<shared_event> queue_;  // the front one is being written
    std::size_t waiting_bytes_ = 0;   // behind the front one
    std::uint64_t last_number_ = 0;
    std::chrono::steady_clock::time_point write_started_;
    bool writing_ = false;
    bool closing_ = false;
    bool ended_ = false;
    char ignored_[64];  // what a client sends on its stream is read and dropped
};

}  // namespace server::live
