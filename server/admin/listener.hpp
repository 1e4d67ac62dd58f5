#pragma once
// The operator's endpoints, on a listener of their own (admin_listen) that
// never shares the public port, served by a thread of their own so that a
// site busy with its pages still answers its health checks at once:
//
//   GET /healthz   200 "ok" while the server runs
//   GET /readyz    200 while the site accepts requests; 503 from the moment
//                  a stop begins, so that a load balancer drains it first
//   GET /metrics   every figure, in the Prometheus text format (metrics_text.hpp)
//
// HEAD answers as GET without the body; other methods get 405, other paths 404.
// A request must come whole within 2 s of its connection or of the answer
// before it; past 512 connections a new one closes the one idle longest,
// so that held or trickling connections never keep a probe out.

#include <memory>

#include <boost/asio/ip/tcp.hpp>

#include "server/front/web_server.hpp"

namespace server {

class admin_listener {
public:
    // Listens from construction on; a bad or taken address is thrown as
    // boost::system::system_error.
    admin_listener(const boost::asio::ip::tcp::endpoint& endpoint, const web_server& site);
    ~admin_listener();
    admin_listener(const admin_listener&) = delete;
    admin_listener& operator=(const admin_listener&) = delete;

    unsigned short port() const;

private:
    struct parts;
    std::unique_ptr<parts> parts_;
};

}  // namespace server
