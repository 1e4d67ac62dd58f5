#pragma once
// Debian's nginx in front of two golvia-server instances, with the site's
// own balancing configuration (deploy/nginx/golvia.conf): its first two
// instances pointed at the two started, any further ones left out, and
// listening on an ephemeral loopback port; everything else is kept in a
// folder of its own.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "tests/reliability/child_process.hpp"

namespace reliability {

class nginx_front {
public:
    // The nginx program of this machine, or nothing.
    static std::optional<std::string> program();

    nginx_front(const std::string& program, unsigned short first, unsigned short second);
    ~nginx_front();
    nginx_front(const nginx_front&) = delete;
    nginx_front& operator=(const nginx_front&) = delete;

    unsigned short port() const { return port_; }
    std::string error_log() const;

private:
    std::filesystem::path folder_;
    unsigned short port_ = 0;
    std::unique_ptr<child_process> process_;
};

}  // namespace reliability
