#pragma once
// The content codings an upstream may answer in (gzip and deflate, which
// the client asks for), undone with zlib. The decoded size has a limit of
// its own, so that a small body that inflates without end fails instead of
// filling the memory.

#include <cstddef>
#include <string_view>

#include "platform/io/bytes.hpp"

namespace platform {

enum class decoding_outcome { done, too_large, bad_encoding };

// Undoes `codings` (a Content-Encoding value, applied in the order given)
// on `body` in place. An unknown coding, or a stream that is damaged or
// ends early, is bad_encoding.
decoding_outcome undo_content_codings(std::string_view codings, bytes& body, std::size_t limit);

}  // namespace platform
