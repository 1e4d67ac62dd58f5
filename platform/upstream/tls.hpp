#pragma once
// TLS towards the upstream hosts of one I/O thread: the client context,
// made at the first https fetch (reading the system's certificate store
// costs each thread milliseconds that a site on http upstreams need not
// spend), and the set-up of a new connection's handshake: the host name
// sent for the host's certificate and, unless the fetch setting turns the
// check off, the certificate checked against the system's store and the
// host name (or address) the fetch asked for.

#include <optional>
#include <string>

#include <boost/asio/ssl.hpp>

#include "platform/io/loop_types.hpp"

namespace platform {

class upstream_tls {
public:
    boost::asio::ssl::context& context();

    static void prepare(boost::asio::ssl::stream<loop_socket&>& stream, const std::string& host, bool verify);

private:
    std::optional<boost::asio::ssl::context> context_;
};

}  // namespace platform
