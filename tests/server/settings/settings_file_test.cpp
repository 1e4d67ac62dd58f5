// Settings file and command line: what is taken, and what stops the start
// with exit status 2 and a message naming the key.

#include <gtest/gtest.h>

#include <unistd.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <toml++/toml.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "platform/codec/codec.hpp"
#include "server/process/command_line.hpp"
#include "server/process/program.hpp"
#include "server/settings/settings_file.hpp"
#include "tests/support/files.hpp"

namespace {

class settings_files : public testing::Test {
protected:
    std::string file_with(const std::string& content) {
        const std::filesystem::path path =
            std::filesystem::path(testing::TempDir()) /
            ("golvia-settings-" + std::to_string(getpid()) + "-" + std::to_string(paths_.size()) + ".toml");
        std::ofstream(path) << content;
        paths_.push_back(path);
        return path.string();
    }
    ~settings_files() override {
        for (const auto& path : paths_) {
            std::filesystem::remove(path);
        }
    }

private:
    std::vector<std::filesystem::path> paths_;
};

struct refused_case {
    const char* name;
    std::string file;  // settings file content; empty for none
    std::vector<std::string> flags;
    const char* named;  // what the message must name
};

void PrintTo(const refused_case& c, std::ostream* os) { *os << c.name; }

class refused_settings : public settings_files, public testing::WithParamInterface<refused_case> {};

TEST_P(refused_settings, stop_the_start_with_status_2_naming_the_key) {
    std::vector<std::string> args{"golvia-server"};
    if (!GetParam().file.empty()) {
        args.insert(args.end(), {"--config", file_with(GetParam().file)});
    }
    args.insert(args.end(), GetParam().flags.begin(), GetParam().flags.end());
    std::vector<const char*> argv;
    for (const std::string& arg : args) {
        argv.push_back(arg.c_str());
    }

    testing::internal::CaptureStderr();
    const int status = server::run_program(static_cast<int>(argv.size()), argv.data());
    const std::string message = testing::internal::GetCapturedStderr();
    EXPECT_EQ(status, 2);
    EXPECT_NE(message.find(GetParam().named), std::string::npos) << message;
}

INSTANTIATE_TEST_SUITE_P(
    settings, refused_settings,
    testing::Values(
        refused_case{"unknown_key", "threads = 8\ncolour = \"red\"\n", {}, "unknown key colour"},
        refused_case{"key_in_wrong_letter_case", "scoresitebase = \"http://a/\"\n", {}, "scoresitebase"},
        refused_case{"key_in_a_table", "[server]\nlisten = \"127.0.0.1:80\"\n", {}, "server"},
        refused_case{"text_for_a_number", "threads = \"many\"\n", {}, "threads"},
        refused_case{"number_for_a_text", "listen = 8080\n", {}, "listen"},
        refused_case{"no_workers", "threads = 0\n", {}, "threads"},
        refused_case{"address_without_port", "listen = \"127.0.0.1\"\n", {}, "listen"},
        refused_case{"port_out_of_range", "listen = \"127.0.0.1:65536\"\n", {}, "listen"},
        refused_case{"ipv6_without_brackets", "listen = \"::1:8080\"\n", {}, "listen"},
        refused_case{"ipv4_out_of_range", "listen = \"256.0.0.1:8080\"\n", {}, "listen"},
        refused_case{"ipv4_in_brackets", "listen = \"[127.0.0.1]:8080\"\n", {}, "listen"},
        refused_case{"blank_in_host_name", "listen = \"local host:8080\"\n", {}, "listen"},
        refused_case{"empty_label_in_host_name", "listen = \"a..b:8080\"\n", {}, "listen"},
        refused_case{"missing_docroot", "docroot = \"/no/such/folder\"\n", {}, "docroot"},
        refused_case{"unknown_event_log", "event_log = \"printer\"\n", {}, "event_log"},
        refused_case{"event_log_file_cannot_open", "event_log = \"file:/no/such/folder/e.log\"\n", {}, "event_log"},
        refused_case{"unknown_access_log", "access_log = \"on\"\n", {}, "access_log"},
        refused_case{"unknown_access_log_format", "access_log_format = \"common\"\n", {}, "access_log_format"},
        refused_case{"trusted_proxies_not_a_list", "trusted_proxies = \"10.0.0.1\"\n", {}, "trusted_proxies"},
        refused_case{"trusted_proxies_of_numbers", "trusted_proxies = [10]\n", {}, "trusted_proxies"},
        refused_case{"trusted_proxy_range_too_long", "trusted_proxies = [\"127.0.0.1\", \"10.0.0.0/33\"]\n", {},
                     "setting trusted_proxies must list IP addresses and CIDR ranges: \"10.0.0.0/33\""},
        refused_case{"base_without_slash", "ScoreSiteBase = \"http://score.example.com\"\n", {}, "ScoreSiteBase"},
        refused_case{"base_not_http", "OddsSiteBase = \"ftp://odds.example.com/\"\n", {}, "OddsSiteBase"},
        refused_case{"base_with_a_blank", "ScoreSiteBase = \"http://score.example.com/a b/\"\n", {}, "ScoreSiteBase"},
        refused_case{"base_with_a_line_break", "OddsSiteBase = \"http://odds.example.com/\\r\\nX: y/\"\n", {},
                     "OddsSiteBase"},
        refused_case{"base_with_a_control_character", "ScoreSiteBase = \"http://score.example.com/\\u0000/\"\n", {},
                     "ScoreSiteBase"},
        refused_case{"address_with_a_blank", "SellerSiteUrl = \"http://seller.example.com/ onclick=x\"\n", {},
                     "SellerSiteUrl"},
        refused_case{"address_with_a_line_break", "CounterScriptUrl = '''\nhttp://counter.example.com/\n'''\n", {},
                     "CounterScriptUrl"},
        refused_case{"address_with_an_ideographic_space", "FlashDownloadUrl = \"http://a.example.com/\\u3000\"\n", {},
                     "FlashDownloadUrl"},
        refused_case{"address_with_a_tab", "SellerSiteUrl = \"http://seller.example.com/\\t\"\n", {}, "SellerSiteUrl"},
        refused_case{"copyright_without_host", "CopyrightLine = \"all rights reserved\"\n", {}, "CopyrightLine"},
        refused_case{"copyright_with_host_twice", "CopyrightLine = \"{host} {host}\"\n", {}, "CopyrightLine"},
        refused_case{"negative_timeout", "upstream_timeout_ms = -1\n", {}, "upstream_timeout_ms"},
        refused_case{"text_for_a_switch", "upstream_coalesce = \"yes\"\n", {}, "upstream_coalesce"},
        refused_case{"live_polls_too_often", "live_poll_ms = 249\n", {}, "live_poll_ms"},
        refused_case{"live_polls_too_seldom", "live_poll_ms = 60001\n", {}, "live_poll_ms"},
        refused_case{"no_live_subscribers", "live_max_subscribers = 0\n", {}, "live_max_subscribers"},
        refused_case{"not_toml", "threads = \n", {}, "line 1"},
        refused_case{"missing_file", "", {"--config", "/no/such/settings.toml"},
                     "cannot read settings file /no/such/settings.toml: No such file or directory"},
        refused_case{"folder_for_a_file", "", {"--config", "/"}, "cannot read settings file /: Is a directory"},
        refused_case{"bad_listen_flag", "", {"--listen", "nowhere"}, "listen"},
        refused_case{"admin_listen_neither_address_nor_off", "admin_listen = \"on\"\n", {}, "admin_listen"},
        refused_case{"admin_on_the_public_port", "listen = \"127.0.0.1:8080\"\nadmin_listen = \"127.0.0.1:8080\"\n",
                     {}, "admin_listen"},
        refused_case{"admin_flag_on_a_public_port_of_every_address", "listen = \"0.0.0.0:8080\"\n",
                     {"--admin-listen", "127.0.0.1:8080"}, "admin_listen"},
        refused_case{"flag_checked_over_good_file", "listen = \"127.0.0.1:8080\"\n", {"--docroot=/no/such"},
                     "docroot"},
        refused_case{"unknown_flag", "", {"--verbose"}, "--verbose"},
        refused_case{"flag_without_value", "", {"--listen"}, "--listen"},
        refused_case{"check_names_the_key", "threads = 0\n", {"-t"}, "threads"},
        refused_case{"check_of_a_missing_file", "", {"--check-config", "/no/such/settings.toml"},
                     "cannot read settings file /no/such/settings.toml: No such file or directory"},
        refused_case{"check_opens_the_event_log", "event_log = \"file:/no/such/folder/e.log\"\n", {"-t"},
                     "setting event_log: cannot open file /no/such/folder/e.log: No such file or directory"},
        refused_case{"check_opens_the_access_log", "access_log = \"file:/no/such/folder/a.log\"\n", {"-t"},
                     "setting access_log: cannot open file /no/such/folder/a.log: No such file or directory"},
        refused_case{"check_with_a_flag_over_the_file", "threads = 8\n", {"-t", "--docroot", "/no/such"},
                     "docroot"}),
    [](const testing::TestParamInfo<refused_case>& info) { return std::string(info.param.name); });

TEST_F(settings_files, file_fills_every_part_and_flags_override_it) {
    const std::string docroot = testing::TempDir();
    server::command_line given;
    given.config = file_with("listen = \"0.0.0.0:9000\"\nthreads = 8\nupstream_max_bytes = 1000\n"
                             "upstream_coalesce = true\nupstream_tls_verify = false\n"
                             "OwnSiteHost = \"比分.example.org\"\nmax_connections = 10\n"
                             "admin_listen = \"127.0.0.1:9000\"\n");
    given.listen = "[::1]:9001";
    given.docroot = docroot;
    const server::settings chosen = server::chosen_settings(given);
    EXPECT_EQ(chosen.server.listen, "[::1]:9001");
    EXPECT_EQ(chosen.server.admin_listen, "127.0.0.1:9000");
    EXPECT_EQ(chosen.server.docroot, docroot);
    EXPECT_EQ(chosen.server.most_pages, 8);
    EXPECT_EQ(chosen.server.max_connections, 10);
    EXPECT_EQ(chosen.fetch.max_bytes, 1000);
    EXPECT_TRUE(chosen.fetch.coalesce);
    EXPECT_FALSE(chosen.fetch.tls_verify);
    EXPECT_EQ(platform::to_utf8(chosen.site.own_site_host), "比分.example.org");
    EXPECT_EQ(chosen.site.score_site_base, platform::site_settings{}.score_site_base);
}

// The example file lists every key: read back, it is accepted whole (its
// docroot pointed at a folder that exists here).
TEST_F(settings_files, example_file_is_a_valid_settings_file_with_every_key) {
    const std::string example = server::example_settings_file();
    const std::string here =
        std::regex_replace(example, std::regex("\ndocroot = [^\n]*"), "\ndocroot = '" + testing::TempDir() + "'");
    server::settings read;
    EXPECT_NO_THROW(server::read_settings_file(read, file_with(here)));
    for (const server::key_facts& key : server::setting_keys()) {
        const std::string name(key.name);
        EXPECT_NE(example.find("\n" + name + " = " + key.show(server::settings{}) + "\n"), std::string::npos) << name;
        EXPECT_NE(server::help_text().find("  " + name + " ("), std::string::npos) << name;
    }
    EXPECT_NE(server::help_text().find("  threads (integer from 1 to 4096, default 1024)"), std::string::npos);
}

// A text taken, written back as its key shows it, reads back the same,
// whatever quotes, line breaks and escapes it holds.
TEST_F(settings_files, every_text_taken_reads_back_as_shown) {
    const std::string texts[] = {
        "",
        "plain",
        "a 'single' quote",
        "a \"double\" quote",
        "'''",
        "\"\"\"",
        "'''\"\"\"'",
        "a line\nbreak",
        "\nfirst a line break",
        "a line break\n'''",
        "\r\n\r\n",
        "\\ a backslash \\n",
        "tab\tand\u007f",
        "比分 足球 — 英超聯賽",
        "\"\\\n'",
    };
    for (const std::string& text : texts) {
        SCOPED_TRACE(text);
        server::settings taken;
        server::set_text_key(taken, "OddsNotice1", text);
        const server::key_facts& key =
            *std::find_if(server::setting_keys().begin(), server::setting_keys().end(),
                          [](const server::key_facts& k) { return k.name == "OddsNotice1"; });
        const std::string shown = key.show(taken);
        server::settings read;
        ASSERT_NO_THROW(server::read_settings_file(read, file_with("OddsNotice1 = " + shown + "\n"))) << shown;
        EXPECT_EQ(platform::to_utf8(read.site.odds_notice_1), text) << shown;
        EXPECT_EQ(key.show(read), shown);
    }
}

// The README's table of keys, row by row: the keys in its first column and
// the defaults in its last, one a key where a row names several.
struct readme_row {
    std::vector<std::string> keys;
    std::vector<std::string> defaults;
};

std::vector<std::string> split(const std::string& text, const std::string& between) {
    std::vector<std::string> parts;
    std::size_t from = 0;
    for (std::size_t at; (at = text.find(between, from)) != std::string::npos; from = at + between.size()) {
        parts.push_back(text.substr(from, at - from));
    }
    parts.push_back(text.substr(from));
    return parts;
}

std::vector<readme_row> readme_settings_rows() {
    const std::string readme = test_support::read_file(test_support::source_tree() / "README.md");
    const std::string header = "| Key | Meaning | Default |\n|---|---|---|\n";
    const std::size_t table = readme.find(header);
    if (table == std::string::npos) {
        ADD_FAILURE() << "the README has no settings table";
        return {};
    }
    std::istringstream lines(readme.substr(table + header.size()));
    std::vector<readme_row> rows;
    for (std::string line; std::getline(lines, line) && line.starts_with("| `");) {
        const std::vector<std::string> cells = split(line, " | ");
        readme_row row;
        for (const std::string& key : split(cells.front().substr(2), ", ")) {
            row.keys.push_back(key.substr(1, key.size() - 2));
        }
        const std::string defaults = cells.back().substr(0, cells.back().size() - 2);
        row.defaults = split(defaults.substr(0, defaults.find(';')), ", ");
        rows.push_back(row);
    }
    return rows;
}

// A default as the README writes it, where it writes one: a number, true
// or false, or a text in double quotes; words stand for the rest.
bool shows_a_value(const std::string& text) {
    return std::regex_match(text, std::regex(R"(-?[0-9]+|true|false|"[^"]*")"));
}

// Two TOML values alike, however each is quoted.
bool same_value(const std::string& one, const std::string& other) {
    return toml::parse("value = " + one) == toml::parse("value = " + other);
}

TEST(readme, settings_table_names_every_key_once_with_its_default) {
    const server::settings defaults;
    std::map<std::string, int> named;
    for (const readme_row& row : readme_settings_rows()) {
        const bool each_shown = row.defaults.size() == row.keys.size();
        for (std::size_t i = 0; i < row.keys.size(); ++i) {
            const std::string& key = row.keys[i];
            ++named[key];
            const auto facts = std::ranges::find(server::setting_keys(), key, &server::key_facts::name);
            if (facts == server::setting_keys().end()) {
                ADD_FAILURE() << key << " is in the README but not a key";
                continue;
            }
            if (each_shown && shows_a_value(row.defaults[i])) {
                EXPECT_TRUE(same_value(row.defaults[i], facts->show(defaults)))
                    << key << ": " << row.defaults[i] << " in the README, " << facts->show(defaults) << " in the table";
            }
        }
    }
    for (const server::key_facts& key : server::setting_keys()) {
        EXPECT_EQ(named[std::string(key.name)], 1) << key.name << " in the README's settings table";
    }
}

TEST(command_line, help_and_version_print_and_exit_0) {
    for (const char* flag : {"--help", "-h", "--version", "-V", "--example-settings"}) {
        SCOPED_TRACE(flag);
        const char* argv[] = {"golvia-server", flag};
        testing::internal::CaptureStdout();
        EXPECT_EQ(server::run_program(2, argv), 0);
        EXPECT_NE(testing::internal::GetCapturedStdout().find("golvia-server"), std::string::npos);
    }
}

// A check reads and checks the settings and opens nothing: the port that
// the file names is held by the test meanwhile.
TEST_F(settings_files, check_prints_settings_ok_and_listens_nowhere) {
    boost::asio::io_context io;
    boost::asio::ip::tcp::acceptor held(io, {boost::asio::ip::make_address("127.0.0.1"), 0});
    const std::string file =
        file_with("listen = \"127.0.0.1:" + std::to_string(held.local_endpoint().port()) + "\"\nthreads = 8\n");
    for (const std::vector<std::string>& flags :
         {std::vector<std::string>{"--check-config", file}, std::vector<std::string>{"--config", file, "-t"}}) {
        SCOPED_TRACE(flags.front());
        std::vector<const char*> argv{"golvia-server"};
        for (const std::string& flag : flags) {
            argv.push_back(flag.c_str());
        }
        testing::internal::CaptureStdout();
        EXPECT_EQ(server::run_program(static_cast<int>(argv.size()), argv.data()), 0);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "settings OK\n");
    }
}

TEST(command_line, check_without_a_settings_file_says_it_checked_the_defaults) {
    const char* argv[] = {"golvia-server", "-t"};
    testing::internal::CaptureStdout();
    EXPECT_EQ(server::run_program(2, argv), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "settings OK: the built-in defaults, as no --config FILE was given\n");
}

struct listen_case {
    const char* text;
    const char* host;
    unsigned short port;
};

TEST(listen_addresses, take_ip_addresses_host_names_and_bracketed_ipv6) {
    for (const listen_case& c : {listen_case{"127.0.0.1:8080", "127.0.0.1", 8080},
                                 listen_case{"localhost:8080", "localhost", 8080},
                                 listen_case{"score-1.example.net:80", "score-1.example.net", 80},
                                 listen_case{"[::1]:0", "::1", 0}, listen_case{"0.0.0.0:65535", "0.0.0.0", 65535}}) {
        SCOPED_TRACE(c.text);
        const std::optional<server::listen_address> parsed = server::parse_listen_address(c.text);
        ASSERT_TRUE(parsed);
        EXPECT_EQ(parsed->host, c.host);
        EXPECT_EQ(parsed->port, c.port);
    }
}

TEST(listen_addresses, host_name_is_looked_up_and_an_address_taken_as_it_is) {
    EXPECT_TRUE(server::resolve_listen_address({"localhost", 8080}).address().is_loopback());
    EXPECT_EQ(server::resolve_listen_address({"::1", 9}),
              boost::asio::ip::tcp::endpoint(boost::asio::ip::make_address("::1"), 9));
    EXPECT_THROW(server::resolve_listen_address({"no-such-host.invalid", 80}), boost::system::system_error);
}

// A reload takes every key but those the listener and the I/O threads were
// made with.
TEST(reload, keys_that_need_a_restart_keep_their_running_values) {
    server::settings running;
    server::settings next;
    next.server.listen = "127.0.0.1:9999";
    next.server.most_pages = running.server.most_pages + 1;
    next.server.request_timeout_ms = 5;
    next.site.own_site_host = u"new.example.org";
    const std::vector<std::string_view> kept = server::keep_restart_keys(next, running);
    EXPECT_EQ(kept, (std::vector<std::string_view>{"listen", "threads"}));
    EXPECT_EQ(next.server.listen, running.server.listen);
    EXPECT_EQ(next.server.most_pages, running.server.most_pages);
    EXPECT_EQ(next.server.request_timeout_ms, 5);
    EXPECT_EQ(next.site.own_site_host, u"new.example.org");
}

}  // namespace
