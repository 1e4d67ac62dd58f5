#pragma once
// The command line of golvia-server. A flag overrides the settings file.

#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

#include "server/settings/settings_file.hpp"

namespace server {

struct command_line {
    std::optional<std::string> config;
    std::optional<std::string> listen;
    std::optional<std::string> admin_listen;
    std::optional<std::string> docroot;
    std::optional<std::string> check_config;   // checked in place of --config
    std::optional<std::string> demo_upstream;  // serve only the demo upstream there
    bool check = false;                        // check the settings and exit
    bool demo = false;
    bool help = false;
    bool version = false;
    bool example_settings = false;
    bool manual_page = false;
};

class usage_error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The arguments after the program name; "--flag VALUE" or "--flag=VALUE".
// --check-config FILE sets `check` too.
command_line parse_command_line(std::span<const char* const> args);

// The settings file of the command line with its flags over it; a
// settings_error names the key that cannot be taken.
settings chosen_settings(const command_line& given);

// One flag as --help and the manual page show it.
struct flag_facts {
    std::string_view name;
    std::string_view alias;       // a short form, or empty
    std::string_view value_name;  // empty for a switch
    std::string_view meaning;
};
std::span<const flag_facts> command_line_flags();

// The text of --help: the flags, then every settings file key.
std::string help_text();

}  // namespace server
