#include "platform/host/page_bytes.hpp"

#include <utility>

namespace platform {

page_bytes::page_bytes(std::string encoded, std::vector<insert> inserts)
    : encoded_(std::move(encoded)), inserts_(std::move(inserts)), size_(encoded_.size()) {
    for (const insert& piece : inserts_) {
        size_ += piece.held.as_gbk_text()->byte_size();
    }
}

}  // namespace platform
