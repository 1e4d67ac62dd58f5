#pragma once
// Upstream addresses as the HTTP client sends them: escaped, split into
// their parts, and redirect targets read against the address that
// answered.

#include <optional>
#include <string>
#include <string_view>

namespace platform {

// Blanks, controls, non-ASCII bytes and the other characters an address may
// not hold are percent-encoded; escapes already present are kept. An
// address with nothing to escape is given back as it came.
std::string escape_url(std::string raw);

// An absolute http or https address, cut into what a request needs. The
// parts are kept as places in the text, so that a moved address keeps them.
class upstream_url {
public:
    // Nothing for another scheme, a relative address or a malformed one.
    static std::optional<upstream_url> parse(std::string text);

    // The address that `location` (a redirect's Location) names, read
    // against this one; nothing when it is malformed or not http or https.
    std::optional<upstream_url> resolve(std::string_view location) const;

    bool tls() const { return tls_; }
    std::string_view host() const { return part(host_); }            // without brackets
    std::string_view port() const { return port_.length ? part(port_) : tls_ ? "443" : "80"; }
    std::string_view authority() const { return part(authority_); }  // host[:port] as written
    std::string_view user_info() const { return part(user_info_); }  // "user:password" or ""
    // Path and query as sent: "/" at least, no fragment.
    std::string_view target() const { return target_.length ? part(target_) : "/"; }

private:
    struct place {
        std::size_t at = 0;
        std::size_t length = 0;
    };
    std::string_view part(place p) const { return std::string_view(text_).substr(p.at, p.length); }

    std::string text_;
    bool tls_ = false;
    place user_info_, authority_, host_, port_, target_;
};

}  // namespace platform
