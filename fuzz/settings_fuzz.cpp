// The settings loader on any file: it either takes the file, with every
// integer inside the bounds its key's row states and every value one that
// the loader takes again as it shows it, or refuses it with a message
// naming the problem; nothing else escapes it.

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "server/settings/settings_file.hpp"

namespace {

std::string file_path(const char* which) {
    return (std::filesystem::temp_directory_path() /
            ("golvia-fuzz-settings-" + std::to_string(getpid()) + "-" + which + ".toml"))
        .string();
}

void write_file(const std::string& path, const char* bytes, std::size_t size) {
    std::ofstream(path, std::ios::binary | std::ios::trunc).write(bytes, static_cast<std::streamsize>(size));
}

void check(bool holds, const server::key_facts& key, const char* what) {
    if (!holds) {
        std::fprintf(stderr, "settings taken with %s: %.*s\n", what, static_cast<int>(key.name.size()),
                     key.name.data());
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    static const std::string given = file_path("given");
    static const std::string shown = file_path("shown");
    write_file(given, reinterpret_cast<const char*>(bytes), size);
    server::settings taken;
    try {
        server::read_settings_file(taken, given);
    } catch (const server::settings_error&) {
        return 0;
    }
    // Every value taken, written back as the key shows it, is taken again
    // and shows the same: no value got past its key's check.
    std::string again;
    for (const server::key_facts& key : server::setting_keys()) {
        const std::string value = key.show(taken);
        if (key.type == "integer") {
            const std::int64_t number = std::stoll(value);
            check(number >= key.least && number <= key.most, key, "an integer out of its bounds");
        }
        again += std::string(key.name) + " = " + value + "\n";
    }
    write_file(shown, again.data(), again.size());
    server::settings retaken;
    try {
        server::read_settings_file(retaken, shown);
    } catch (const server::settings_error& e) {
        std::fprintf(stderr, "settings taken that are refused as shown: %s\n", e.what());
        std::abort();
    }
    for (const server::key_facts& key : server::setting_keys()) {
        check(key.show(retaken) == key.show(taken), key, "a value that reads back otherwise");
    }
    return 0;
}
