#pragma once
// What belongs to the running page rather than to its thread. The server
// runs pages as fibers on its I/O threads: a page that waits for its
// upstream gives the thread to other pages, and when it goes on it must
// find its own host objects again. So the object context, each library's
// host object slots and the page's way of waiting live in the page's
// locals, which the host makes current whenever the page runs. Code that
// runs no page (a test, a tool) has its thread's own locals.

#include <array>
#include <cstddef>
#include <functional>
#include <memory>
#include <memory_resource>
#include <optional>

#include "platform/host/page_settings.hpp"
#include "platform/object/object.hpp"

namespace platform {

struct upstream_request;
struct upstream_result;
enum class fetch_outcome;

// How pages wait where the host runs them as fibers: a fetch is handed to
// the thread's loop while the page waits, and a page that waits for
// another's outcome suspends until that one resumes it.
class page_host {
public:
    virtual ~page_host() = default;

    // Continues the running page after it suspends: callable once, from
    // any thread.
    using resumption = std::function<void()>;
    virtual resumption resumption_of_running_page() = 0;
    // Gives the thread to other pages until the page's resumption is called.
    virtual void suspend() = 0;
    // The running page's fetch, made on the thread's loop while the page
    // gives the thread to others.
    virtual upstream_result fetch(upstream_request request) = 0;
};

class page_locals {
public:
    page_locals() = default;
    page_locals(const page_locals&) = delete;
    page_locals& operator=(const page_locals&) = delete;

    // The value a library keeps under its key, made on first use, in a
    // buffer of the page's own: each page's host object slots cost no
    // allocation.
    template <class T>
    T& get(std::size_t key) {
        if (!values_[key]) {
            values_[key] = std::allocate_shared<T>(std::pmr::polymorphic_allocator<T>(&room_));
        }
        return *static_cast<T*>(values_[key].get());
    }

    object_ref context;          // GetObjectContext's answer
    page_host* host = nullptr;  // none: a waiting page blocks its thread
    settings_snapshot settings;  // the view's own; none: the latest published
    // The first of the page's upstream fetches that failed: the page went
    // on with empty text (or an error page's body) in its place.
    std::optional<fetch_outcome> failed_fetch;

    // Keys there can be: one for each library that compiles the page
    // runtime in, and room to spare.
    static constexpr std::size_t most_keys = 8;

private:
    // A buffer for the slots of the two page libraries; more goes to the heap.
    alignas(std::max_align_t) std::array<std::byte, 384> inline_room_;
    std::pmr::monotonic_buffer_resource room_{inline_room_.data(), inline_room_.size()};
    std::array<std::shared_ptr<void>, most_keys> values_;  // made in room_, so after it
};

// A key of its own for each library's state; take it once. Taking more
// than most_keys ends the process.
std::size_t new_page_local_key();

// The running page's locals, or this thread's own.
page_locals& current_page_locals();

// Makes a page's locals the current ones of this thread and gives back
// those that were (nullptr: the thread's own again).
page_locals* swap_page_locals(page_locals* locals);

}  // namespace platform
