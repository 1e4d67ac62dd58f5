#include "server/command_line.hpp"

#include <algorithm>
#include <string_view>


namespace server {

namespace {

struct flag {
    std::string_view name;
    std::string_view value_name;  // empty for a switch
    std::optional<std::string> command_line::*value;
    bool command_line::*on;
    std::string_view meaning;
};

const flag flags[] = {
    {"--config", "FILE", &command_line::config, nullptr, "read the settings from FILE (TOML)"},
    {"--listen", "HOST:PORT", &command_line::listen, nullptr, "listen there (setting listen)"},
    {"--docroot", "DIR", &command_line::docroot, nullptr, "serve the static site assets from DIR (setting docroot)"},
    {"--demo", "", nullptr, &command_line::demo,
     "fetch the upstream pages from the bundled demo upstream, with live updates on"},
    {"--example-settings", "", nullptr, &command_line::example_settings,
     "print a settings file with every key at its default"},
    {"--help", "", nullptr, &command_line::help, "print this help"},
    {"--version", "", nullptr, &command_line::version, "print the version"},
};

}  // namespace

command_line parse_command_line(std::span<const char* const> args) {
    command_line parsed;
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string_view arg = args[i];
        std::optional<std::string> attached;
        if (const std::size_t equals = arg.find('='); arg.starts_with("--") && equals != std::string_view::npos) {
            attached = std::string(arg.substr(equals + 1));
            arg = arg.substr(0, equals);
        }
        const flag* found = nullptr;
        for (const flag& f : flags) {
            if (f.name == arg) {
                found = &f;
            }
        }
        if (!found) {
            throw usage_error("unknown argument " + std::string(arg));
        }
        if (!found->value) {
            if (attached) {
                throw usage_error(std::string(arg) + " takes no value");
            }
            parsed.*found->on = true;
        } else if (attached) {
            parsed.*found->value = *attached;
        } else if (i + 1 < args.size()) {
            parsed.*found->value = std::string(args[++i]);
        } else {
            throw usage_error(std::string(arg) + " needs a value");
        }
    }
    return parsed;
}

settings chosen_settings(const command_line& given) {
    settings chosen;
    if (given.config) {
        read_settings_file(chosen, *given.config);
    }
    if (given.listen) {
        set_text_key(chosen, "listen", *given.listen);
    }
    if (given.docroot) {
        set_text_key(chosen, "docroot", *given.docroot);
    }
    return chosen;
}

std::string help_text() {
    std::string text =
        "Usage: golvia-server [--config FILE] [--listen HOST:PORT] [--docroot DIR] [--demo]\n"
        "Serves the live score site: its pages and its static assets.\n\n";
    constexpr std::size_t meaning_column = 24;
    for (const flag& f : flags) {
        std::string usage = "  " + std::string(f.name);
        if (!f.value_name.empty()) {
            usage += " " + std::string(f.value_name);
        }
        usage.resize(std::max(usage.size() + 1, meaning_column), ' ');
        text += usage + std::string(f.meaning) + "\n";
    }
    text += "\nSettings file keys (TOML, top level):\n" + key_list();
    return text;
}

}  // namespace server
