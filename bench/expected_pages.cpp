// What the site answers for pages of the benchmark, worked out in this
// process by the server's own page runner from the same settings file as the
// server under test, against the upstream that the file names. The
// benchmark compares each server's answers with these before it times them.
//
//   expected_pages SETTINGS OUT PATH...
//
// The body of the Nth PATH (with its query) goes to OUT/N. A path that is
// no page, a page that is not answered 200 and a page that writes to the
// event log stop the tool with status 1 and a message that names the page.

#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/host/page_settings.hpp"
#include "platform/telemetry/event_log.hpp"
#include "server/pages/paths.hpp"
#include "server/pages/runner.hpp"
#include "server/process/program.hpp"
#include "server/settings/settings_file.hpp"

namespace {

struct page_failed {
    std::string why;
};

std::string body_of(const server::answer& page) {
    if (const auto* text = std::get_if<std::string>(&page.body)) {
        return *text;
    }
    std::string bytes;
    if (const auto* parts = std::get_if<platform::page_bytes>(&page.body)) {
        parts->each_part([&bytes](std::string_view part) { bytes += part; });
    }
    return bytes;
}

std::string expected_body(std::string_view target) {
    const std::size_t query = target.find('?');
    const std::string_view path = target.substr(0, query);
    const std::optional<std::string_view> page = server::page_for(path);
    if (!page) {
        throw page_failed{"is not a page path"};
    }
    const server::answer done =
        server::run_page(*page, query == std::string_view::npos ? std::string_view{} : target.substr(query + 1));
    if (const std::vector<std::string> logged = platform::take_memory_entries(); !logged.empty()) {
        throw page_failed{"wrote to the event log: " + logged.front()};
    }
    if (done.status != server::http::status::ok) {
        throw page_failed{"was answered " + std::to_string(static_cast<unsigned>(done.status))};
    }
    return body_of(done);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::cerr << "usage: expected_pages SETTINGS OUT PATH...\n";
        return 2;
    }
    server::settings chosen;
    try {
        server::read_settings_file(chosen, argv[1]);
    } catch (const server::settings_error& e) {
        std::cerr << argv[1] << ": " << e.what() << "\n";
        return 2;
    }
    platform::publish_settings({chosen.site, chosen.fetch});
    platform::configure_event_log("memory");
    server::register_libraries();
    const std::filesystem::path out = argv[2];
    for (int i = 3; i < argc; ++i) {
        try {
            const std::string body = expected_body(argv[i]);
            std::ofstream(out / std::to_string(i - 3), std::ios::binary) << body;
        } catch (const page_failed& failed) {
            std::cerr << argv[i] << " " << failed.why << "\n";
            return 1;
        }
    }
    return 0;
}
