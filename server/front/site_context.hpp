#pragma once
// What the listener and every session of one server share.

#include <atomic>

#include "server/front/access_log.hpp"
#include "server/http/client_address.hpp"
#include "server/front/client_limits.hpp"
#include "server/front/connections.hpp"
#include "server/front/static_files.hpp"
#include "server/live/forward.hpp"
#include "server/settings/settings_file.hpp"

namespace server {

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
