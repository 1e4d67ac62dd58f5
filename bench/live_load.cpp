// The load client of the live update benchmark, on Asio: it serves the
// upstream live page itself (so that it sees every poll), opens STREAMS
// live update streams to the site, changes a score every CHANGE_MS and
// measures, for every change and every stream, the delay from the poll that
// fetched the change to the change's arrival on the stream. It prints
// "open" once every stream has its whole state, and at the end one line:
//
//   LIVE streams=N changes=K delays=D p50_ms=.. p99_ms=.. max_ms=.. fetches_per_period=.. dropped=..
//
//   live_load --site-port P --upstream-port U [--streams 10000] [--seconds 30]
//             [--change-ms 2000] [--poll-ms 1000] [--sources 1] [--threads 1]
//
// The streams are spread over THREADS loops, and over SOURCES loopback
// source addresses (127.0.0.2 on) where one address has too few ports for
// them all.

#include <netinet/in.h>
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/read_until.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/write.hpp>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace asio = boost::asio;
using asio::ip::tcp;
using clock_type = std::chrono::steady_clock;

namespace {

struct options {
    unsigned short site_port = 0;
    unsigned short upstream_port = 0;
    int streams = 10000;
    int seconds = 30;
    int change_ms = 2000;
    int poll_ms = 1000;
    int sources = 1;
    int threads = 1;
};

// Streams that connect at the same moment, at most, on all loops together:
// the listen queue holds no more.
constexpr int connecting_at_once = 256;
// Score versions that the run may reach: one a change.
constexpr std::size_t most_versions = 100000;

// ---------------------------------------------------------------- the upstream

// The live page: two tables of matches, the first match's score counting
// up with each version.
std::string live_page(int version) {
    std::string rows[2];
    for (int m = 0; m < 40; ++m) {
        const std::string id = std::to_string(m + 1);
        const std::string score = m == 0 ? std::to_string(version) + "-0" : "0-0";
        // Even m goes to Tableone and odd m to Tabletwo, 20 rows each. The changing match is m ==
        // 0, so its score cell is sc_1, the id that stream::take searches for; the two must stay
        // in step.
        rows[m % 2] += "<tr lid='1'><td>12:00</td><td id='st_" + id + "'>30'</td><td>Home " + id + "</td><td id='sc_" +
                       id + "'><b>" + score + "</b></td><td>Away " + id + "</td></tr>\r\n";
    }
    return "<html><body><table id='Tableone'>" + rows[0] +
           "<tr id='theoneover'><td></td></tr></table><table id='Tabletwo'>" + rows[1] +
           "<tr id='thetwoover'><td></td></tr></table></body></html>";
}

// On the first loop, but for the moments each version was first served,
// which every loop reads.
struct upstream_state {
    int version = 0;
    std::string page = live_page(0);
    std::vector<std::atomic<clock_type::rep>> first_served = std::vector<std::atomic<clock_type::rep>>(most_versions);
    long fetches = 0;

    void served() {
        clock_type::rep never = 0;
        first_served[static_cast<std::size_t>(version)].compare_exchange_strong(
            never, clock_type::now().time_since_epoch().count());
    }
};

void serve_upstream(tcp::socket socket, upstream_state& state) {
    auto connection = std::make_shared<tcp::socket>(std::move(socket));
    auto buffer = std::make_shared<std::string>();
    auto answer = std::make_shared<std::string>();
    auto next = std::make_shared<std::function<void()>>();
    *next = [connection, buffer, answer, next, &state] {
        asio::async_read_until(*connection, asio::dynamic_buffer(*buffer), "\r\n\r\n",
                               [connection, buffer, answer, next, &state](boost::system::error_code ec, std::size_t n) {
                                   if (ec) {
                                       *next = nullptr;  // lets the connection go
                                       return;
                                   }
                                   const bool live_page = buffer->starts_with("GET /score/goal.html ");
                                   buffer->erase(0, n);
                                   std::string body = "listcount=40;";
                                   if (live_page) {
                                       ++state.fetches;
                                       state.served();
                                       body = state.page;
                                   }
                                   *answer = "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: " +
                                             std::to_string(body.size()) + "\r\n\r\n" + body;
                                   asio::async_write(*connection, asio::buffer(*answer),
                                                     [next](boost::system::error_code ec, std::size_t) {
                                                         if (!ec) {
                                                             (*next)();
                                                         } else {
                                                             *next = nullptr;
                                                         }
                                                     });
                               });
    };
    (*next)();
}

// Each accept starts the following one from its handler; after an error none is started and the
// upstream takes no more connections.
void accept_upstream(tcp::acceptor& acceptor, upstream_state& state) {
    acceptor.async_accept([&acceptor, &state](boost::system::error_code ec, tcp::socket socket) {
        if (!ec) {
            serve_upstream(std::move(socket), state);
            accept_upstream(acceptor, state);
        }
    });
}

// ---------------------------------------------------------------- the streams

struct load {
    options given;
    upstream_state upstream;
    std::atomic<int> with_state = 0;
    std::atomic<int> ended = 0;
};

// The streams of one loop.
struct shard {
    shard(load& l, int first, int count) : whole(l), next_to_open(first), end_of_share(first + count) {}
    void open_more();

    load& whole;
    asio::io_context io;
    int connecting = 0;
    int next_to_open;
    const int end_of_share;
    std::vector<double> delays_ms;
};

class stream : public std::enable_shared_from_this<stream> {
public:
    stream(shard& s, int number) : shard_(s), load_(s.whole), socket_(s.io), number_(number) {}

    void open() {
        if (!bind_source()) {
            fail();
            return;
        }
        socket_.async_connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), load_.given.site_port),
                              [self = shared_from_this()](boost::system::error_code ec) {
                                  if (ec) {
                                      self->fail();
                                      return;
                                  }
                                  self->request_ = "GET /live/events?edition=tc HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
                                  asio::async_write(self->socket_, asio::buffer(self->request_),
                                                    [self](boost::system::error_code ec, std::size_t) {
                                                        if (ec) {
                                                            self->fail();
                                                            return;
                                                        }
                                                        self->read_head();
                                                    });
                              });
    }

private:
    // 127.0.0.2 on, one address after the other; the port is picked at
    // connect, for the address and the site's port together.
    bool bind_source() {
        if (load_.given.sources <= 1) {
            return true;
        }
        boost::system::error_code ec;
        socket_.open(tcp::v4(), ec);
        const int defer_port = 1;
        setsockopt(socket_.native_handle(), IPPROTO_IP, IP_BIND_ADDRESS_NO_PORT, &defer_port, sizeof defer_port);
        const asio::ip::address_v4 source(asio::ip::make_address_v4("127.0.0.2").to_uint() +
                                          static_cast<unsigned>(number_ % load_.given.sources));
        socket_.bind(tcp::endpoint(source, 0), ec);
        return !ec;
    }

    void read_head() {
        asio::async_read_until(socket_, asio::dynamic_buffer(buffer_), "\r\n\r\n",
                               [self = shared_from_this()](boost::system::error_code ec, std::size_t n) {
                                   if (ec || !self->buffer_.starts_with("HTTP/1.1 200 ")) {
                                       self->fail();
                                       return;
                                   }
                                   self->buffer_.erase(0, n);
                                   --self->shard_.connecting;
                                   self->connected_ = true;
                                   self->shard_.open_more();
                                   self->read_event();
                               });
    }

    // An event ends at a blank line. take gets a view into the buffer, so the erase has to come
    // after it.
    void read_event() {
        asio::async_read_until(socket_, asio::dynamic_buffer(buffer_), "\n\n",
                               [self = shared_from_this()](boost::system::error_code ec, std::size_t n) {
                                   if (ec) {
                                       self->fail();
                                       return;
                                   }
                                   self->take(std::string_view(self->buffer_).substr(0, n));
                                   self->buffer_.erase(0, n);
                                   self->read_event();
                               });
    }

    void take(std::string_view e) {
        const auto arrived = clock_type::now();
        if (e.find("\nevent: state\n") != std::string_view::npos) {
            if (!has_state_) {
                has_state_ = true;
                ++load_.with_state;
            }
            return;
        }
        constexpr std::string_view marker = "\"sc_1\":\"<b>";
        const std::size_t at = e.find(marker);
        if (at == std::string_view::npos || e.find("event: change") == std::string_view::npos) {
            return;
        }
        const auto version = static_cast<std::size_t>(std::atoi(e.data() + at + marker.size()));
        const clock_type::rep served = version < most_versions ? load_.upstream.first_served[version].load() : 0;
        if (served != 0) {
            shard_.delays_ms.push_back(std::chrono::duration<double, std::milli>(
                                           arrived - clock_type::time_point(clock_type::duration(served)))
                                           .count());
        }
    }

    void fail() {
        if (!connected_) {
            --shard_.connecting;
            shard_.open_more();
        }
        ++load_.ended;
    }

    shard& shard_;
    load& load_;
    tcp::socket socket_;
    const int number_;
    std::string request_;
    std::string buffer_;
    bool connected_ = false;
    bool has_state_ = false;
};

void shard::open_more() {
    while (connecting < connecting_at_once / whole.given.threads && next_to_open < end_of_share) {
        ++connecting;
        std::make_shared<stream>(*this, next_to_open++)->open();
    }
}

options read_options(int argc, char** argv) {
    options o;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string name = argv[i];
        const int value = std::atoi(argv[i + 1]);
        if (name == "--site-port") {
            o.site_port = static_cast<unsigned short>(value);
        } else if (name == "--upstream-port") {
            o.upstream_port = static_cast<unsigned short>(value);
        } else if (name == "--streams") {
            o.streams = value;
        } else if (name == "--seconds") {
            o.seconds = value;
        } else if (name == "--change-ms") {
            o.change_ms = value;
        } else if (name == "--poll-ms") {
            o.poll_ms = value;
        } else if (name == "--sources") {
            o.sources = std::max(1, value);
        } else if (name == "--threads") {
            o.threads = std::max(1, value);
        }
    }
    if (o.site_port == 0 || o.upstream_port == 0) {
        std::cerr << "usage: live_load --site-port P --upstream-port U [--streams N] [--seconds S] "
                     "[--change-ms MS] [--poll-ms MS] [--sources N] [--threads N]\n";
        std::exit(2);
    }
    return o;
}

// Every stream holds a descriptor.
void allow_open_files_up_to_the_hard_limit() {
    rlimit files{};
    if (getrlimit(RLIMIT_NOFILE, &files) == 0) {
        // A process may raise its soft limit as far as the hard one without privileges.
        files.rlim_cur = files.rlim_max;
        setrlimit(RLIMIT_NOFILE, &files);
    }
}

// Sorts the caller's vector in place, and main relies on that for the maximum. The index is p
// times the count, rounded down: for 200 values, 0.50 picks index 100 and 0.99 index 198. The min
// keeps p = 1 inside the vector.
double percentile(std::vector<double>& values, double p) {
    if (values.empty()) {
        return 0;
    }
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, static_cast<std::size_t>(p * static_cast<double>(values.size())))];
}

}  // namespace

int main(int argc, char** argv) {
    allow_open_files_up_to_the_hard_limit();
    load l;
    l.given = read_options(argc, argv);
    std::vector<std::unique_ptr<shard>> shards;
    for (int t = 0; t < l.given.threads; ++t) {
        const int first = l.given.streams * t / l.given.threads;
        shards.push_back(std::make_unique<shard>(l, first, l.given.streams * (t + 1) / l.given.threads - first));
    }
    asio::io_context& io = shards.front()->io;  // the upstream's and the ticker's
    tcp::acceptor acceptor(io, tcp::endpoint(asio::ip::make_address("127.0.0.1"), l.given.upstream_port));
    accept_upstream(acceptor, l.upstream);

    // Changes start once every stream has its whole state; the run ends
    // `seconds` later, or when the streams never all open.
    asio::steady_timer ticker(io);
    const auto started = clock_type::now();
    clock_type::time_point changes_from{};
    long fetches_from = 0;
    int changes = 0;
    std::function<void()> tick = [&] {
        ticker.expires_after(
            std::chrono::milliseconds(changes_from == clock_type::time_point{} ? 100 : l.given.change_ms));
        ticker.async_wait([&](boost::system::error_code ec) {
            if (ec) {
                return;
            }
            const auto now = clock_type::now();
            if (changes_from == clock_type::time_point{}) {
                if (l.with_state + l.ended < l.given.streams && now - started < std::chrono::seconds(300)) {
                    tick();
                    return;
                }
                std::cout << "open " << l.with_state << std::endl;
                changes_from = now;
                fetches_from = l.upstream.fetches;
            } else if (now - changes_from > std::chrono::seconds(l.given.seconds)) {
                for (const auto& s : shards) {
                    s->io.stop();
                }
                return;
            }
            ++changes;
            l.upstream.page = live_page(++l.upstream.version);
            tick();
        });
    };
    tick();
    std::vector<std::thread> loops;
    for (const auto& s : shards) {
        asio::post(s->io, [s = s.get()] { s->open_more(); });
        if (s != shards.front()) {
            loops.emplace_back([s = s.get()] {
                const auto work = asio::make_work_guard(s->io);
                s->io.run();
            });
        }
    }
    io.run();
    for (std::thread& t : loops) {
        t.join();
    }

    std::vector<double> delays_ms;
    for (const auto& s : shards) {
        delays_ms.insert(delays_ms.end(), s->delays_ms.begin(), s->delays_ms.end());
    }
    const double periods =
        std::chrono::duration<double, std::milli>(clock_type::now() - changes_from).count() / l.given.poll_ms;
    const std::size_t delays = delays_ms.size();
    const double p50 = percentile(delays_ms, 0.50);
    const double p99 = percentile(delays_ms, 0.99);
    std::printf(
        "LIVE streams=%d changes=%d delays=%zu p50_ms=%.1f p99_ms=%.1f max_ms=%.1f fetches_per_period=%.2f "
        "dropped=%d\n",
        l.with_state.load(), changes, delays, p50, p99, delays_ms.empty() ? 0.0 : delays_ms.back(),
        static_cast<double>(l.upstream.fetches - fetches_from) / periods, l.ended.load());
    return 0;
}
