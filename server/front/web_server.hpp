#pragma once
// The site's HTTP/1.1 server: an I/O thread per processor for the
// connections and their pages, and the static files. It listens from
// construction on; a test gives the port 0 and asks port() for the one
// picked.

#include <chrono>
#include <cstddef>
#include <memory>

#include "server/front/access_log.hpp"
#include "server/live/forward.hpp"
#include "server/settings/settings_file.hpp"

namespace server {

class web_server {
public:
    // Bad addresses and addresses in use are thrown as
    // boost::system::system_error.
    web_server(const server_settings& settings, access_log& log);
    ~web_server();
    web_server(const web_server&) = delete;
    web_server& operator=(const web_server&) = delete;

    unsigned short port() const;
    // Until a stop begins. From any thread.
    bool accepting() const;
    std::size_t open_connections() const;
    // Null while live updates are off.
    const live::live_updates* live_updates() const;

    // The limits on clients and the trusted proxies of a reload's settings,
    // for the requests that start afterwards.
    void take_limits(const server_settings& settings);

    // From now on each I/O thread marks a beat on its own loop every
    // `interval`, so that a loop that is stuck stops beating.
    void start_beats(std::chrono::milliseconds interval);
    // True when every I/O thread has beaten since the last call.
    bool every_loop_beat();

    // Stops accepting, closes idle connections and lets the requests in
    // flight be answered for up to `grace`. True when every connection
    // closed in time.
    bool stop(std::chrono::milliseconds grace);

private:
    struct io_loop;
    struct parts;
    std::unique_ptr<parts> parts_;
};

}  // namespace server
