#pragma once
// Byte arrays as upstream bodies arrive in and as values hold them. A byte
// array is sized and then read or inflated into whole (a body of announced
// length, a decoded body): sizing it leaves the new bytes unwritten instead
// of writing zeros that are written over at once. A body is shared, never
// copied, by the fetches and the values that hold it.

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace platform {

template <typename T>
struct unfilled_allocator : std::allocator<T> {
    template <typename U>
    struct rebind {
        using other = unfilled_allocator<U>;
    };
    unfilled_allocator() = default;
    template <typename U>
    unfilled_allocator(const unfilled_allocator<U>&) noexcept {}

    template <typename U>
    void construct(U* at) noexcept {
        ::new (static_cast<void*>(at)) U;
    }
    template <typename U, typename... Args>
    void construct(U* at, Args&&... args) {
        ::new (static_cast<void*>(at)) U(std::forward<Args>(args)...);
    }
};

using bytes = std::vector<std::uint8_t, unfilled_allocator<std::uint8_t>>;
using shared_bytes = std::shared_ptr<const bytes>;

}  // namespace platform
