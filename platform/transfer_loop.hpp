#pragma once
// libcurl's multi interface on an asio event loop: the upstream transfers
// of the pages that run on one I/O thread. A page's fetch adds its
// transfer and suspends; the loop waits on the transfers' sockets and
// timers together with the thread's connections and resumes the page when
// its transfer ends. Connections to the upstream are kept in the multi
// handle, for every page of the thread, and easy handles are kept for the
// next transfers. Everything runs on the loop's own thread.

#include <curl/curl.h>

#include <chrono>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

#include <boost/asio/io_context.hpp>
#include <boost/asio/posix/stream_descriptor.hpp>
#include <boost/asio/steady_timer.hpp>

#include "platform/page_locals.hpp"

namespace platform {

// libcurl's start for the process, once, before any handle is made.
void start_libcurl();

class transfer_loop {
public:
    // Keeps up to `kept_connections` idle connections for the next transfers.
    transfer_loop(boost::asio::io_context& io, std::size_t kept_connections);
    ~transfer_loop();
    transfer_loop(const transfer_loop&) = delete;
    transfer_loop& operator=(const transfer_loop&) = delete;

    // An easy handle for one transfer, and back for the next one.
    CURL* take_handle();
    void give_back(CURL* handle);

    // Runs a transfer to its end while the page that asks waits through
    // its host.
    CURLcode perform(CURL* handle, page_host& host);

private:
    struct transfer {
        CURLcode result = CURLE_OK;
        bool done = false;
        page_host::resumption resume;
    };
    // A socket that libcurl asked to watch; its descriptor belongs to
    // libcurl and is let go, not closed, when libcurl removes it.
    struct watched_socket {
        explicit watched_socket(boost::asio::io_context& io) : descriptor(io) {}
        boost::asio::posix::stream_descriptor descriptor;
        int wanted = CURL_POLL_NONE;   // the directions libcurl asks for
        int waiting = CURL_POLL_NONE;  // the directions with a wait under way
        bool removed = false;

        void let_go() {
            removed = true;
            descriptor.release();  // its waits end as aborted
        }
    };

    using clock = std::chrono::steady_clock;

    static int on_socket(CURL* handle, curl_socket_t fd, int what, void* self, void* socket);
    static int on_timer(CURLM* multi, long timeout_ms, void* self);
    void set_timer(clock::time_point when);
    bool watch(curl_socket_t fd, int what, watched_socket* known);
    void await_readiness(const std::shared_ptr<watched_socket>& socket, int direction);
    void act(curl_socket_t fd, int events);
    void finish_done_transfers();

    boost::asio::io_context& io_;
    CURLM* multi_;
    boost::asio::steady_timer timer_;
    bool timer_set_ = false;                     // a wait of timer_ is under way
    std::optional<clock::time_point> deadline_;  // libcurl's next deadline
    std::unordered_map<curl_socket_t, std::shared_ptr<watched_socket>> sockets_;
    std::vector<CURL*> spare_handles_;
};

}  // namespace platform
