#include "server/static_files.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdlib>
#include <filesystem>

#include "server/http_date.hpp"

namespace server {

namespace {

struct file_type {
    std::string_view extension;
    std::string_view content_type;
};

constexpr file_type file_types[] = {
    {".html", "text/html"},
    {".htm", "text/html"},
    {".css", "text/css"},
    {".js", "application/javascript"},
    {".gif", "image/gif"},
    {".jpg", "image/jpeg"},
    {".jpeg", "image/jpeg"},
    {".png", "image/png"},
    {".swf", "application/x-shockwave-flash"},
    {".xml", "text/xml"},
    {".ico", "image/x-icon"},
    {".txt", "text/plain"},
};

std::string_view content_type_of(std::string_view path) {
    for (const file_type& type : file_types) {
        if (path.size() >= type.extension.size() &&
            std::equal(type.extension.rbegin(), type.extension.rend(), path.rbegin(),
                       [](char a, char b) { return a == std::tolower(static_cast<unsigned char>(b)); })) {
            return type.content_type;
        }
    }
    return "application/octet-stream";
}

std::string resolved_path(const std::string& path) {
    char resolved[PATH_MAX];
    return realpath(path.c_str(), resolved) ? std::string(resolved) : std::string();
}

}  // namespace

static_files::static_files(const std::string& docroot)
    : root_prefix_(std::filesystem::weakly_canonical(std::filesystem::absolute(docroot)).string()) {
    if (!root_prefix_.ends_with('/')) {
        root_prefix_.push_back('/');
    }
}

answer static_files::serve(std::string_view path, std::string_view if_modified_since) const {
    const std::string real = resolved_path(root_prefix_ + std::string(path.substr(1)));
    struct stat status {};
    if (real.size() <= root_prefix_.size() || !real.starts_with(root_prefix_) || stat(real.c_str(), &status) != 0 ||
        !S_ISREG(status.st_mode)) {
        return error_answer(http::status::not_found);
    }
    const std::optional<std::time_t> since = parse_http_date(if_modified_since);
    if (since && status.st_mtime <= *since) {
        answer unchanged;
        unchanged.status = http::status::not_modified;
        unchanged.last_modified = status.st_mtime;
        return unchanged;
    }
    boost::beast::error_code ec;
    open_file file{{}, static_cast<std::uint64_t>(status.st_size)};
    file.file.open(real.c_str(), boost::beast::file_mode::scan, ec);
    if (ec) {
        return error_answer(http::status::not_found);
    }
    answer served;
    served.content_type = std::string(content_type_of(path));
    served.last_modified = status.st_mtime;
    served.body = std::move(file);
    return served;
}

}  // namespace server
