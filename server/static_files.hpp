#pragma once
// The site's static assets, served from the document root. The path has
// been decoded and checked by read_target; here it is resolved with every
// symbolic link followed, and whatever resolves outside the root, is not a
// regular file (folders are never listed) or does not exist is not found.

#include <string>
#include <string_view>

#include "server/answer.hpp"

namespace server {

class static_files {
public:
    explicit static_files(const std::string& docroot);

    // The file at `path` (GET form), 304 when it has not changed since
    // `if_modified_since`, or 404.
    answer serve(std::string_view path, std::string_view if_modified_since) const;

private:
    std::string root_prefix_;  // the resolved root, ending in "/"
};

}  // namespace server
