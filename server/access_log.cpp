#include "server/access_log.hpp"

#include <ctime>
#include <stdexcept>

namespace server {

namespace {

std::string quoted(std::string_view text) {
    if (text.empty()) {
        return "\"-\"";
    }
    std::string out = "\"";
    // Read as unsigned so that bytes from 0x80 up pass unchanged; as negative values they would
    // count as below 0x20. A line feed becomes \x0A, so a quoted field cannot break the line in
    // two.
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
    std::string line = entry.client + " - - " + log_time(entry.time) + " " + quoted(entry.request_line) + " " +
                       std::to_string(entry.status) + " " +
                       (entry.body_bytes == 0 ? std::string("-") : std::to_string(entry.body_bytes)) + " " +
                       quoted(entry.referer) + " " + quoted(entry.user_agent) + "\n";
    return line;
}

}  // namespace

access_log::access_log(std::string_view sink) {
    if (sink == "stderr") {
        out_ = stderr;
    } else if (sink.starts_with("file:")) {
        const std::string path(sink.substr(5));
        out_ = std::fopen(path.c_str(), "a");
        if (!out_) {
            throw std::runtime_error("cannot open access log file " + path);
        }
        owns_file_ = true;
    }
}

access_log::~access_log() {
    if (owns_file_) {
        std::fclose(out_);
    }
}

void access_log::record(const access_entry& entry) {
    if (!out_) {
        return;
    }
    const std::string line = combined_line(entry);
    std::lock_guard lock(mutex_);
    std::fwrite(line.data(), 1, line.size(), out_);
    std::fflush(out_);
}

}  // namespace server
