#pragma once
// Sockets, timers and name lookups bound to an I/O thread's own loop: each
// operation reaches the loop through its concrete executor, not through a
// type-erased one that it would copy and ask again. The client connections
// of the front and the upstream connections both are of these types.

#include <chrono>

#include <boost/asio/basic_stream_socket.hpp>
#include <boost/asio/basic_waitable_timer.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/basic_resolver.hpp>
#include <boost/asio/ip/tcp.hpp>

namespace platform {

using loop_executor = boost::asio::io_context::executor_type;
using loop_socket = boost::asio::basic_stream_socket<boost::asio::ip::tcp, loop_executor>;
using loop_timer = boost::asio::basic_waitable_timer<std::chrono::steady_clock,
                                                     boost::asio::wait_traits<std::chrono::steady_clock>, loop_executor>;
using loop_resolver = boost::asio::ip::basic_resolver<boost::asio::ip::tcp, loop_executor>;

}  // namespace platform
