// X-Forwarded-For values from a front: whatever a client put in the header,
// reading it never goes outside the text, and a peer that is not trusted
// is always the client, whatever the header says.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "server/http/client_address.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    static const server::trusted_proxies trusted(
        std::vector<std::string>{"127.0.0.0/8", "10.0.0.0/8", "::1", "fd00::/8"});
    static const boost::asio::ip::address front = boost::asio::ip::make_address("127.0.0.1");
    static const boost::asio::ip::address stranger = boost::asio::ip::make_address("203.0.113.9");
    const std::string_view forwarded_for(reinterpret_cast<const char*>(bytes), size);
    server::forwarded_client(front, forwarded_for, trusted);
    if (server::forwarded_client(stranger, forwarded_for, trusted) != stranger) {
        std::fprintf(stderr, "an untrusted peer was renamed by \"%.*s\"\n", static_cast<int>(size),
                     forwarded_for.data());
        std::abort();
    }
    return 0;
}
