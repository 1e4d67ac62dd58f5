// The settings loader on any file: it either takes the file, with every
// value inside the range its key allows, or refuses it with a message
// naming the problem; nothing else escapes it.

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "server/settings.hpp"

namespace {

const std::string& file_path() {
    static const std::string path =
        (std::filesystem::temp_directory_path() / ("golvia-fuzz-settings-" + std::to_string(getpid()) + ".toml"))
            .string();
    return path;
}

void check(bool holds, const char* what) {
    if (!holds) {
        std::fprintf(stderr, "settings taken with %s\n", what);
        std::abort();
    }
}

bool is_base(const std::u16string& base) {
    return (base.starts_with(u"http://") || base.starts_with(u"https://")) && base.ends_with(u"/");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    std::ofstream(file_path(), std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(bytes),
                                                                        static_cast<std::streamsize>(size));
    server::settings taken;
    try {
        server::read_settings_file(taken, file_path());
    } catch (const server::settings_error&) {
        return 0;
    }
    check(server::parse_listen_address(taken.server.listen).has_value(), "a bad listen address");
    check(taken.server.most_pages >= 1 && taken.server.most_pages <= 4096, "threads out of range");
    check(taken.server.max_header_bytes >= 1024, "a header limit under 1024");
    check(taken.fetch.timeout_ms >= 1 && taken.fetch.connect_timeout_ms >= 1, "a time limit under 1 ms");
    check(taken.fetch.max_bytes >= 1, "an upstream size limit under 1");
    check(is_base(taken.site.score_site_base) && is_base(taken.site.odds_site_base), "a base address without http");
    const std::size_t host = taken.site.copyright_line.find(u"{host}");
    check(host != std::u16string::npos && taken.site.copyright_line.find(u"{host}", host + 1) == std::u16string::npos,
          "a copyright line without {host} once");
    return 0;
}
