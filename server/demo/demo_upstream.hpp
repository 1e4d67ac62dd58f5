#pragma once
// The bundled demo upstream: a sample score site and odds site on a second
// loopback listener with threads of its own, so that it answers page
// fetches however busy the site's own threads are. Its documents are this
// project's own, in GBK, and move on over time from a fixed seed.

#include <memory>
#include <string>
#include <string_view>

namespace server::demo {

class demo_upstream {
public:
    // Its score pages name their host `shown_host`, as a real upstream's
    // pages name theirs. `address` is "HOST:PORT"; port 0 picks a free one.
    explicit demo_upstream(std::string shown_host, const std::string& address = "127.0.0.1:0");
    ~demo_upstream();
    demo_upstream(const demo_upstream&) = delete;
    demo_upstream& operator=(const demo_upstream&) = delete;

    // The base address of the upstream site named `site` (a row of
    // platform::upstream_sites): "http://127.0.0.1:PORT/SITE/".
    std::string site_base(std::string_view site) const;

private:
    struct impl;
    std::unique_ptr<impl> impl_;
};

}  // namespace server::demo
