#pragma once
// The server's settings. One table of keys (name, type, bounds, meaning,
// and the member that takes the value and holds its default) drives the
// reading of the settings file, the key list of --help and the example
// settings file. Site keys fill platform::site_settings, the upstream fetch
// limits platform::fetch_settings, and the rest server_settings. A reload
// takes every key but those marked in the table as needing a restart.

#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <boost/asio/ip/tcp.hpp>

#include "platform/host/page_settings.hpp"

namespace server {

// The site assets that come with the binary: the installed ones beside an
// installed binary, else the source tree's.
const std::string& default_docroot();

struct server_settings {
    std::string listen = "127.0.0.1:8080";
    // The operator's endpoints (health, readiness, metrics), or "off".
    std::string admin_listen = "off";
    std::string docroot = default_docroot();
    // Pages under way at once at most (the key `threads`), shared out among
    // the I/O threads; as many wait on their upstreams at once.
    std::int64_t most_pages = 1024;
    std::string event_log = "stderr";
    std::string access_log = "off";
    std::string access_log_format = "combined";
    // Fronts whose X-Forwarded-For names the client: addresses and CIDR
    // ranges (server/http/client_address.hpp).
    std::vector<std::string> trusted_proxies;
    // Limits against clients that send too much or too slowly.
    std::int64_t max_header_bytes = 16384;
    std::int64_t max_body_bytes = 1048576;
    std::int64_t request_timeout_ms = 30000;
    std::int64_t keepalive_timeout_ms = 15000;
    std::int64_t send_timeout_ms = 60000;
    std::int64_t max_connections = 1024;
    // Live updates: the live page's match tables polled upstream and pushed
    // to the open pages as Server-Sent Events.
    bool live_updates = false;
    std::int64_t live_poll_ms = 1000;
    std::int64_t live_max_subscribers = 20000;
    std::int64_t live_stale_polls = 5;
};

struct settings {
    server_settings server;
    platform::site_settings site;
    platform::fetch_settings fetch;
};

// A setting that cannot be taken; the message names the key.
class settings_error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The keys of `path` over `into`; any unknown key, wrong type or bad value
// is a settings_error.
void read_settings_file(settings& into, const std::string& path);

// A text key given on the command line, checked as the file's value would be.
void set_text_key(settings& into, std::string_view key, const std::string& value);

// The checks that take two keys together, once every key is read: the
// admin endpoints never share the public port.
void check_keys_together(const settings& chosen);

// The keys of `next` that a running server cannot take without a restart
// and that differ from `running`: set back to their running values, and
// named.
std::vector<std::string_view> keep_restart_keys(settings& next, const settings& running);

// "HOST:PORT" with an IPv4 address, a host name or a bracketed IPv6
// address.
struct listen_address {
    std::string host;  // without the brackets
    unsigned short port = 0;
};
std::optional<listen_address> parse_listen_address(std::string_view text);
// The address to bind: an IP address as it is, a host name looked up now
// (its first address). One that is not found is a
// boost::system::system_error.
boost::asio::ip::tcp::endpoint resolve_listen_address(const listen_address& address);

// One row of the key table as programs outside the loader read it.
struct key_facts {
    std::string_view name;
    std::string_view type;  // "integer", "boolean", "text" or "list of texts"
    std::string_view meaning;
    std::int64_t least;  // an integer key's bounds
    std::int64_t most;
    std::string (*show)(const settings&);  // the key's value, as TOML
    bool needs_restart;                    // a reload keeps the running value
    // Said in place of the default where the default depends on where the
    // binary lies; empty for every other key.
    std::string_view default_where;
};
std::span<const key_facts> setting_keys();

// The key's type with an integer's bounds: "integer from 1 to 4096".
std::string type_text(const key_facts& key);

// Every key with its type, bounds, default and meaning, for --help.
std::string key_list();
// A settings file that sets every key to its default, with the meanings as
// comments.
std::string example_settings_file();

}  // namespace server
