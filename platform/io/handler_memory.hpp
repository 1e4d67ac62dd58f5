#pragma once
// Memory for the socket operation under way on one connection, a client's
// or an upstream's: a connection waits for one read or one write at a time,
// so a block of its own holds that operation, and the next one takes it
// again, instead of an allocation each, which the I/O thread's few recycled
// blocks, shared with its timer waits and posts, do not spare. An operation
// that does not fit, or a second one at once, is allocated as usual.

#include <cstddef>
#include <new>
#include <utility>

namespace platform {

class handler_memory {
public:
    handler_memory() = default;
    handler_memory(const handler_memory&) = delete;
    handler_memory& operator=(const handler_memory&) = delete;

    void* allocate(std::size_t size) {
        if (!in_use_ && size <= sizeof storage_) {
            in_use_ = true;
            return storage_;
        }
        return ::operator new(size);
    }

    void deallocate(void* pointer) {
        if (pointer == storage_) {
            in_use_ = false;
        } else {
            ::operator delete(pointer);
        }
    }

private:
    alignas(std::max_align_t) unsigned char storage_[512];
    bool in_use_ = false;
};

template <class T>
class handler_allocator {
public:
    using value_type = T;

    explicit handler_allocator(handler_memory& memory) : memory_(&memory) {}
    template <class U>
    handler_allocator(const handler_allocator<U>& other) noexcept : memory_(other.memory_) {}

    T* allocate(std::size_t n) const { return static_cast<T*>(memory_->allocate(sizeof(T) * n)); }
    void deallocate(T* pointer, std::size_t) const { memory_->deallocate(pointer); }

    template <class U>
    bool operator==(const handler_allocator<U>& other) const noexcept {
        return memory_ == other.memory_;
    }

private:
    template <class>
    friend class handler_allocator;
    handler_memory* memory_;
};

// A completion handler whose operation is allocated in `memory`.
template <class Handler>
class in_handler_memory {
public:
    using allocator_type = handler_allocator<char>;

    in_handler_memory(handler_memory& memory, Handler handler) : memory_(&memory), handler_(std::move(handler)) {}

    allocator_type get_allocator() const noexcept { return allocator_type(*memory_); }

    template <class... Args>
    void operator()(Args&&... args) {
        handler_(std::forward<Args>(args)...);
    }

private:
    handler_memory* memory_;
    Handler handler_;
};

}  // namespace platform
