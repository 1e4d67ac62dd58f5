#pragma once
// A program the test starts as a process of its own, with its standard
// error in a file, and ends by a signal.

#include <sys/resource.h>
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace reliability {

class child_process {
public:
    // Standard output goes to `out` (a descriptor of the test's, such as a
    // pipe) or nowhere. `open_files` is the soft limit of open files the
    // program starts with (the test's own when not given). `environment`
    // ("NAME=VALUE") comes on top of the test's own.
    child_process(const std::vector<std::string>& argv, const std::filesystem::path& error_file, int out = -1,
                  std::optional<rlim_t> open_files = std::nullopt, const std::vector<std::string>& environment = {});
    // A process still running is killed.
    ~child_process();
    child_process(const child_process&) = delete;
    child_process& operator=(const child_process&) = delete;

    pid_t pid() const { return pid_; }
    void send_signal(int signal);
    // The exit status once the process has ended within `limit`; a process
    // ended by a signal gives 128 + the signal number.
    std::optional<int> wait_exit(std::chrono::milliseconds limit);
    bool running();

private:
    pid_t pid_ = -1;
    std::optional<int> exit_status_;
};

}  // namespace reliability
