#include "server/front/static_files.hpp"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <filesystem>

#include "platform/text/ascii_case.hpp"
#include "server/http/date.hpp"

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
            platform::ascii_iequals(path.substr(path.size() - type.extension.size()), type.extension)) {
            return type.content_type;
        }
    }
    return "application/octet-stream";
}

// Opened without waiting (a FIFO would block) and never as the process's
// terminal; what is not a regular file is refused after fstat.
constexpr int read_flags = O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;

int open_beneath(int root, const char* relative, std::uint64_t flags) {
    open_how how{};
    how.flags = flags;
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
    return static_cast<int>(syscall(SYS_openat2, root, relative, &how, sizeof how));
}

// Kernels before 5.6 have no openat2; a sandbox's filter of system calls
// may answer EPERM for it instead.
bool kernel_opens_beneath(int root) {
    const int probe = open_beneath(root, ".", O_PATH | O_CLOEXEC);
    if (probe >= 0) {
        close(probe);
        return true;
    }
    return errno != ENOSYS && errno != EPERM;
}

std::string resolved_path(const std::string& path) {
    char resolved[PATH_MAX];
    return realpath(path.c_str(), resolved) ? std::string(resolved) : std::string();
}

}  // namespace

static_files::static_files(const std::string& docroot)
    : root_(open(docroot.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC)),
      beneath_(kernel_opens_beneath(root_)),
      root_prefix_(std::filesystem::weakly_canonical(std::filesystem::absolute(docroot)).string()) {
    if (!root_prefix_.ends_with('/')) {
        root_prefix_.push_back('/');
    }
}

static_files::~static_files() {
    if (root_ >= 0) {
        close(root_);
    }
}

int static_files::open_under_root(std::string_view path) const {
    // Relative to the root however many slashes the path starts with.
    const std::size_t start = path.find_first_not_of('/');
    if (start == std::string_view::npos) {
        return -1;
    }
    const std::string_view relative = path.substr(start);
    if (beneath_) {
        char name[PATH_MAX];
        if (relative.size() >= sizeof name) {
            return -1;  // too long for any lookup
        }
        relative.copy(name, relative.size());
        name[relative.size()] = '\0';
        const int opened = open_beneath(root_, name, read_flags);
        // EXDEV: a link on the way leaves the root or names it by its
        // absolute path; one that ends beneath it all the same is served,
        // as a site's folder may hold such links.
        if (opened >= 0 || errno != EXDEV) {
            return opened;
        }
    }
    const std::string real = resolved_path(root_prefix_ + std::string(relative));
    if (real.size() <= root_prefix_.size() || !real.starts_with(root_prefix_)) {
        return -1;
    }
    return open(real.c_str(), read_flags);
}

answer static_files::serve(std::string_view path, std::string_view if_modified_since) const {
    open_file file;
    file.file.native_handle(open_under_root(path));
    struct stat status {};
    if (!file.file.is_open() || fstat(file.file.native_handle(), &status) != 0 || !S_ISREG(status.st_mode)) {
        return error_answer(http::status::not_found);
    }
    const std::optional<std::time_t> since = parse_http_date(if_modified_since);
    if (since && status.st_mtime <= *since) {
        answer unchanged;
        unchanged.status = http::status::not_modified;
        unchanged.last_modified = status.st_mtime;
        return unchanged;
    }
    file.size = static_cast<std::uint64_t>(status.st_size);
    answer served;
    served.content_type = std::string(content_type_of(path));
    served.last_modified = status.st_mtime;
    served.body = std::move(file);
    return served;
}

}  // namespace server
