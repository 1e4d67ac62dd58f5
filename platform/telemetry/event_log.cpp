#include "platform/telemetry/event_log.hpp"

#include "platform/codec/codec.hpp"

#include <syslog.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <map>
#include <mutex>
#include <stdexcept>
#include <utility>

namespace platform {

namespace {

enum class sink_kind { standard_error, system_log, file, memory };

struct log_state {
    std::mutex mutex;
    sink_kind kind = sink_kind::standard_error;
    std::FILE* file = nullptr;
    std::string path;  // of the file sink
    std::vector<std::string> memory;
    std::map<std::optional<std::int32_t>, std::uint64_t> errors;
};

log_state& state() {
    static log_state s;
    return s;
}

struct level {
    const char* name;
    int priority;  // syslog's
};

constexpr level error_level{"error", LOG_ERR};
constexpr level warning_level{"warning", LOG_WARNING};
constexpr level notice_level{"notice", LOG_NOTICE};

// CR and LF would split an entry over lines.
std::string one_line(std::string_view text) {
    std::string out;
    for (char c : text) {
        if (c == '\r') {
            out += "\\r";
        } else if (c == '\n') {
            out += "\\n";
        } else {
            out.push_back(c);
        }
    }
    return out;
}

std::string timestamp() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char buffer[40];
    const std::string_view written(buffer, std::strftime(buffer, sizeof buffer, "%Y-%m-%dT%H:%M:%S%z", &local));
    // ISO 8601 writes the offset as +hh:mm.
    const std::size_t minutes = written.size() >= 5 ? written.size() - 2 : written.size();
    std::string text(written.substr(0, minutes));
    if (minutes < written.size()) {
        text.append(":").append(written.substr(minutes));
    }
    return text;
}

std::FILE* open_log_file(const std::string& path) {
    std::FILE* file = std::fopen(path.c_str(), "a");
    if (!file) {
        throw std::runtime_error("cannot open event log file " + path + ": " + std::strerror(errno));
    }
    return file;
}

void write_entry(const level& at, std::string_view utf8_text) {
    std::string entry = one_line(utf8_text);
    log_state& s = state();
    std::lock_guard lock(s.mutex);
    switch (s.kind) {
    case sink_kind::standard_error:
        std::fprintf(stderr, "%s %s %s\n", timestamp().c_str(), at.name, entry.c_str());
        break;
    case sink_kind::system_log:
        syslog(at.priority, "%s", entry.c_str());
        break;
    case sink_kind::file:
        std::fprintf(s.file, "%s %s %s\n", timestamp().c_str(), at.name, entry.c_str());
        std::fflush(s.file);
        break;
    case sink_kind::memory:
        s.memory.push_back(std::move(entry));
        break;
    }
}

}  // namespace

void configure_event_log(std::string_view sink) {
    // The new sink is made ready first: a sink that cannot be used leaves
    // the current one in place.
    sink_kind kind;
    std::FILE* file = nullptr;
    std::string path;
    if (sink == "stderr") {
        kind = sink_kind::standard_error;
    } else if (sink == "syslog") {
        kind = sink_kind::system_log;
        openlog("golvia-server", LOG_PID, LOG_USER);
    } else if (sink == "memory") {
        kind = sink_kind::memory;
    } else if (sink.substr(0, 5) == "file:" && sink.size() > 5) {
        path = sink.substr(5);
        file = open_log_file(path);
        kind = sink_kind::file;
    } else {
        throw std::runtime_error("unknown event log sink " + std::string(sink));
    }
    log_state& s = state();
    std::lock_guard lock(s.mutex);
    if (s.file) {
        std::fclose(s.file);
    }
    s.kind = kind;
    s.file = file;
    s.path = std::move(path);
    s.memory.clear();
}

void reopen_event_log() {
    log_state& s = state();
    std::lock_guard lock(s.mutex);
    if (s.kind != sink_kind::file) {
        return;
    }
    std::FILE* file = open_log_file(s.path);
    std::fclose(s.file);
    s.file = file;
}

void log_error(std::u16string_view text, std::optional<std::int32_t> number) {
    {
        log_state& s = state();
        std::lock_guard lock(s.mutex);
        ++s.errors[number];
    }
    write_entry(error_level, to_utf8(text));
}

void log_warning(std::string_view text) { write_entry(warning_level, text); }
void log_notice(std::string_view text) { write_entry(notice_level, text); }

std::vector<std::pair<std::optional<std::int32_t>, std::uint64_t>> error_counts() {
    log_state& s = state();
    std::lock_guard lock(s.mutex);
    return {s.errors.begin(), s.errors.end()};
}

std::vector<std::string> take_memory_entries() {
    log_state& s = state();
    std::lock_guard lock(s.mutex);
    return std::exchange(s.memory, {});
}

}  // namespace platform
