#pragma once
// The server started in the test on an ephemeral loopback port, over a
// small document root of its own, with its score and odds sites on a fake
// upstream (also on loopback) and event log entries kept in memory.
//
//   <folder>/secret.txt          outside the root: must never be served
//   <folder>/site/style.css      a static asset
//   <folder>/site/images/        a folder (never listed)
//   <folder>/site/out.txt        a symbolic link to ../secret.txt

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "server/front/access_log.hpp"
#include "server/front/web_server.hpp"
#include "server/settings/settings_file.hpp"
#include "tests/support/fake_upstream.hpp"

namespace server_tests {

inline constexpr const char* style_sheet = "body { color: #333; }\n";
inline constexpr const char* secret = "not for the web\n";

class running_site {
public:
    using adjustment = std::function<void(server::server_settings&)>;
    explicit running_site(const adjustment& adjust = {});
    ~running_site();

    unsigned short port() const { return server_->port(); }
    server::web_server& server() { return *server_; }
    const std::filesystem::path& folder() const { return folder_; }

    // ScoreSiteBase is upstream.url("/score/"), OddsSiteBase
    // upstream.url("/odds/").
    test_support::fake_upstream upstream;

private:
    std::filesystem::path folder_;
    std::unique_ptr<server::access_log> access_log_;
    std::unique_ptr<server::web_server> server_;
};

}  // namespace server_tests
