#pragma once
// What a page wrote, as the code page 936 bytes that go out: the texts it
// made, encoded into one run, and between them the held bytes of relayed
// documents, which go out from where they lie instead of being copied
// beside the rest. The values that hold those bytes are kept here, so the
// bytes live as long as this does.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "platform/object/variant.hpp"
#include "platform/text/gbk_text.hpp"

namespace platform {

class page_bytes {
public:
    // A held text to go out after the first `at` bytes of the encoded run.
    struct insert {
        std::size_t at;
        variant held;  // a gbk_text
    };

    page_bytes() = default;
    // `inserts` in the order of their places.
    page_bytes(std::string encoded, std::vector<insert> inserts);

    std::size_t size() const { return size_; }

    // Calls `take` with each part in order, as a std::string_view; none is
    // empty.
    template <typename Take>
    void each_part(Take&& take) const {
        const std::string_view run = encoded_;
        std::size_t from = 0;
        for (const insert& piece : inserts_) {
            if (piece.at > from) {
                take(run.substr(from, piece.at - from));
                from = piece.at;
            }
            piece.held.as_gbk_text()->each_piece(take);
        }
        if (from < run.size()) {
            take(run.substr(from));
        }
    }

private:
    std::string encoded_;
    std::vector<insert> inserts_;
    std::size_t size_ = 0;
};

}  // namespace platform
