#include "server/settings/settings_file.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <span>
#include <sstream>
#include <type_traits>

#include <boost/asio/io_context.hpp>
#include <toml++/toml.h>

#include "platform/codec/codec.hpp"
#include "server/http/client_address.hpp"

namespace server {

namespace {

// ---------------------------------------------------------------- keys

// A value that the key's check refuses; the loader adds the key's name.
class bad_value : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct setting_key {
    key_facts facts;
    void (*set)(settings&, const toml::node&, const key_facts&);
    void (*copy)(settings& into, const settings& from);
};

template <class Member>
struct member_types;
template <class Part, class Value>
struct member_types<Value Part::*> {
    using part = Part;
    using value = Value;
};

template <auto field>
using value_of = typename member_types<decltype(field)>::value;

template <auto field>
concept integer_key = std::is_same_v<value_of<field>, std::int64_t>;

template <class Part, class All>
auto& part_of(All& all) {
    if constexpr (std::is_same_v<Part, server_settings>) {
        return all.server;
    } else if constexpr (std::is_same_v<Part, platform::site_settings>) {
        return all.site;
    } else {
        return all.fetch;
    }
}

template <class Value>
Value read_value(const toml::node& node) {
    if constexpr (std::is_same_v<Value, std::int64_t>) {
        if (!node.is_integer()) {
            throw bad_value("must be an integer");
        }
        return node.as_integer()->get();
    } else if constexpr (std::is_same_v<Value, bool>) {
        if (!node.is_boolean()) {
            throw bad_value("must be true or false");
        }
        return node.as_boolean()->get();
    } else if constexpr (std::is_same_v<Value, std::vector<std::string>>) {
        const auto not_a_list = [] { return bad_value("must be a list of texts in quotes, such as [\"127.0.0.1\"]"); };
        if (!node.is_array()) {
            throw not_a_list();
        }
        Value list;
        for (const toml::node& item : *node.as_array()) {
            if (!item.is_string()) {
                throw not_a_list();
            }
            list.push_back(item.as_string()->get());
        }
        return list;
    } else {
        if (!node.is_string()) {
            throw bad_value("must be a text in quotes");
        }
        if constexpr (std::is_same_v<Value, std::u16string>) {
            return platform::from_utf8(node.as_string()->get());
        } else {
            return node.as_string()->get();
        }
    }
}

constexpr std::int64_t unbounded = INT64_MAX;

// "from 1 to 4096", or "0 or more" for a key without an upper bound.
std::string bounds_text(const key_facts& k) {
    if (k.most == unbounded) {
        return std::to_string(k.least) + " or more";
    }
    return "from " + std::to_string(k.least) + " to " + std::to_string(k.most);
}

template <class Value>
void accept(const Value&) {}

template <auto field, auto check>
void set_value(settings& all, const toml::node& node, const key_facts& facts) {
    value_of<field> value = read_value<value_of<field>>(node);
    if constexpr (integer_key<field>) {
        if (value < facts.least || value > facts.most) {
            throw bad_value("must be " + bounds_text(facts));
        }
    }
    check(value);
    part_of<typename member_types<decltype(field)>::part>(all).*field = std::move(value);
}

// As toml++ writes it, a text always in double quotes with escapes: the
// literal forms it picks by default cannot hold every text (a line break
// first, or ''' beside a line break, reads back otherwise or not at all).
std::string as_toml(const toml::node& value) {
    std::ostringstream out;
    out << toml::toml_formatter(value, toml::format_flags::allow_unicode_strings);
    return out.str();
}

template <auto field>
std::string show_value(const settings& all) {
    const auto& value = part_of<typename member_types<decltype(field)>::part>(all).*field;
    if constexpr (std::is_same_v<value_of<field>, std::u16string>) {
        return as_toml(toml::value<std::string>(platform::to_utf8(value)));
    } else if constexpr (std::is_same_v<value_of<field>, std::vector<std::string>>) {
        toml::array list;
        for (const std::string& item : value) {
            list.push_back(item);
        }
        return as_toml(list);
    } else {
        return as_toml(toml::value<value_of<field>>(value));
    }
}

template <auto field>
void copy_value(settings& into, const settings& from) {
    using part = typename member_types<decltype(field)>::part;
    part_of<part>(into).*field = part_of<part>(from).*field;
}

// The least and most value of an integer key.
struct bounds {
    std::int64_t least;
    std::int64_t most;
};

template <auto field, auto check>
constexpr setting_key row(std::string_view name, bounds within, std::string_view meaning, bool needs_restart) {
    constexpr std::string_view type = integer_key<field>                                          ? "integer"
                                      : std::is_same_v<value_of<field>, bool>                     ? "boolean"
                                      : std::is_same_v<value_of<field>, std::vector<std::string>> ? "list of texts"
                                                                                                  : "text";
    // needs_restart: what the listener and the I/O threads were made with.
    return {{name, type, meaning, within.least, within.most, &show_value<field>, needs_restart, {}},
            &set_value<field, check>,
            &copy_value<field>};
}

// A text or boolean key, with the check its value must pass.
template <auto field, auto check = &accept<value_of<field>>>
    requires(!integer_key<field>)
constexpr setting_key key(std::string_view name, std::string_view meaning, bool needs_restart = false) {
    return row<field, check>(name, {}, meaning, needs_restart);
}

// An integer key, between its bounds.
template <auto field>
    requires integer_key<field>
constexpr setting_key key(std::string_view name, bounds within, std::string_view meaning, bool needs_restart = false) {
    return row<field, &accept<std::int64_t>>(name, within, meaning, needs_restart);
}

template <auto field, auto check = &accept<value_of<field>>>
    requires(!integer_key<field>)
constexpr setting_key restart_key(std::string_view name, std::string_view meaning) {
    return key<field, check>(name, meaning, true);
}

template <auto field>
    requires integer_key<field>
constexpr setting_key restart_key(std::string_view name, bounds within, std::string_view meaning) {
    return key<field>(name, within, meaning, true);
}

// A key whose default is found at start, described for readers who are
// not that running binary.
constexpr setting_key found_at_start(setting_key k, std::string_view where) {
    k.facts.default_where = where;
    return k;
}

// ---------------------------------------------------------------- checks

// Dot-separated labels of letters, digits and hyphens: an IPv4 address or
// a host name. A host name never ends in a label of digits alone, so such
// a text must be an IPv4 address.
bool is_host_name(std::string_view host) {
    if (host.empty() || host.size() > 253 || host.front() == '.' || host.back() == '.') {
        return false;
    }
    std::size_t label = 0;
    for (char c : host) {
        if (c == '.') {
            if (label == 0) {
                return false;
            }
            label = 0;
        } else if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-') {
            if (++label > 63) {
                return false;
            }
        } else {
            return false;
        }
    }
    const std::string_view last = host.substr(host.rfind('.') + 1);
    if (last.find_first_not_of("0123456789") == std::string_view::npos) {
        boost::system::error_code ec;
        boost::asio::ip::make_address_v4(std::string(host), ec);
        return !ec;
    }
    return true;
}

void check_listen(const std::string& value) {
    if (!parse_listen_address(value)) {
        throw bad_value("must be HOST:PORT with an IP address or a host name, such as \"127.0.0.1:8080\"");
    }
}

void check_admin_listen(const std::string& value) {
    if (value != "off") {
        check_listen(value);
    }
}

void check_docroot(const std::string& value) {
    std::error_code ec;
    if (!std::filesystem::is_directory(value, ec)) {
        throw bad_value("is not a folder: " + value);
    }
}

bool names_file(std::string_view value) { return value.starts_with("file:") && value.size() > 5; }

void check_event_log(const std::string& value) {
    if (value != "stderr" && value != "syslog" && !names_file(value)) {
        throw bad_value("must be \"stderr\", \"syslog\" or \"file:PATH\"");
    }
}

void check_access_log(const std::string& value) {
    if (value != "off" && value != "stderr" && !names_file(value)) {
        throw bad_value("must be \"off\", \"stderr\" or \"file:PATH\"");
    }
}

void check_access_log_format(const std::string& value) {
    if (value != "combined" && value != "timed") {
        throw bad_value("must be \"combined\" or \"timed\"");
    }
}

void check_trusted_proxies(const std::vector<std::string>& value) {
    try {
        trusted_proxies{value};
    } catch (const std::invalid_argument& e) {
        throw bad_value("must list IP addresses and CIDR ranges: " + std::string(e.what()));
    }
}

constexpr std::int64_t a_day_ms = 86400000;

// A blank, a line break or a control character ends an address where the
// page writes it (in an attribute, a script) or makes it another address
// than the one meant: none is taken.
bool breaks_an_address(char16_t c) {
    return c <= 0x20 || (c >= 0x7f && c <= 0xa0) || c == 0x1680 || (c >= 0x2000 && c <= 0x200a) ||
           c == 0x2028 || c == 0x2029 || c == 0x202f || c == 0x205f || c == 0x3000 || c == 0xfeff;
}

void check_address(const std::u16string& value) {
    if (std::any_of(value.begin(), value.end(), breaks_an_address)) {
        throw bad_value("must be an address without blanks, line breaks or control characters");
    }
}

// Upstream paths are appended to the base, and the fetch speaks http and
// https only.
void check_site_base(const std::u16string& value) {
    const bool scheme = value.starts_with(u"http://") || value.starts_with(u"https://");
    if (!scheme || !value.ends_with(u"/")) {
        throw bad_value("must be an http:// or https:// address ending in \"/\"");
    }
    check_address(value);
}

void check_copyright(const std::u16string& value) {
    const std::size_t first = value.find(u"{host}");
    if (first == std::u16string::npos || value.find(u"{host}", first + 1) != std::u16string::npos) {
        throw bad_value("must hold {host} exactly once");
    }
}

using platform::fetch_settings;
using platform::site_settings;

const setting_key keys[] = {
    restart_key<&server_settings::listen, check_listen>("listen", "address and port to listen on, HOST:PORT"),
    restart_key<&server_settings::admin_listen, check_admin_listen>(
        "admin_listen", "address and port of /healthz, /readyz and /metrics, HOST:PORT, or \"off\""),
    found_at_start(restart_key<&server_settings::docroot, check_docroot>("docroot", "folder of the static site assets"),
                   "the installed site assets, share/golvia/site beside the binary's folder (/usr/share/golvia/site "
                   "for /usr/sbin/golvia-server), else the source tree's site/"),
    restart_key<&server_settings::most_pages>("threads", {1, 4096},
                                              "pages under way at once at most; more wait in line"),
    key<&server_settings::event_log, check_event_log>("event_log",
                                                       "where page failures, upstream warnings and operator notices "
                                                       "are logged: "
                                                       "\"stderr\", \"syslog\" or \"file:PATH\""),
    key<&server_settings::access_log, check_access_log>("access_log",
                                                         "access log: \"off\", \"stderr\" or \"file:PATH\""),
    key<&server_settings::access_log_format, check_access_log_format>(
        "access_log_format",
        "\"combined\" log format, or \"timed\": combined, then the request's time and its upstream fetches' "
        "time in seconds, and degraded=OUTCOME for a page whose upstream fetch failed"),
    key<&server_settings::trusted_proxies, check_trusted_proxies>(
        "trusted_proxies",
        "addresses and CIDR ranges of fronts whose X-Forwarded-For names the client, as [\"127.0.0.1\", "
        "\"10.0.0.0/8\"]"),
    key<&server_settings::max_header_bytes>("max_header_bytes", {1024, 1048576},
                                            "largest request header; a larger one is answered 431"),
    key<&server_settings::max_body_bytes>("max_body_bytes", {0, unbounded},
                                          "largest request body; a larger one is answered 413"),
    key<&server_settings::request_timeout_ms>("request_timeout_ms", {1, a_day_ms},
                                              "time a client has to send a whole request, from its first byte"),
    key<&server_settings::keepalive_timeout_ms>("keepalive_timeout_ms", {1, a_day_ms},
                                                "time an idle kept-alive connection waits for its next request"),
    key<&server_settings::send_timeout_ms>("send_timeout_ms", {1, a_day_ms},
                                           "time a client has to take a whole response"),
    restart_key<&server_settings::max_connections>("max_connections", {1, 1000000},
                                                   "open client connections at most; more are closed at once"),
    restart_key<&server_settings::live_updates>("live_updates",
                                                "push the live page's score changes to its open pages at /live/events"),
    restart_key<&server_settings::live_poll_ms>("live_poll_ms", {250, 60000},
                                                "time between two upstream polls of a live page that has listeners"),
    restart_key<&server_settings::live_max_subscribers>("live_max_subscribers", {1, 1000000},
                                                        "open live update streams at most; more are answered 503"),
    restart_key<&server_settings::live_stale_polls>(
        "live_stale_polls", {1, 1000},
        "unreadable upstream polls in a row after which open live pages go back to their periodic update"),
    key<&fetch_settings::connect_timeout_ms>("upstream_connect_timeout_ms", {1, a_day_ms},
                                             "connect time limit of one upstream fetch"),
    key<&fetch_settings::timeout_ms>("upstream_timeout_ms", {1, a_day_ms}, "whole time limit of one upstream fetch"),
    key<&fetch_settings::max_bytes>("upstream_max_bytes", {1, unbounded},
                                    "largest upstream body accepted; a larger one is a failed fetch"),
    key<&fetch_settings::coalesce>("upstream_coalesce",
                                   "identical upstream fetches in flight at the same moment share one request"),
    key<&fetch_settings::tls_verify>("upstream_tls_verify",
                                     "an https upstream's certificate must be trusted by the system and name its host"),
    key<&site_settings::score_site_base, check_site_base>("ScoreSiteBase", "upstream score site base address"),
    key<&site_settings::odds_site_base, check_site_base>("OddsSiteBase", "upstream odds site base address"),
    key<&site_settings::score_site_host>("ScoreSiteHost", "the upstream host name as the upstream pages show it"),
    key<&site_settings::own_site_host>("OwnSiteHost", "the site's own host name, shown instead"),
    key<&site_settings::seller_site_url, check_address>("SellerSiteUrl", "link target of the copyright line"),
    key<&site_settings::counter_script_url, check_address>("CounterScriptUrl", "visitor counter script"),
    key<&site_settings::flash_download_url, check_address>("FlashDownloadUrl",
                                                           "download address of the Flash player control"),
    key<&site_settings::seller_contact_qq>("SellerContactQQ", "the seller's QQ number in footers"),
    key<&site_settings::seller_contact_phone>("SellerContactPhone", "the seller's telephone number in footers"),
    key<&site_settings::component_banner>("ComponentBanner", "banner comment appended to long extraction results"),
    key<&site_settings::copyright_line, check_copyright>("CopyrightLine", "copyright wording, holding {host} once"),
    key<&site_settings::odds_notice_1>("OddsNotice1", "first odds notice line"),
    key<&site_settings::odds_notice_2>("OddsNotice2", "second odds notice line"),
};

const setting_key* find_key(std::string_view name) {
    for (const setting_key& k : keys) {
        if (k.facts.name == name) {
            return &k;
        }
    }
    return nullptr;
}

void set_key(settings& into, const setting_key& k, const toml::node& value) {
    try {
        k.set(into, value, k.facts);
    } catch (const bad_value& e) {
        throw settings_error("setting " + std::string(k.facts.name) + " " + e.what());
    }
}

}  // namespace

const std::string& default_docroot() {
    static const std::string root = [] {
        std::error_code ec;
        const std::filesystem::path binary = std::filesystem::read_symlink("/proc/self/exe", ec);
        const std::filesystem::path installed = (binary.parent_path() / GOLVIA_INSTALLED_SITE_DIR).lexically_normal();
        return !ec && std::filesystem::is_directory(installed, ec) ? installed.string() : std::string(GOLVIA_SITE_DIR);
    }();
    return root;
}

// ---------------------------------------------------------------- reading

namespace {

// The file's text; one that cannot be read (missing, a folder, not
// allowed) is said so, with the system's reason.
std::string settings_text(const std::string& path) {
    const auto unreadable = [&path](int reason) {
        return settings_error("cannot read settings file " + path + ": " + std::strerror(reason));
    };
    errno = 0;
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw unreadable(errno != 0 ? errno : EIO);
    }
    std::error_code ec;
    if (std::filesystem::is_directory(path, ec)) {
        throw unreadable(EISDIR);
    }
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

void read_settings_file(settings& into, const std::string& path) {
    toml::table file;
    const std::string text = settings_text(path);
    try {
        file = toml::parse(text, path);
    } catch (const toml::parse_error& e) {
        throw settings_error("settings file " + path + " line " + std::to_string(e.source().begin.line) + ": " +
                             std::string(e.description()));
    }
    for (auto&& [name, value] : file) {
        const setting_key* k = find_key(name.str());
        if (!k) {
            throw settings_error("settings file " + path + ": unknown key " + std::string(name.str()));
        }
        set_key(into, *k, value);
    }
}

void set_text_key(settings& into, std::string_view key, const std::string& value) {
    const setting_key* k = find_key(key);
    if (!k) {
        throw settings_error("unknown key " + std::string(key));
    }
    set_key(into, *k, toml::value<std::string>(value));
}

namespace {

// 0.0.0.0 or ::, which take every address of the machine.
bool is_every_address(const std::string& host) {
    boost::system::error_code ec;
    const boost::asio::ip::address address = boost::asio::ip::make_address(host, ec);
    return !ec && address.is_unspecified();
}

}  // namespace

void check_keys_together(const settings& chosen) {
    const server_settings& s = chosen.server;
    if (s.admin_listen == "off") {
        return;
    }
    const std::optional<listen_address> site = parse_listen_address(s.listen);
    const std::optional<listen_address> admin = parse_listen_address(s.admin_listen);
    // Port 0 picks a port of its own for each.
    const bool same_port = site && admin && site->port == admin->port && site->port != 0;
    if (same_port && (site->host == admin->host || is_every_address(site->host) || is_every_address(admin->host))) {
        throw settings_error("setting admin_listen must not share the port of listen (" + s.listen + ")");
    }
}

std::vector<std::string_view> keep_restart_keys(settings& next, const settings& running) {
    std::vector<std::string_view> kept;
    for (const setting_key& k : keys) {
        if (k.facts.needs_restart && k.facts.show(next) != k.facts.show(running)) {
            k.copy(next, running);
            kept.push_back(k.facts.name);
        }
    }
    return kept;
}

std::optional<listen_address> parse_listen_address(std::string_view text) {
    const std::size_t colon = text.rfind(':');
    if (colon == std::string_view::npos || colon + 1 == text.size()) {
        return std::nullopt;
    }
    std::string_view host = text.substr(0, colon);
    const std::string_view port_text = text.substr(colon + 1);
    unsigned port = 0;
    for (char c : port_text) {
        if (c < '0' || c > '9' || port > 65535) {
            return std::nullopt;
        }
        port = port * 10 + static_cast<unsigned>(c - '0');
    }
    if (port > 65535) {
        return std::nullopt;
    }
    boost::system::error_code ec;
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
        host = host.substr(1, host.size() - 2);
        boost::asio::ip::make_address_v6(std::string(host), ec);
    } else if (!is_host_name(host)) {
        return std::nullopt;  // an IPv6 address goes in brackets, and a host name has no other characters
    }
    if (ec) {
        return std::nullopt;
    }
    return listen_address{std::string(host), static_cast<unsigned short>(port)};
}

boost::asio::ip::tcp::endpoint resolve_listen_address(const listen_address& address) {
    boost::system::error_code ec;
    const boost::asio::ip::address literal = boost::asio::ip::make_address(address.host, ec);
    if (!ec) {
        return {literal, address.port};
    }
    boost::asio::io_context io;
    boost::asio::ip::tcp::resolver resolver(io);
    return resolver.resolve(address.host, std::to_string(address.port))->endpoint();
}

// ---------------------------------------------------------------- help

std::span<const key_facts> setting_keys() {
    static const std::vector<key_facts> facts = [] {
        std::vector<key_facts> all;
        for (const setting_key& k : keys) {
            all.push_back(k.facts);
        }
        return all;
    }();
    return facts;
}

std::string type_text(const key_facts& key) {
    return std::string(key.type) + (key.type == "integer" ? " " + bounds_text(key) : "");
}

std::string key_list() {
    const settings defaults;
    std::string out;
    for (const key_facts& k : setting_keys()) {
        out += "  " + std::string(k.name) + " (" + type_text(k) + ", default " + k.show(defaults) + ")\n";
        out += "      " + std::string(k.meaning) + "\n";
    }
    return out;
}

std::string example_settings_file() {
    const settings defaults;
    std::string out =
        "# golvia-server settings (TOML): every key, set to its default, with its meaning in the\n"
        "# comment above it. The keys from ScoreSiteBase on hold placeholders: set them to the\n"
        "# upstream sites and to the site's own host, links and texts.\n";
    for (const key_facts& k : setting_keys()) {
        const std::string range = k.type == "integer" ? " (" + bounds_text(k) + ")" : "";
        out += "\n# " + std::string(k.meaning) + range + "\n";
        out += std::string(k.name) + " = " + k.show(defaults) + "\n";
    }
    return out;
}

}  // namespace server
