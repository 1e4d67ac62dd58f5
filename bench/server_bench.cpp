// The server's cost per request on loopback, over kept-alive connections:
// a static file (answered on the I/O thread), the server time script (a
// page run as a fiber) and an XML feed relaying a large GBK document
// from an upstream on loopback. With several client threads, the figures
// show how the server holds up under concurrent connections.

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include "kerbix/register.hpp"
#include "pages/common/page.hpp"
#include "platform/codec/codec.hpp"
#include "platform/components/registration.hpp"
#include "platform/host/page_settings.hpp"
#include "platform/object/registry.hpp"
#include "platform/telemetry/event_log.hpp"
#include "server/front/access_log.hpp"
#include "server/front/web_server.hpp"
#include "tests/support/fake_upstream.hpp"

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;

constexpr std::size_t feed_bytes = 256 * 1024;

// A feed document of the usual shape: mostly ASCII markup, Chinese names.
std::string feed_document() {
    std::u16string text = u"<?xml version=\"1.0\" encoding=\"gb2312\"?>\n<live>\n";
    const std::u16string row = platform::from_utf8("<m id=\"1\" h=\"曼联\" a=\"切尔西\" l=\"英超聯賽\" s=\"2-1\"/>\n");
    while (platform::encode_gbk(text).size() + 2 * row.size() < feed_bytes) {
        text += row;
    }
    return platform::encode_gbk(text + u"</live>");
}

// One server for the whole program, over a folder with one style sheet.
struct bench_site {
    bench_site() : folder(std::filesystem::temp_directory_path() / "golvia-server-bench") {
        std::filesystem::create_directories(folder);
        std::ofstream(folder / "style.css") << std::string(4096, 'a');
        platform::register_components(platform::objects());
        kerbix_register(platform::objects());
        golvia_register(platform::objects());
        platform::configure_event_log("memory");
        test_support::upstream_answer feed;
        feed.body = feed_document();
        upstream.route("/score/js/livescore.xml", feed);
        platform::site_settings sites;
        sites.score_site_base = platform::from_utf8(upstream.url("/score/"));
        platform::set_site(sites);
        server::server_settings settings;
        settings.listen = "127.0.0.1:0";
        settings.docroot = folder.string();
        settings.most_pages = 16;
        server = std::make_unique<server::web_server>(settings, requests);
    }

    std::filesystem::path folder;
    test_support::fake_upstream upstream;
    server::access_log requests{"off", "combined"};
    std::unique_ptr<server::web_server> server;
};

bench_site& site() {
    static bench_site running;
    return running;
}

void requests_on_one_connection(benchmark::State& state, const char* path) {
    asio::io_context io;
    asio::ip::tcp::socket socket(io);
    socket.connect({asio::ip::make_address("127.0.0.1"), site().server->port()});
    socket.set_option(asio::ip::tcp::no_delay(true));
    http::request<http::empty_body> request{http::verb::get, path, 11};
    request.set(http::field::host, "127.0.0.1");
    beast::flat_buffer buffer;
    std::size_t bytes = 0;
    for (auto _ : state) {
        http::write(socket, request);
        http::response<http::string_body> response;
        http::read(socket, buffer, response);
        if (response.result() != http::status::ok) {
            state.SkipWithError("not answered 200");
            break;
        }
        bytes += response.body().size();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
    state.SetItemsProcessed(state.iterations());
}

void static_file(benchmark::State& state) { requests_on_one_connection(state, "/style.css"); }
void server_time_page(benchmark::State& state) { requests_on_one_connection(state, "/difftimea.asp"); }
void feed_relay_256k(benchmark::State& state) { requests_on_one_connection(state, "/js/livescore.asp"); }

}  // namespace

BENCHMARK(static_file)->ThreadRange(1, 16)->UseRealTime();
BENCHMARK(server_time_page)->ThreadRange(1, 16)->UseRealTime();
BENCHMARK(feed_relay_256k)->ThreadRange(1, 16)->UseRealTime();

BENCHMARK_MAIN();
