#include "tests/reliability/fault_answers.hpp"

#include <zlib.h>

#include <stdexcept>

namespace reliability {

namespace {

std::string gzip(const std::string& data) {
    std::string out(deflateBound(nullptr, static_cast<uLong>(data.size())) + 64, '\0');
    z_stream zs{};
    deflateInit2(&zs, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY);
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    zs.avail_in = static_cast<uInt>(data.size());
    zs.next_out = reinterpret_cast<Bytef*>(out.data());
    zs.avail_out = static_cast<uInt>(out.size());
    const int result = deflate(&zs, Z_FINISH);
    deflateEnd(&zs);
    if (result != Z_STREAM_END) {
        throw std::runtime_error("deflate failed");
    }
    return out.substr(0, zs.total_out);
}

}  // namespace

test_support::upstream_answer plain(std::string body, int status) {
    test_support::upstream_answer answer;
    answer.status = status;
    answer.body = std::move(body);
    return answer;
}

test_support::upstream_answer misbehaving(test_support::misbehaviour how, std::chrono::milliseconds delay) {
    test_support::upstream_answer answer = plain("<p>" + std::string(8000, 'x') + "</p>");
    answer.how = how;
    answer.delay = delay;
    return answer;
}

test_support::upstream_answer inflating_gzip() {
    static const std::string compressed = gzip(std::string(64 * 1024 * 1024, ' '));
    test_support::upstream_answer answer;
    answer.headers = {{"Content-Encoding", "gzip"}};
    answer.body = compressed;
    return answer;
}

}  // namespace reliability
