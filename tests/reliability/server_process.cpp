#include "tests/reliability/server_process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace reliability {

namespace {

using std::chrono::milliseconds;
using std::chrono::steady_clock;

// Sanitizer builds start slowly; a plain build takes a few milliseconds.
constexpr milliseconds start_limit{60000};
constexpr milliseconds stop_limit{30000};

std::filesystem::path make_folder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "golvia-reliability-XXXXXX").string();
    if (!mkdtemp(pattern.data())) {
        throw std::runtime_error("mkdtemp failed");
    }
    return pattern;
}

void write_file(const std::filesystem::path& path, const std::string& content) {
    std::ofstream(path, std::ios::binary) << content;
}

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

int exit_status_of(int wait_status) {
    return WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : 128 + WTERMSIG(wait_status);
}

// The line "golvia-server: serving on http://ADDRESS:PORT/" names the port
// picked for port 0.
unsigned short read_port(int out, pid_t pid) {
    static const std::regex serving(R"(serving on http://[^ ]*:(\d+)/)");
    std::string seen;
    const steady_clock::time_point deadline = steady_clock::now() + start_limit;
    while (steady_clock::now() < deadline) {
        std::smatch match;
        if (std::regex_search(seen, match, serving)) {
            return static_cast<unsigned short>(std::stoul(match[1]));
        }
        pollfd ready{out, POLLIN, 0};
        if (poll(&ready, 1, 100) == 1) {
            char chunk[256];
            const ssize_t got = read(out, chunk, sizeof chunk);
            if (got <= 0) {
                break;  // the server ended before it listened
            }
            seen.append(chunk, static_cast<std::size_t>(got));
        }
        if (waitpid(pid, nullptr, WNOHANG) == pid) {
            break;
        }
    }
    throw std::runtime_error("golvia-server did not start; it printed: " + seen);
}

}  // namespace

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

server_process::server_process(const settings_lines& settings, std::optional<rlim_t> open_files)
    : folder_(make_folder()) {
    std::filesystem::create_directories(folder_ / "site");
    write_file(folder_ / "site" / "style.css", static_content);
    std::string file = "listen = \"127.0.0.1:0\"\n";
    file += "docroot = " + toml_text((folder_ / "site").string()) + "\n";
    file += "event_log = " + toml_text("file:" + (folder_ / "event.log").string()) + "\n";
    for (const auto& [key, value] : settings) {
        file += key + " = " + value + "\n";
    }
    write_file(folder_ / "settings.toml", file);

    // Everything the child needs is made before fork: after it, the child
    // only redirects, sets its limit and execs.
    const std::string config = (folder_ / "settings.toml").string();
    const std::string error_file = (folder_ / "stderr.log").string();
    const char* argv[] = {GOLVIA_SERVER, "--config", config.c_str(), nullptr};
    rlimit files{};
    getrlimit(RLIMIT_NOFILE, &files);
    if (open_files) {
        files.rlim_cur = *open_files;
    }
    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0) {
        throw std::runtime_error("pipe failed");
    }
    pid_ = fork();
    if (pid_ == 0) {
        // The test's own sockets stay with the test: a server holding a
        // copy would keep connections open that the test closed.
        const int error = open(error_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (dup2(out[1], STDOUT_FILENO) < 0 || error < 0 || dup2(error, STDERR_FILENO) < 0 ||
            close_range(3, ~0u, 0) != 0 || setrlimit(RLIMIT_NOFILE, &files) != 0) {
            _exit(127);
        }
        execve(GOLVIA_SERVER, const_cast<char**>(argv), environ);
        _exit(127);
    }
    close(out[1]);
    if (pid_ < 0) {
        close(out[0]);
        throw std::runtime_error("cannot start " + std::string(GOLVIA_SERVER));
    }
    try {
        port_ = read_port(out[0], pid_);
    } catch (...) {
        close(out[0]);
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
        throw;
    }
    // Nothing more comes on standard output; the pipe closes with the process.
    close(out[0]);
}

server_process::~server_process() {
    // A server still running is stopped as an operator would, and must end
    // cleanly: a sanitizer finding at exit shows in its status.
    if (running()) {
        send_signal(SIGTERM);
        const std::optional<int> status = wait_exit(stop_limit);
        if (!status) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
            ADD_FAILURE() << "golvia-server did not stop on SIGTERM\n" << error_output();
        } else if (*status != 0) {
            ADD_FAILURE() << "golvia-server exited with status " << *status << "\n" << error_output();
        }
    }
    std::error_code ec;
    std::filesystem::remove_all(folder_, ec);
}

void server_process::send_signal(int signal) { kill(pid_, signal); }

std::optional<int> server_process::wait_exit(milliseconds limit) {
    const steady_clock::time_point deadline = steady_clock::now() + limit;
    while (!exit_status_) {
        int status = 0;
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            exit_status_ = exit_status_of(status);
        } else if (steady_clock::now() >= deadline) {
            break;
        } else {
            std::this_thread::sleep_for(milliseconds(10));
        }
    }
    return exit_status_;
}

bool server_process::running() { return !wait_exit(milliseconds(0)); }

std::size_t server_process::resident_kib() const { return status_field_kib(pid_, "VmRSS"); }
std::size_t server_process::peak_resident_kib() const { return status_field_kib(pid_, "VmHWM"); }

std::string server_process::error_output() const {
    std::ifstream in(folder_ / "stderr.log");
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace reliability
