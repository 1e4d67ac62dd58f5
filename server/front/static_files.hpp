#pragma once
// The site's static assets, served from the document root. The path has
// been decoded and checked by read_target; here it is opened beneath the
// root, which is held open from the start: the kernel resolves it
// (openat2 with RESOLVE_BENEATH), following symbolic links only while they
// stay under the root. Where the kernel cannot, the path is resolved with
// every symbolic link followed and must land under the root. Whatever
// would leave the root, is not a regular file (folders are never listed)
// or does not exist is not found.

#include <string>
#include <string_view>

#include "server/http/answer.hpp"

namespace server {

class static_files {
public:
    explicit static_files(const std::string& docroot);
    ~static_files();
    static_files(const static_files&) = delete;
    static_files& operator=(const static_files&) = delete;

    // The file at `path` (GET form), 304 when it has not changed since
    // `if_modified_since`, or 404.
    answer serve(std::string_view path, std::string_view if_modified_since) const;

private:
    // A descriptor of what `path` names under the root, or -1.
    int open_under_root(std::string_view path) const;

    int root_ = -1;            // opened as a path, for lookups beneath it
    bool beneath_ = true;      // the kernel resolves paths beneath the root
    std::string root_prefix_;  // the resolved root, ending in "/", where the kernel does not
                               // resolve beneath it or a link on the way leaves it
};

}  // namespace server
