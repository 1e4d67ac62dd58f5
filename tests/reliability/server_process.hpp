#pragma once
// golvia-server as an operator runs it: a process of its own started with a
// settings file, listening on an ephemeral loopback port unless the
// settings name one, stopped by a signal. Its standard error (sanitizer
// reports) and its event log go to files that a test reads.

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tests/reliability/child_process.hpp"

namespace reliability {

// Settings file keys with their values written as TOML ("\"text\"", "30").
using settings_lines = std::vector<std::pair<std::string, std::string>>;

// A TOML text value.
std::string toml_text(const std::string& text);

// The upstream score and odds sites at `base` + "score/" and + "odds/".
settings_lines site_at(const std::string& base);

// Only a build without sanitizers shows in its memory what the server
// holds: a sanitizer keeps freed memory aside for a while and shadows what
// is in use.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
inline constexpr bool memory_shows_what_is_held = false;
#elif defined(__has_feature)
inline constexpr bool memory_shows_what_is_held = !__has_feature(address_sanitizer) && !__has_feature(thread_sanitizer);
#else
inline constexpr bool memory_shows_what_is_held = true;
#endif

// The static file every test site holds, and its content.
inline constexpr const char* static_path = "/style.css";
inline constexpr const char* static_content = "body { color: #333; }\n";

class server_process {
public:
    // `settings` come after docroot and event_log, and may set every other
    // key. `open_files` is the soft limit of open files the server starts
    // with (the test's own when not given); `environment` ("NAME=VALUE")
    // comes on top of the test's own.
    explicit server_process(const settings_lines& settings, std::optional<rlim_t> open_files = std::nullopt,
                            const std::vector<std::string>& environment = {});
    // A server still running is stopped with SIGTERM and must end with
    // status 0: a sanitizer finding at exit shows there.
    ~server_process();
    server_process(const server_process&) = delete;
    server_process& operator=(const server_process&) = delete;

    unsigned short port() const { return port_; }
    // The admin endpoints' port, when the settings set admin_listen.
    std::optional<unsigned short> admin_port() const { return admin_port_; }
    void send_signal(int signal) { process_->send_signal(signal); }
    std::optional<int> wait_exit(std::chrono::milliseconds limit) { return process_->wait_exit(limit); }
    bool running() { return process_->running(); }

    // Resident memory now and at its peak, in KiB, from /proc.
    std::size_t resident_kib() const;
    std::size_t peak_resident_kib() const;

    std::string error_output() const;
    // The event log's lines so far.
    std::vector<std::string> event_log() const;

    // The server's folder: settings.toml, event.log (its event log) and
    // site/ (its document root).
    const std::filesystem::path& folder() const { return folder_; }
    // Writes its settings file anew, as the constructor did, for a reload.
    void rewrite_settings(const settings_lines& settings);

private:
    std::filesystem::path folder_;
    std::unique_ptr<child_process> process_;
    unsigned short port_ = 0;
    std::optional<unsigned short> admin_port_;
};

}  // namespace reliability
