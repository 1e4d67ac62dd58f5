#include "server/process/command_line.hpp"

#include <algorithm>
#include <string_view>
#include <vector>

namespace server {

namespace {

struct flag {
    std::string_view name;
    std::string_view alias;       // a short form, or empty
    std::string_view value_name;  // empty for a switch
    std::optional<std::string> command_line::*value;
    bool command_line::*on;
    std::string_view meaning;
};

const flag flags[] = {
    {"--config", "", "FILE", &command_line::config, nullptr, "read the settings from FILE (TOML)"},
    {"--listen", "", "HOST:PORT", &command_line::listen, nullptr, "listen there (setting listen)"},
    {"--admin-listen", "", "HOST:PORT", &command_line::admin_listen, nullptr,
     "serve the admin endpoints there, or \"off\" (setting admin_listen)"},
    {"--docroot", "", "DIR", &command_line::docroot, nullptr,
     "serve the static site assets from DIR (setting docroot)"},
    {"--demo", "", "", nullptr, &command_line::demo,
     "fetch the upstream pages from the bundled demo upstream, with live updates on"},
    {"--demo-upstream", "", "HOST:PORT", &command_line::demo_upstream, nullptr,
     "serve only the bundled demo upstream there, for instances on other hosts to fetch from (their "
     "ScoreSiteBase http://HOST:PORT/score/, OddsSiteBase http://HOST:PORT/odds/); nothing else listens"},
    {"--check-config", "", "FILE", &command_line::check_config, nullptr,
     "check the settings file FILE with the flags over it, and open its log files and docroot: print "
     "\"settings OK\" and exit 0, or name the key and exit 2; nothing listens"},
    {"-t", "", "", nullptr, &command_line::check,
     "check the file of --config (without one, the built-in defaults) as --check-config does"},
    {"--example-settings", "", "", nullptr, &command_line::example_settings,
     "print a settings file with every key at its default"},
    {"--man", "", "", nullptr, &command_line::manual_page,
     "print the manual page golvia-server(8), as roff (golvia-server --man | man -l -)"},
    {"--help", "-h", "", nullptr, &command_line::help, "print this help"},
    {"--version", "-V", "", nullptr, &command_line::version, "print the version"},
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
            if (f.name == arg || (!f.alias.empty() && f.alias == arg)) {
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
    parsed.check = parsed.check || parsed.check_config;
    if (parsed.demo_upstream && parsed.demo) {
        throw usage_error("--demo-upstream serves the demo upstream alone, without --demo");
    }
    return parsed;
}

settings chosen_settings(const command_line& given) {
    settings chosen;
    if (const std::optional<std::string>& file = given.check_config ? given.check_config : given.config) {
        read_settings_file(chosen, *file);
    }
    if (given.listen) {
        set_text_key(chosen, "listen", *given.listen);
    }
    if (given.admin_listen) {
        set_text_key(chosen, "admin_listen", *given.admin_listen);
    }
    if (given.docroot) {
        set_text_key(chosen, "docroot", *given.docroot);
    }
    check_keys_together(chosen);
    return chosen;
}

std::span<const flag_facts> command_line_flags() {
    static const std::vector<flag_facts> facts = [] {
        std::vector<flag_facts> all;
        for (const flag& f : flags) {
            all.push_back({f.name, f.alias, f.value_name, f.meaning});
        }
        return all;
    }();
    return facts;
}

std::string help_text() {
    std::string text =
        "Usage: golvia-server [--config FILE] [--listen HOST:PORT] [--admin-listen HOST:PORT] [--docroot DIR]\n"
        "                    [--demo] [-t]\n"
        "       golvia-server --demo-upstream HOST:PORT\n"
        "Serves the live score site: its pages and its static assets. SIGHUP reads the settings file\n"
        "again, SIGUSR1 opens the log files again, SIGINT and SIGTERM stop.\n\n";
    constexpr std::size_t meaning_column = 28;
    for (const flag& f : flags) {
        std::string usage = "  ";
        if (!f.alias.empty()) {
            usage.append(f.alias).append(", ");
        }
        usage.append(f.name);
        if (!f.value_name.empty()) {
            usage.append(" ").append(f.value_name);
        }
        usage.resize(std::max(usage.size() + 1, meaning_column), ' ');
        text += usage + std::string(f.meaning) + "\n";
    }
    text += "\nSettings file keys (TOML, top level):\n" + key_list();
    return text;
}

}  // namespace server
