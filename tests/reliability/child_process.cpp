/*
 * Starts a program with fork and execve and follows it to its end. The constructor sets pid_, and
 * wait_exit polls waitpid on it until the child has ended or the time is up. A child can be reaped
 * only once, so its status is kept in exit_status_; running() and the destructor go through
 * wait_exit and rely on that.
 */
#include "tests/reliability/child_process.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>
#include <thread>

extern char** environ;

namespace reliability {

using std::chrono::milliseconds;
using std::chrono::steady_clock;

child_process::child_process(const std::vector<std::string>& argv, const std::filesystem::path& error_file, int out,
                             std::optional<rlim_t> open_files, const std::vector<std::string>& environment) {
    // Everything the child needs is made before fork: after it, the child
    // only redirects, sets its limit and execs.
    std::vector<char*> args;
    for (const std::string& arg : argv) {
        args.push_back(const_cast<char*>(arg.c_str()));
    }
    args.push_back(nullptr);
    std::vector<char*> variables;
    for (char** variable = environ; *variable; ++variable) {
        variables.push_back(*variable);
    }
    for (const std::string& variable : environment) {
        variables.push_back(const_cast<char*>(variable.c_str()));
    }
    variables.push_back(nullptr);
    const std::string error_path = error_file.string();
    rlimit files{};
    getrlimit(RLIMIT_NOFILE, &files);
    if (open_files) {
        // Only the soft limit changes. A value above the inherited hard limit makes setrlimit
        // fail, and the child then ends with 127.
        files.rlim_cur = *open_files;
    }
    pid_ = fork();
    if (pid_ < 0) {
        throw std::runtime_error("cannot start " + argv.front());
    }
    if (pid_ == 0) {
        // The test's own sockets stay with the test: a child holding a copy
        // would keep connections open that the test closed.
        const int output = out >= 0 ? out : open("/dev/null", O_WRONLY);
        const int error = open(error_path.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        // The redirections must come before close_range, which closes every descriptor from 3 up,
        // `out` and the error file included.
        if (output < 0 || error < 0 || dup2(output, STDOUT_FILENO) < 0 || dup2(error, STDERR_FILENO) < 0 ||
            close_range(3, ~0u, 0) != 0 || setrlimit(RLIMIT_NOFILE, &files) != 0) {
            // _exit skips the exit handlers and unwritten buffers that the child copied from the
            // test.
            _exit(127);
        }
        execve(args.front(), args.data(), variables.data());
        _exit(127);
    }
}

child_process::~child_process() {
    if (running()) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
}

void child_process::send_signal(int signal) { kill(pid_, signal); }

std::optional<int> child_process::wait_exit(milliseconds limit) {
    const steady_clock::time_point deadline = steady_clock::now() + limit;
    // A limit of 0 still asks waitpid once, which is what running() needs.
    while (!exit_status_) {
        int status = 0;
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            // A program that exits with 3 gives 3; one ended by SIGKILL (9) gives 137.
            exit_status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        } else if (steady_clock::now() >= deadline) {
            break;
        } else {
            std::this_thread::sleep_for(milliseconds(10));
        }
    }
    return exit_status_;
}

bool child_process::running() { return !wait_exit(milliseconds(0)); }

}  // namespace reliability
