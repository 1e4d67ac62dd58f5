#pragma once
// One connection to an upstream host: its socket, with TLS on top for an
// https host, the bytes read past the last response, and the memory its
// reads and writes take their handlers from. A connection serves many
// fetches, one after another; bytes that come past a response answer no
// request of ours (a late response, an idle timeout's 408, another
// protocol) and would be read as the next request's response, so a
// connection is looked at for them before it is kept and before it is
// used again.

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core/flat_buffer.hpp>

#include "platform/io/handler_memory.hpp"
#include "platform/io/loop_types.hpp"

namespace platform {

// The parser reads no more than the buffer capacity it finds: a response's
// head and a small body come in one read.
inline constexpr std::size_t head_read_bytes = 4096;

struct upstream_connection {
    upstream_connection(boost::asio::io_context& io, boost::asio::ssl::context* tls) : socket(io.get_executor()) {
        if (tls) {
            secure.emplace(socket, *tls);
        }
        buffer.reserve(head_read_bytes);
    }

    // Reads and writes go through TLS where the host has it.
    template <class Use>
    void with_stream(Use&& use) {
        if (secure) {
            use(*secure);
        } else {
            use(socket);
        }
    }

    // Nothing past the last response in the connection's own buffers (and
    // TLS's).
    bool nothing_buffered();
    // Nothing in the kernel's either: no bytes and no close.
    bool nothing_received();

    // Before the socket, whose reads and writes may use it until it closes.
    handler_memory memory;
    loop_socket socket;
    std::optional<boost::asio::ssl::stream<loop_socket&>> secure;
    boost::beast::flat_buffer buffer;
    std::string request;  // kept, so that its capacity serves the next request
    std::chrono::steady_clock::time_point idle_since;
    char peeked;  // where the idle watch peeks
};

}  // namespace platform
