// A slow upstream for the latency benchmarks: serves the files of a folder
// over HTTP/1.1 on a loopback port, each answer sent only after a fixed
// delay, as a far-away score site would. The delay is a timer, so any
// number of requests wait at once on a few threads. A path ending in "/"
// is the folder's index.html. It counts the requests it answers; GET
// /requests tells the count (and is not counted), so that a benchmark can
// work out the request rate the site puts on its upstream.
//
//   delayed_upstream --port PORT --root DIR [--delay-ms 100] [--threads 2]
//
// Runs until SIGINT or SIGTERM.

#include <atomic>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/signal_set.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using asio::ip::tcp;

namespace {

struct options {
    unsigned short port = 0;
    std::string root;
    std::chrono::milliseconds delay{100};
    unsigned threads = 2;
};

// The documents, read once at start: the benchmark measures the site, not
// this program's disk reads.
using documents = std::map<std::string, std::string, std::less<>>;

documents read_documents(const std::filesystem::path& root) {
    documents read;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        if (!entry.is_regular_file()) {
            continue;
        }
        std::ifstream in(entry.path(), std::ios::binary);
        std::ostringstream body;
        body << in.rdbuf();
        read.emplace("/" + std::filesystem::relative(entry.path(), root).generic_string(), body.str());
    }
    return read;
}

struct shared_state {
    const documents files;
    const std::chrono::milliseconds delay;
    std::atomic<unsigned long long> answered{0};
};

class connection : public std::enable_shared_from_this<connection> {
public:
    connection(tcp::socket socket, shared_state& state)
        : stream_(std::move(socket)), timer_(stream_.get_executor()), state_(state) {}

    void start() { read(); }

private:
    void read() {
        request_ = {};
        http::async_read(stream_, buffer_, request_, [self = shared_from_this()](beast::error_code ec, std::size_t) {
            if (!ec) {
                self->answer();
            }
        });
    }

    void answer() {
        const std::string_view target(request_.target().data(), request_.target().size());
        std::string path(target.substr(0, target.find('?')));
        if (path.ends_with('/')) {
            path += "index.html";  // a site's root page
        }
        response_ = {};
        response_.version(11);
        response_.keep_alive(request_.keep_alive());
        if (path == "/requests") {
            response_.result(http::status::ok);
            response_.body() = std::to_string(state_.answered.load()) + "\n";
            write();
            return;
        }
        const auto found = state_.files.find(path);
        if (found == state_.files.end()) {
            response_.result(http::status::not_found);
        } else {
            response_.result(http::status::ok);
            response_.set(http::field::content_type, "text/html");
            response_.body() = found->second;
        }
        ++state_.answered;
        timer_.expires_after(state_.delay);
        timer_.async_wait([self = shared_from_this()](beast::error_code ec) {
            if (!ec) {
                self->write();
            }
        });
    }

    void write() {
        response_.prepare_payload();
        http::async_write(stream_, response_, [self = shared_from_this()](beast::error_code ec, std::size_t) {
            if (!ec && self->response_.keep_alive()) {
                self->read();
            }
        });
    }

    beast::tcp_stream stream_;
    asio::steady_timer timer_;
    shared_state& state_;
    beast::flat_buffer buffer_;
    http::request<http::empty_body> request_;
    http::response<http::string_body> response_;
};

void accept(tcp::acceptor& acceptor, asio::io_context& io, shared_state& state) {
    acceptor.async_accept(asio::make_strand(io), [&](beast::error_code ec, tcp::socket socket) {
        if (ec) {
            return;
        }
        std::make_shared<connection>(std::move(socket), state)->start();
        accept(acceptor, io, state);
    });
}

options read_options(int argc, char** argv) {
    options chosen;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string_view flag = argv[i];
        const char* value = argv[i + 1];
        if (flag == "--port") {
            chosen.port = static_cast<unsigned short>(std::atoi(value));
        } else if (flag == "--root") {
            chosen.root = value;
        } else if (flag == "--delay-ms") {
            chosen.delay = std::chrono::milliseconds(std::atoi(value));
        } else if (flag == "--threads") {
            chosen.threads = static_cast<unsigned>(std::max(1, std::atoi(value)));
        }
    }
    return chosen;
}

}  // namespace

int main(int argc, char** argv) {
    const options chosen = read_options(argc, argv);
    if (chosen.root.empty()) {
        std::cerr << "usage: delayed_upstream --port PORT --root DIR [--delay-ms MS] [--threads N]\n";
        return 2;
    }
    shared_state state{read_documents(chosen.root), chosen.delay};
    asio::io_context io;
    // Loopback only: this program is a benchmark's stand-in upstream.
    tcp::acceptor acceptor(io, tcp::endpoint(asio::ip::make_address("127.0.0.1"), chosen.port));
    acceptor.listen(asio::socket_base::max_listen_connections);
    asio::signal_set stop(io, SIGINT, SIGTERM);
    stop.async_wait([&](beast::error_code, int) { io.stop(); });
    accept(acceptor, io, state);
    std::vector<std::thread> threads;
    for (unsigned i = 1; i < chosen.threads; ++i) {
        threads.emplace_back([&io] { io.run(); });
    }
    io.run();
    for (std::thread& t : threads) {
        t.join();
    }
    return 0;
}
