#include "tests/server/running_site.hpp"

#include <stdlib.h>

#include <fstream>

#include "kerbix/kerbix.hpp"
#include "pages/common/page.hpp"
#include "platform/event_log.hpp"
#include "platform/registry.hpp"

namespace server_tests {

namespace {

std::filesystem::path make_folder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "golvia-server-test-XXXXXX").string();
    if (!mkdtemp(pattern.data())) {
        throw std::runtime_error("mkdtemp");
    }
    return pattern;
}

void write_file(const std::filesystem::path& path, const std::string& content) {
    std::ofstream(path, std::ios::binary) << content;
}

// The libraries as the server registers them at start, once per test
// program; the event log kept in memory for the tests to read.
void register_libraries() {
    static const bool registered = [] {
        kerbix_register(platform::objects());
        golvia_register(platform::objects());
        platform::configure_event_log("memory");
        return true;
    }();
    (void)registered;
}

}  // namespace

running_site::running_site(const adjustment& adjust) : folder_(make_folder()) {
    register_libraries();
    const std::filesystem::path root = folder_ / "site";
    std::filesystem::create_directories(root / "images");
    write_file(folder_ / "secret.txt", secret);
    write_file(root / "style.css", style_sheet);
    std::filesystem::create_symlink("../secret.txt", root / "out.txt");

    server::server_settings settings;
    settings.listen = "127.0.0.1:0";
    settings.docroot = root.string();
    settings.threads = 4;
    if (adjust) {
        adjust(settings);
    }
    access_log_ = std::make_unique<server::access_log>(settings.access_log);
    server_ = std::make_unique<server::web_server>(settings, *access_log_);
}

running_site::~running_site() {
    // The server goes before the log it was made over, and both before the folder. A failed
    // removal lands in ec instead of throwing from the destructor.
    server_.reset();
    access_log_.reset();
    std::error_code ec;
    std::filesystem::remove_all(folder_, ec);
}

}  // namespace server_tests
