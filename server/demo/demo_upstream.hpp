#pragma once
// The bundled demo upstream: a sample score site and odds site on a second
// loopback listener with threads of its own, so that it answers page
// fetches however busy the site's own threads are. Its documents are this
// project's own, in GBK, and move on over time from a fixed seed.

#include <memory>
#include <string>

namespace server::demo {

class demo_upstream {
public:
    // `address` is "HOST:PORT"; port 0 picks a free one.
    explicit demo_upstream(const std::string& address = "127.0.0.1:0");
    ~demo_upstream();
    demo_upstream(const demo_upstream&) = delete;
    demo_upstream& operator=(const demo_upstream&) = delete;

    std::string score_site_base() const;  // "http://127.0.0.1:PORT/score/"
    std::string odds_site_base() const;   // "http://127.0.0.1:PORT/odds/"

private:
    struct impl;
    std::unique_ptr<impl> impl_;
};

}  // namespace server::demo
