#include "server/front/access_log.hpp"

#include <cerrno>
#include <cstring>
#include <ctime>
#include <stdexcept>

namespace server {

namespace {

std::string quoted(std::string_view text) {
    if (text.empty()) {
        return "\"-\"";
    }
    std::string out = "\"";
    for (unsigned char c : text) {
        if (c == '"' || c == '\\' || c < 0x20 || c == 0x7f) {
            char escaped[5];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", c);
            out += escaped;
        } else {
            out.push_back(static_cast<char>(c));
        }
    }
    out.push_back('"');
    return out;
}

std::string log_time(std::chrono::system_clock::time_point time) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(time);
    std::tm local{};
    localtime_r(&seconds, &local);
    char buffer[40];
    const std::size_t length = std::strftime(buffer, sizeof buffer, "[%d/%b/%Y:%H:%M:%S %z]", &local);
    return std::string(buffer, length);
}

std::string combined_line(const access_entry& entry) {
    return entry.client + " - - " + log_time(entry.time) + " " + quoted(entry.request_line) + " " +
           std::to_string(entry.status) + " " +
           (entry.body_bytes == 0 ? std::string("-") : std::to_string(entry.body_bytes)) + " " +
           quoted(entry.referer) + " " + quoted(entry.user_agent);
}

// Seconds with three decimals, such as "0.012".
std::string seconds_text(std::chrono::steady_clock::duration time) {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(time).count();
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%lld.%03lld", static_cast<long long>(ms / 1000),
                  static_cast<long long>(ms % 1000));
    return buffer;
}

void append_timed_fields(std::string& line, const access_entry& entry) {
    line.append(" ").append(seconds_text(std::chrono::steady_clock::now() - entry.started)).append(" ");
    line.append(entry.upstream_time ? seconds_text(*entry.upstream_time) : std::string("-"));
    if (entry.degraded) {
        line.append(" degraded=").append(platform::names_of(*entry.degraded).label);
    }
}

bool is_timed(std::string_view format) {
    if (format != "combined" && format != "timed") {
        throw std::runtime_error("unknown access log format " + std::string(format));
    }
    return format == "timed";
}

}  // namespace

access_log::access_log(std::string_view sink, std::string_view format) { configure(sink, format); }

access_log::~access_log() {
    if (out_ && out_ != stderr) {
        std::fclose(out_);
    }
}

void access_log::configure(std::string_view sink, std::string_view format) {
    const bool timed = is_timed(format);
    std::FILE* out = nullptr;
    std::string path;
    if (sink == "stderr") {
        out = stderr;
    } else if (sink.starts_with("file:")) {
        path = sink.substr(5);
        out = std::fopen(path.c_str(), "a");
        if (!out) {
            throw std::runtime_error("cannot open access log file " + path + ": " + std::strerror(errno));
        }
    }
    std::lock_guard lock(mutex_);
    if (out_ && out_ != stderr) {
        std::fclose(out_);
    }
    out_ = out;
    path_ = std::move(path);
    timed_ = timed;
    enabled_.store(out_ != nullptr, std::memory_order_relaxed);
}

void access_log::reopen() {
    std::lock_guard lock(mutex_);
    if (path_.empty()) {
        return;
    }
    std::FILE* out = std::fopen(path_.c_str(), "a");
    if (!out) {
        throw std::runtime_error("cannot open access log file " + path_ + ": " + std::strerror(errno));
    }
    std::fclose(out_);
    out_ = out;
}

void access_log::record(const access_entry& entry) {
    if (!enabled()) {
        return;
    }
    std::string line = combined_line(entry);
    std::lock_guard lock(mutex_);
    if (!out_) {
        return;  // turned off meanwhile
    }
    if (timed_) {
        append_timed_fields(line, entry);
    }
    line.push_back('\n');
    std::fwrite(line.data(), 1, line.size(), out_);
    std::fflush(out_);
}

}  // namespace server
