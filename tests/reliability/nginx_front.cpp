/*
 * Runs nginx as a child process on a copy of the site's configuration changed for the test. The
 * constructor picks a free port, rewrites the server and listen lines, writes a main file that
 * includes the result, starts the program and returns once the port accepts a connection. The
 * destructor stops the process before it deletes the folder, because nginx keeps its logs, pid
 * file and temporary files there.
 */
#include "tests/reliability/nginx_front.hpp"

#include <signal.h>
#include <unistd.h>

#include <fstream>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "tests/reliability/client.hpp"
#include "tests/support/files.hpp"

namespace reliability {

namespace {

using namespace std::chrono_literals;
using test_support::make_folder;
using test_support::read_file;

// The configuration with its first two instances at `first` and `second`,
// any further ones left out, and its first listen on `port` of loopback
// (any other listen left out).
std::string pointed_at(const std::string& site, unsigned short first, unsigned short second, unsigned short port) {
    static const std::regex instance(R"(^(\s*server 127\.0\.0\.1:)\d+(.*)$)");
    static const std::regex listen(R"(^(\s*listen )[^;]*(;.*)$)");
    std::istringstream lines(site);
    std::string out;
    int instances = 0;
    int listens = 0;
    for (std::string line; std::getline(lines, line);) {
        std::smatch parts;
        if (std::regex_match(line, parts, instance)) {
            // A third instance still matches here but writes nothing, which is how it is left out.
            // It must not fall through to the last branch, which copies lines unchanged.
            if (++instances <= 2) {
                out += parts[1].str() + std::to_string(instances == 1 ? first : second) + parts[2].str() + "\n";
            }
        } else if (std::regex_match(line, parts, listen)) {
            if (++listens == 1) {
                out += parts[1].str() + "127.0.0.1:" + std::to_string(port) + parts[2].str() + "\n";
            }
        } else {
            out += line + "\n";
        }
    }
    // Without two instances there would be no balancing to test, and without a listen line nginx
    // would not be on the port that the constructor polls, so a changed site file fails here with
    // a clear message.
    if (instances < 2 || listens == 0) {
        throw std::runtime_error("deploy/nginx/golvia.conf no longer names two instances and a listen port");
    }
    return out;
}

}  // namespace

std::optional<std::string> nginx_front::program() {
    for (const char* path : {"/usr/sbin/nginx", "/usr/bin/nginx"}) {
        // X_OK asks whether this process may execute the file, so a file that is present but not
        // executable is passed over.
        if (access(path, X_OK) == 0) {
            return std::string(path);
        }
    }
    return std::nullopt;
}

nginx_front::nginx_front(const std::string& program, unsigned short first, unsigned short second) {
    folder_ = make_folder("golvia-nginx");
    port_ = free_port();

    // The stream is a temporary that closes at the end of the statement, so the file is complete
    // on disk before nginx starts. The same holds for nginx.conf below.
    std::ofstream(folder_ / "golvia.conf")
        << pointed_at(read_file(std::filesystem::path(GOLVIA_DEPLOY_DIR) / "nginx" / "golvia.conf"), first, second,
                      port_);

    const std::string dir = folder_.string();
    // The workers run as root when the test does, so that they can write
    // the temporary files of large answers into this folder.
    std::ofstream(folder_ / "nginx.conf") << "daemon off;\n"
                                          << "worker_processes 2;\n"
                                          << "user root;\n"
                                          << "pid " << dir << "/nginx.pid;\n"
                                          << "error_log " << dir << "/error.log;\n"
                                          << "events { worker_connections 1024; }\n"
                                          << "http {\n"
                                          << "  access_log off;\n"
                                          << "  client_body_temp_path " << dir << "/client_body;\n"
                                          << "  proxy_temp_path " << dir << "/proxy;\n"
                                          << "  fastcgi_temp_path " << dir << "/fastcgi;\n"
                                          << "  uwsgi_temp_path " << dir << "/uwsgi;\n"
                                          << "  scgi_temp_path " << dir << "/scgi;\n"
                                          << "  include " << dir << "/golvia.conf;\n"
                                          << "}\n";
    // "daemon off" in the main file keeps nginx as this direct child, so that running() and the
    // signals concern nginx itself. The -e option names the error log for messages that come
    // before the configuration is read.
    process_ = std::make_unique<child_process>(
        std::vector<std::string>{program, "-p", dir, "-c", dir + "/nginx.conf", "-e", dir + "/error.log"},
        folder_ / "stderr.log");
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    // A successful connection is the sign of readiness. Checking running() as well ends the wait
    // at once when nginx exits over a bad configuration, instead of after 10 seconds.
    while (!client_socket::connect(port_)) {
        if (!process_->running() || std::chrono::steady_clock::now() >= deadline) {
            throw std::runtime_error("nginx did not start:\n" + read_file(folder_ / "stderr.log") + error_log());
        }
        std::this_thread::sleep_for(10ms);
    }
}

nginx_front::~nginx_front() {
    // SIGTERM is nginx's fast stop.
    process_->send_signal(SIGTERM);
    // The wait is bounded so that a hanging nginx cannot hang the test run; after 10 seconds it is
    // killed.
    if (!process_->wait_exit(10s)) {
        process_->send_signal(SIGKILL);
    }
    process_.reset();
    std::error_code ec;
    // The overload with an error code does not throw on a failed removal, which would end the
    // program from inside a destructor.
    std::filesystem::remove_all(folder_, ec);
}

std::string nginx_front::error_log() const { return read_file(folder_ / "error.log"); }

}  // namespace reliability
