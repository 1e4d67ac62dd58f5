#include "tests/support/running_site.hpp"

#include "platform/codec/codec.hpp"
#include "platform/components/registration.hpp"
#include "platform/host/page_settings.hpp"
#include "platform/object/registry.hpp"
#include "tests/support/files.hpp"
#include "tests/support/page_run.hpp"

namespace server_tests {

using test_support::write_file;

running_site::running_site(const adjustment& adjust) : folder_(test_support::make_folder("golvia-server-test")) {
    test_support::use_libraries();
    platform::register_components(platform::objects());
    platform::site_settings upstream_sites;
    upstream_sites.score_site_base = platform::from_utf8(upstream.url("/score/"));
    upstream_sites.odds_site_base = platform::from_utf8(upstream.url("/odds/"));
    platform::set_site(upstream_sites);
    const std::filesystem::path root = folder_ / "site";
    std::filesystem::create_directories(root / "images");
    write_file(folder_ / "secret.txt", secret);
    write_file(root / "style.css", style_sheet);
    std::filesystem::create_symlink("../secret.txt", root / "out.txt");

    server::server_settings settings;
    settings.listen = "127.0.0.1:0";
    settings.docroot = root.string();
    settings.most_pages = 4;
    if (adjust) {
        adjust(settings);
    }
    access_log_ = std::make_unique<server::access_log>(settings.access_log, settings.access_log_format);
    server_ = std::make_unique<server::web_server>(settings, *access_log_);
}

running_site::~running_site() {
    server_.reset();
    access_log_.reset();
    std::error_code ec;
    std::filesystem::remove_all(folder_, ec);
}

}  // namespace server_tests
