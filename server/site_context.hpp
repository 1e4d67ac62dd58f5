#pragma once
// What the listener and every session of one server share.

#include <atomic>

#include "server/access_log.hpp"
#include "server/client_address.hpp"
#include "server/client_limits.hpp"
#include "server/connections.hpp"
#include "server/settings.hpp"
#include "server/static_files.hpp"

namespace server {

namespace live {
class live_updates;
}

struct site_context {
    const server_settings& settings;  // as the server started
    client_limits limits;              // as the last reload left them
    trusted_proxy_list proxies;        // as the last reload left them
    const static_files files;
    access_log& log;
    connections open;
    std::atomic<bool> stopping = false;
    live::live_updates* live = nullptr;  // none while live updates are off
};

}  // namespace server
