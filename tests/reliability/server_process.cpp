/*
 * Starts golvia-server as a child process in a fresh folder, learns its ports from what it prints,
 * and stops it when the object is destroyed. The constructor writes the site and settings files
 * first, then launches the process and blocks until the serving line arrives on a pipe or startup
 * fails. Later calls signal the process, read its memory figures from /proc, or read the log files
 * in the folder that both sides share.
 */
#include "tests/reliability/server_process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <stdexcept>

#include "tests/support/files.hpp"

namespace reliability {

namespace {

using std::chrono::milliseconds;
using std::chrono::steady_clock;
using test_support::make_folder;
using test_support::read_file;
using test_support::write_file;

// Sanitizer builds start slowly; a plain build takes a few milliseconds.
constexpr milliseconds start_limit{60000};
constexpr milliseconds stop_limit{30000};

// A line such as "VmRSS:   1234 kB" gives 1234: std::stoul skips the leading blanks and stops at
// the unit. The result is 0 when the file can't be opened or lacks the field, as after the process
// has ended.
std::size_t status_field_kib(pid_t pid, const std::string& field) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.starts_with(field + ":")) {
            return std::stoul(line.substr(field.size() + 1));
        }
    }
    return 0;
}

struct ports {
    unsigned short site;
    std::optional<unsigned short> admin;
};

// The line "golvia-server: serving on http://ADDRESS:PORT/index.asp" names
// the port picked for port 0; "golvia-server: admin endpoints on ..."
// before it names the admin port.
ports read_ports(int out, child_process& server) {
    static const std::regex serving(R"(serving on http://[^ ]*:(\d+)/)");
    static const std::regex admin(R"(admin endpoints on http://[^ ]*:(\d+)/)");
    std::string seen;
    const steady_clock::time_point deadline = steady_clock::now() + start_limit;
    while (steady_clock::now() < deadline) {
        std::smatch match;
        if (std::regex_search(seen, match, serving)) {
            ports found{static_cast<unsigned short>(std::stoul(match[1])), std::nullopt};
            if (std::regex_search(seen, match, admin)) {
                found.admin = static_cast<unsigned short>(std::stoul(match[1]));
            }
            return found;
        }
        // The wait is cut to 100 ms so that a silent server still gets the deadline and its
        // liveness checked.
        pollfd ready{out, POLLIN, 0};
        if (poll(&ready, 1, 100) == 1) {
            char chunk[256];
            const ssize_t got = read(out, chunk, sizeof chunk);
            if (got <= 0) {
                break;  // the server ended before it listened
            }
            seen.append(chunk, static_cast<std::size_t>(got));
        }
        if (!server.running()) {
            break;
        }
    }
    throw std::runtime_error("golvia-server did not start; it printed: " + seen);
}

}  // namespace

// Quotes and backslashes gain a backslash, so a"b becomes "a\"b" with its outer quotes.
std::string toml_text(const std::string& text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\') {
            out.push_back('\\');
        }
        out.push_back(c);
    }
    return out + "\"";
}

// The base must end in a slash, since the folder names are appended directly.
settings_lines site_at(const std::string& base) {
    return {{"ScoreSiteBase", toml_text(base + "score/")}, {"OddsSiteBase", toml_text(base + "odds/")}};
}

server_process::server_process(const settings_lines& settings, std::optional<rlim_t> open_files,
                               const std::vector<std::string>& environment)
    : folder_(make_folder("golvia-reliability")) {
    std::filesystem::create_directories(folder_ / "site");
    write_file(folder_ / "site" / "style.css", static_content);
    rewrite_settings(settings);

    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0) {
        throw std::runtime_error("pipe failed");
    }
    try {
        process_ = std::make_unique<child_process>(
            std::vector<std::string>{GOLVIA_SERVER, "--config", (folder_ / "settings.toml").string()},
            folder_ / "stderr.log", out[1], open_files, environment);
    } catch (...) {
        close(out[0]);
        close(out[1]);
        throw;
    }
    // The parent's copy of the write end must go, or read_ports would not see end of file when the
    // server exits.
    close(out[1]);
    try {
        const ports found = read_ports(out[0], *process_);
        port_ = found.site;
        admin_port_ = found.admin;
    } catch (const std::exception& e) {
        close(out[0]);
        // The server's standard error is added here because a throwing constructor leaves the
        // caller no object to ask for it.
        throw std::runtime_error(std::string(e.what()) + "\n" + error_output());
    }
    // Nothing more comes on standard output; the pipe closes with the process.
    close(out[0]);
}

// Problems are reported as test failures, since a destructor must not throw. A server that has
// already ended, for instance one killed by its test, is not judged by its exit status.
server_process::~server_process() {
    if (running()) {
        send_signal(SIGTERM);
        const std::optional<int> status = wait_exit(stop_limit);
        if (!status) {
            ADD_FAILURE() << "golvia-server did not stop on SIGTERM\n" << error_output();
        } else if (*status != 0) {
            ADD_FAILURE() << "golvia-server exited with status " << *status << "\n" << error_output();
        }
    }
    process_.reset();
    // With an error code, a failed removal is ignored instead of throwing.
    std::error_code ec;
    std::filesystem::remove_all(folder_, ec);
}

void server_process::rewrite_settings(const settings_lines& settings) {
    std::string file = "docroot = " + toml_text((folder_ / "site").string()) + "\n";
    file += "event_log = " + toml_text("file:" + (folder_ / "event.log").string()) + "\n";
    bool listen_given = false;
    for (const auto& [key, value] : settings) {
        file += key + " = " + value + "\n";
        listen_given = listen_given || key == "listen";
    }
    // The default is added only when no listen key was given, as TOML forbids duplicate keys.
    // After a rewrite, port() still returns the port read at construction.
    if (!listen_given) {
        file += "listen = \"127.0.0.1:0\"\n";
    }
    write_file(folder_ / "settings.toml", file);
}

std::size_t server_process::resident_kib() const { return status_field_kib(process_->pid(), "VmRSS"); }
std::size_t server_process::peak_resident_kib() const { return status_field_kib(process_->pid(), "VmHWM"); }

std::string server_process::error_output() const { return read_file(folder_ / "stderr.log"); }

// The file is read from the start on each call, and a missing file gives an empty list.
std::vector<std::string> server_process::event_log() const {
    std::ifstream file(folder_ / "event.log");
    std::vector<std::string> lines;
    for (std::string line; std::getline(file, line);) {
        lines.push_back(line);
    }
    return lines;
}

}  // namespace reliability
