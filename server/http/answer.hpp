#pragma once
// What the server answers a request with: a status, the header lines that
// belong to the answer, and a body that is a short error text, a page's
// bytes in parts, a file from the document root, or nothing (304). A page
// written without one of its upstream documents is degraded: it goes out
// as written, but no cache may keep it. The
// connection writes the head itself, with its status line, Connection and
// Date, into a buffer it keeps from one answer to the next, and sends head
// and body in one gathered write.

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include <boost/beast/core/file_posix.hpp>
#include <boost/beast/http/status.hpp>

#include "platform/host/page_bytes.hpp"
#include "platform/upstream/fetch_outcome.hpp"

namespace server {

namespace http = boost::beast::http;

// A regular file opened for reading, and its size when it was opened.
struct open_file {
    boost::beast::file_posix file;
    std::uint64_t size = 0;
};

struct answer {
    http::status status = http::status::ok;
    std::optional<std::string> content_type;  // none for 304
    std::optional<std::time_t> last_modified;
    std::string_view allow;  // no Allow when empty
    std::optional<platform::fetch_outcome> degraded;  // the page's first failed upstream fetch
    // No body at all: no Content-Length either.
    std::variant<std::monostate, std::string, platform::page_bytes, open_file> body;

    std::uint64_t body_size() const;
};

// Beast of Boost 1.74 hands out its own string_view.
inline std::string_view std_view(boost::beast::string_view text) { return {text.data(), text.size()}; }

// A short plain text that says what went wrong: "404 Not Found".
answer error_answer(http::status status);

// 405 with the methods that the path takes.
answer method_not_allowed(std::string_view allow);

// The head of an answer as it goes out, in the order of its lines:
//   HTTP/1.1 200 OK
//   Content-Type, Last-Modified, Content-Length, Allow (those it has)
//   Cache-Control: no-store (a degraded page)
//   Connection: close (1.1 closing) or keep-alive (1.0 kept alive)
//   Date
class answer_head {
public:
    // Valid until the next write.
    std::string_view write(const answer& full, unsigned version, bool keep_alive);

private:
    std::string text_;
};

}  // namespace server
