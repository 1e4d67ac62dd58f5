#include "platform/upstream/content_coding.hpp"

#include <zlib.h>

#include <vector>

#include "platform/text/ascii_case.hpp"

namespace platform {

namespace {

constexpr int gzip_window = 16 + MAX_WBITS;
constexpr int zlib_window = MAX_WBITS;
constexpr int raw_window = -MAX_WBITS;

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
        text.remove_prefix(1);
    }
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) {
        text.remove_suffix(1);
    }
    return text;
}

bool is(std::string_view coding, std::string_view name) { return ascii_iequals(coding, name); }

decoding_outcome inflate_with(int window, bytes& body, std::size_t limit) {
    z_stream stream{};
    if (inflateInit2(&stream, window) != Z_OK) {
        return decoding_outcome::bad_encoding;
    }
    bytes out;
    // Pages compress to about a fifth; start near there and grow.
    out.resize(std::min(limit, std::max<std::size_t>(body.size() * 4, 4096)));
    stream.next_in = body.data();
    stream.avail_in = static_cast<uInt>(body.size());
    std::size_t written = 0;
    int result = Z_OK;
    while (result == Z_OK) {
        if (written == out.size()) {
            if (out.size() == limit) {
                inflateEnd(&stream);
                return decoding_outcome::too_large;
            }
            out.resize(std::min(limit, out.size() * 2));
        }
        stream.next_out = out.data() + written;
        stream.avail_out = static_cast<uInt>(std::min<std::size_t>(out.size() - written, 1u << 30));
        const uInt room = stream.avail_out;
        result = inflate(&stream, Z_NO_FLUSH);
        written += room - stream.avail_out;
    }
    // Z_BUF_ERROR here: the input ended before the stream did.
    inflateEnd(&stream);
    if (result != Z_STREAM_END) {
        return decoding_outcome::bad_encoding;
    }
    out.resize(written);
    body = std::move(out);
    return decoding_outcome::done;
}

decoding_outcome undo(std::string_view coding, bytes& body, std::size_t limit) {
    if (coding.empty() || is(coding, "identity")) {
        return decoding_outcome::done;
    }
    if (is(coding, "gzip") || is(coding, "x-gzip")) {
        return inflate_with(gzip_window, body, limit);
    }
    if (is(coding, "deflate")) {
        // "deflate" is meant to be zlib's format; some servers send the raw
        // stream without its header.
        const decoding_outcome wrapped = inflate_with(zlib_window, body, limit);
        return wrapped == decoding_outcome::bad_encoding ? inflate_with(raw_window, body, limit) : wrapped;
    }
    return decoding_outcome::bad_encoding;
}

}  // namespace

decoding_outcome undo_content_codings(std::string_view codings, bytes& body, std::size_t limit) {
    std::vector<std::string_view> applied;
    while (!codings.empty()) {
        const std::size_t comma = std::min(codings.find(','), codings.size());
        applied.push_back(trimmed(codings.substr(0, comma)));
        codings.remove_prefix(std::min(comma + 1, codings.size()));
    }
    // The last coding named was applied last: undo it first.
    for (auto coding = applied.rbegin(); coding != applied.rend(); ++coding) {
        if (const decoding_outcome outcome = undo(*coding, body, limit); outcome != decoding_outcome::done) {
            return outcome;
        }
    }
    return decoding_outcome::done;
}

}  // namespace platform
