// The live update stream end to end: the real server with live updates on
// and a fake upstream whose live page the test changes, read by clients
// that speak Server-Sent Events.

#include <gtest/gtest.h>

#include <atomic>
#include <boost/asio/read_until.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core.hpp>
#include <chrono>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include <boost/asio/read_until.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core.hpp>

#include "tests/support/http_exchange.hpp"
#include "tests/support/running_site.hpp"

namespace {

namespace asio = boost::asio;
using namespace std::chrono_literals;
using server_tests::exchange;
using server_tests::get_request;

constexpr int poll_ms = 250;
constexpr auto step_deadline = 5s;

// ------------------------------------------------------------ upstream

std::string row(int id, const std::string& state, const std::string& score) {
    const std::string n = std::to_string(id);
    return "<tr lid='1'><td id='st_" + n + "'>" + state + "</td><td>Home</td><td id='sc_" + n + "'>" + score +
           "</td><td>Away</td></tr>";
}

std::string first_table(const std::string& rows) {
    return "<table id='Tableone'>" + rows + "<tr id='theoneover'><td></td></tr></table>";
}

std::string live_page(const std::string& rows) { return "<html><body>" + first_table(rows) + "</body></html>"; }

test_support::upstream_answer page(std::string body) {
    test_support::upstream_answer answer;
    answer.body = std::move(body);
    return answer;
}

const std::string kick_off = row(1, "21'", "<b>0-0</b>") + row(2, "&nbsp;", "-");
const std::string first_goal = row(1, "21'", "<b>1-0</b>") + row(2, "&nbsp;", "-");
const std::string second_goal = row(1, "22'", "<b>2-0</b>") + row(2, "&nbsp;", "-");

std::size_t fetches_of(const test_support::fake_upstream& upstream, std::string_view path) {
    std::size_t count = 0;
    for (const test_support::upstream_request& r : upstream.requests()) {
        count += r.target == path ? 1 : 0;
    }
    return count;
}

// ------------------------------------------------------------ client

struct sse_event {
    std::string id, type, data;
    bool comment = false;
};

// One stream, read an event at a time, each read under a deadline.
class event_reader {
public:
    explicit event_reader(unsigned short port, std::string query = "edition=tc", std::string last_event_id = "",
                          int receive_buffer = 0)
        : stream_(io_) {
        if (receive_buffer > 0) {
            // Set before connecting, so that the window stays that small.
            stream_.socket().open(asio::ip::tcp::v4());
            stream_.socket().set_option(asio::socket_base::receive_buffer_size(receive_buffer));
        }
        stream_.connect(asio::ip::tcp::endpoint(asio::ip::make_address("127.0.0.1"), port));
        std::string request = "GET /live/events?" + query + " HTTP/1.1\r\nHost: 127.0.0.1\r\n";
        if (!last_event_id.empty()) {
            request += "Last-Event-ID: " + last_event_id + "\r\n";
        }
        asio::write(stream_, asio::buffer(request + "\r\n"));
    }

    // The answer's head, up to its blank line.
    std::string head() { return read_until("\r\n\r\n"); }

    sse_event next() {
        const std::string text = read_until("\n\n");
        sse_event e;
        std::size_t at = 0;
        while (at < text.size() - 1) {
            const std::size_t end = text.find('\n', at);
            const std::string line = text.substr(at, end - at);
            at = end + 1;
            if (line.starts_with(":")) {
                e.comment = true;
            } else if (line.starts_with("id: ")) {
                e.id = line.substr(4);
            } else if (line.starts_with("event: ")) {
                e.type = line.substr(7);
            } else if (line.starts_with("data: ")) {
                e.data = line.substr(6);
            }
        }
        return e;
    }

    // The next event that is no comment.
    sse_event next_event() {
        for (;;) {
            sse_event e = next();
            if (!e.comment) {
                return e;
            }
        }
    }

    // True when the server ends the stream cleanly within the deadline.
    bool ends() {
        for (;;) {
            char bytes[4096];
            boost::beast::error_code ec;
            run([&](auto done) { stream_.async_read_some(asio::buffer(bytes), done); }, ec);
            if (ec) {
                return ec == asio::error::eof;
            }
        }
    }

private:
    template <class Operation>
    void run(Operation&& operation, boost::beast::error_code& result) {
        stream_.expires_after(step_deadline);
        operation([&](boost::beast::error_code ec, auto&&...) { result = ec; });
        io_.restart();
        io_.run();
    }

    std::string read_until(std::string_view end) {
        boost::beast::error_code ec;
        std::size_t size = 0;
        run(
            [&](auto done) {
                asio::async_read_until(stream_, asio::dynamic_buffer(buffer_), end,
                                       [&size, done](boost::beast::error_code e, std::size_t n) mutable {
                                           size = n;
                                           done(e);
                                       });
            },
            ec);
        if (ec) {
            throw boost::system::system_error(ec, "read stream");
        }
        std::string text = buffer_.substr(0, size);
        buffer_.erase(0, size);
        return text;
    }

    asio::io_context io_;
    boost::beast::tcp_stream stream_;
    std::string buffer_;
};

// Whether a stream opens (200) rather than being refused.
bool opens(unsigned short port, std::string query) {
    event_reader probe(port, std::move(query));
    return probe.head().starts_with("HTTP/1.1 200 ");
}

// ------------------------------------------------------------ the site

class live_events : public testing::Test {
protected:
    // Unless a test asks for fewer, no stretch of unreadable polls here goes
    // stale.
    explicit live_events(std::int64_t most_subscribers = 20000, std::int64_t stale_polls = 1000)
        : site([most_subscribers, stale_polls](server::server_settings& s) {
              s.live_updates = true;
              s.live_poll_ms = poll_ms;
              s.live_max_subscribers = most_subscribers;
              s.live_stale_polls = stale_polls;
          }) {
        site.upstream.route("/score/goal.html", page(live_page(kick_off)));
    }

    server_tests::running_site site;
};

// The data of a change event with `cells`, JSON members as written.
std::string change_data(const std::string& cells, const std::string& goals) {
    return "{\"cells\":{" + cells + "},\"tables\":{},\"goals\":[" + goals + "]}";
}

TEST_F(live_events, whole_state_first_then_exactly_the_changed_cells) {
    event_reader stream(site.port());
    const std::string head = stream.head();
    EXPECT_TRUE(head.starts_with("HTTP/1.1 200 OK\r\n"));
    EXPECT_NE(head.find("\r\nContent-Type: text/event-stream; charset=utf-8\r\n"), std::string::npos);
    EXPECT_NE(head.find("\r\nCache-Control: no-cache\r\n"), std::string::npos);

    const sse_event state = stream.next_event();
    EXPECT_EQ(state.type, "state");
    EXPECT_EQ(state.data, "{\"tables\":{\"Tableone\":\"" + first_table(kick_off) + "\",\"Tabletwo\":\"\"}}");

    // A failed fetch and a page without the tables change nothing.
    site.upstream.route("/score/goal.html", page(""));
    std::this_thread::sleep_for(3 * std::chrono::milliseconds(poll_ms));
    site.upstream.route("/score/goal.html", page("<html>maintenance</html>"));
    std::this_thread::sleep_for(3 * std::chrono::milliseconds(poll_ms));
    site.upstream.route("/score/goal.html", page(live_page(first_goal)));

    const sse_event change = stream.next_event();
    EXPECT_EQ(change.type, "change");
    EXPECT_EQ(change.data, change_data("\"sc_1\":\"<b>1-0</b>\"", "\"sc_1\""));
    EXPECT_TRUE(state.id.starts_with("tc-"));
    EXPECT_TRUE(change.id.starts_with("tc-"));
    EXPECT_NE(change.id, state.id);
}

// Two instances behind a load balancer, reading the same upstream tables:
// a stream that one of them drops comes back on the other and gets the
// change it missed.
TEST_F(live_events, a_stream_that_comes_back_on_another_instance_gets_what_it_missed) {
    server_tests::running_site other([](server::server_settings& s) {
        s.live_updates = true;
        s.live_poll_ms = poll_ms;
    });
    other.upstream.route("/score/goal.html", page(live_page(kick_off)));
    event_reader here(site.port());
    event_reader there(other.port());
    const sse_event state = here.next_event();
    EXPECT_EQ(there.next_event().id, state.id);

    for (auto* upstream : {&site.upstream, &other.upstream}) {
        upstream->route("/score/goal.html", page(live_page(first_goal)));
    }
    const sse_event missed = here.next_event();
    EXPECT_EQ(there.next_event().id, missed.id);

    event_reader back(other.port(), "edition=tc", state.id);
    const sse_event caught_up = back.next_event();
    EXPECT_EQ(caught_up.type, "change");
    EXPECT_EQ(caught_up.id, missed.id);
    EXPECT_EQ(caught_up.data, missed.data);
}

TEST_F(live_events, a_stream_that_comes_back_gets_what_it_missed) {
    event_reader stays(site.port());  // keeps the edition polled
    const sse_event state = stays.next_event();
    {
        event_reader leaves(site.port());
        EXPECT_EQ(leaves.next_event().id, state.id);
    }
    site.upstream.route("/score/goal.html", page(live_page(first_goal)));
    const sse_event first = stays.next_event();
    site.upstream.route("/score/goal.html", page(live_page(second_goal)));
    const sse_event second = stays.next_event();

    event_reader back(site.port(), "edition=tc", state.id);
    back.head();
    const sse_event again_first = back.next_event();
    EXPECT_EQ(again_first.id, first.id);
    EXPECT_EQ(again_first.data, first.data);
    const sse_event again_second = back.next_event();
    EXPECT_EQ(again_second.id, second.id);
    EXPECT_EQ(again_second.data, change_data("\"st_1\":\"22'\",\"sc_1\":\"<b>2-0</b>\"", "\"sc_1\""));

    // An id of a state that this server never read, of the old form, or
    // garbage gets the whole state as it is now.
    for (const std::string& foreign :
         {std::string("tc-00000000000000000000000000000000"), std::string("otherrun-2"), std::string("garbage")}) {
        event_reader stranger(site.port(), "edition=tc", foreign);
        const sse_event fresh = stranger.next_event();
        EXPECT_EQ(fresh.type, "state");
        EXPECT_EQ(fresh.id, second.id);
        EXPECT_NE(fresh.data.find("<b>2-0</b>"), std::string::npos);
    }
}

class live_events_stale : public live_events {
protected:
    live_events_stale() : live_events(20000, 3) {}
};

// An upstream page that stays unreadable: the stream says so once, a stream
// that joins meanwhile hears it first, and once the tables read again they
// go out whole, even as they were, since the pages updated by themselves.
TEST_F(live_events_stale, the_stream_says_so_then_sends_the_whole_state) {
    event_reader stream(site.port());
    const sse_event state = stream.next_event();
    site.upstream.route("/score/goal.html", page("<html>maintenance</html>"));
    const sse_event stale = stream.next_event();
    EXPECT_EQ(stale.type, "stale");
    EXPECT_EQ(stale.data, "{}");

    event_reader joins(site.port());
    const sse_event heard = joins.next_event();
    EXPECT_EQ(heard.type, "stale");
    EXPECT_EQ(heard.id, stale.id);
    std::this_thread::sleep_for(4 * std::chrono::milliseconds(poll_ms));
    site.upstream.route("/score/goal.html", page(live_page(kick_off)));
    for (event_reader* reader : {&stream, &joins}) {
        const sse_event again = reader->next_event();
        EXPECT_EQ(again.type, "state");
        EXPECT_EQ(again.data, state.data);
        EXPECT_EQ(again.id, state.id);  // the same tables, named alike
    }
    // The stale event names no state: coming back from it brings the tables.
    EXPECT_EQ(stale.id, "tc-stale");
    event_reader back(site.port(), "edition=tc", stale.id);
    EXPECT_EQ(back.next_event().type, "state");
}

struct refused_case {
    const char* name;
    std::string request;
    unsigned status;
};

void PrintTo(const refused_case& c, std::ostream* os) { *os << c.name; }

class live_events_refused : public live_events, public testing::WithParamInterface<refused_case> {};

TEST_P(live_events_refused, answers_and_opens_no_stream) {
    EXPECT_EQ(exchange(site.port(), GetParam().request).result_int(), GetParam().status);
    std::this_thread::sleep_for(2 * std::chrono::milliseconds(poll_ms));
    EXPECT_EQ(site.upstream.requests().size(), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    requests, live_events_refused,
    testing::Values(refused_case{"unknown_edition", get_request("/live/events?edition=xx"), 400},
                    refused_case{"no_query", get_request("/live/events"), 400},
                    refused_case{"another_parameter", get_request("/live/events?edition=tc&since=1"), 400},
                    refused_case{"parameter_in_another_letter_case", get_request("/live/events?EDITION=tc"), 400},
                    refused_case{"post", get_request("/live/events?edition=tc", "POST"), 405}));

TEST(live_events_off, the_path_is_unknown) {
    server_tests::running_site site;
    EXPECT_EQ(exchange(site.port(), get_request("/live/events?edition=tc")).result_int(), 404);
}

class live_events_few : public live_events {
protected:
    live_events_few() : live_events(2) {}
};

TEST_F(live_events_few, past_the_most_subscribers_is_503_until_one_leaves) {
    event_reader first(site.port());
    first.next_event();
    auto second = std::make_unique<event_reader>(site.port());
    second->next_event();
    EXPECT_EQ(exchange(site.port(), get_request("/live/events?edition=sc")).result_int(), 503);
    second.reset();
    bool opened = false;
    for (int attempt = 0; attempt < 50 && !opened; ++attempt) {
        std::this_thread::sleep_for(100ms);
        opened = opens(site.port(), "edition=sc");
    }
    EXPECT_TRUE(opened);
}

class live_events_single : public live_events {
protected:
    live_events_single() : live_events(1) {}
};

// A client that stops reading while the tables change at every poll is
// dropped, and its place goes to the next.
TEST_F(live_events_single, a_client_that_does_not_read_is_dropped) {
    event_reader slow(site.port(), "edition=tc", "", 4096);
    std::atomic<bool> dropped = false;
    std::thread changes([&] {
        // Every reading has another number of rows: the table goes whole,
        // some tens of kilobytes each time.
        for (int i = 0; i < 400 && !dropped; ++i) {
            std::string rows;
            for (int r = 0; r < 300 + i; ++r) {
                rows += row(r, "1'", "0-0");
            }
            site.upstream.route("/score/goal.html", page(live_page(rows)));
            std::this_thread::sleep_for(std::chrono::milliseconds(poll_ms / 2));
        }
    });
    for (int attempt = 0; attempt < 300 && !dropped; ++attempt) {
        std::this_thread::sleep_for(100ms);
        dropped = opens(site.port(), "edition=sc");
    }
    changes.join();
    EXPECT_TRUE(dropped);
}

TEST_F(live_events, a_stop_ends_every_stream_cleanly) {
    std::vector<std::unique_ptr<event_reader>> streams;
    for (const char* edition : {"edition=tc", "edition=tc", "edition=en"}) {
        streams.push_back(std::make_unique<event_reader>(site.port(), edition));
        streams.back()->head();
    }
    const auto started = std::chrono::steady_clock::now();
    EXPECT_TRUE(site.server().stop(5s));
    EXPECT_LT(std::chrono::steady_clock::now() - started, 2s);
    for (const auto& stream : streams) {
        EXPECT_TRUE(stream->ends());
    }
}

TEST_F(live_events, the_upstream_is_polled_only_while_someone_listens) {
    std::this_thread::sleep_for(4 * std::chrono::milliseconds(poll_ms));
    EXPECT_EQ(site.upstream.requests().size(), 0u);
    {
        event_reader stream(site.port());
        stream.next_event();
    }
    // The poll under way when the stream left may still be the last.
    std::this_thread::sleep_for(3 * std::chrono::milliseconds(poll_ms));
    const std::size_t after_leaving = site.upstream.requests().size();
    std::this_thread::sleep_for(4 * std::chrono::milliseconds(poll_ms));
    EXPECT_EQ(site.upstream.requests().size(), after_leaving);
}

TEST_F(live_events, many_listeners_share_one_fetch_a_period) {
    std::vector<std::unique_ptr<event_reader>> streams;
    for (int i = 0; i < 40; ++i) {
        streams.push_back(std::make_unique<event_reader>(site.port()));
        streams.back()->next_event();
    }
    const std::size_t before = fetches_of(site.upstream, "/score/goal.html");
    constexpr int periods = 8;
    std::this_thread::sleep_for(periods * std::chrono::milliseconds(poll_ms));
    const std::size_t polled = fetches_of(site.upstream, "/score/goal.html") - before;
    EXPECT_LE(polled, periods + 1);
    EXPECT_GE(polled, periods / 2);
    EXPECT_EQ(fetches_of(site.upstream, "/score/goal_cn.html"), 0u);
    EXPECT_EQ(site.upstream.requests().size(), fetches_of(site.upstream, "/score/goal.html"));
}

}  // namespace
