#include "platform/host/page_locals.hpp"

#include <atomic>
#include <cstdlib>

namespace platform {

namespace {

thread_local page_locals thread_own;
thread_local page_locals* running_page = nullptr;

}  // namespace

std::size_t new_page_local_key() {
    static std::atomic<std::size_t> next{0};
    const std::size_t key = next++;
    if (key >= page_locals::most_keys) {
        std::abort();
    }
    return key;
}

page_locals& current_page_locals() { return running_page ? *running_page : thread_own; }

page_locals* swap_page_locals(page_locals* locals) {
    page_locals* previous = running_page;
    running_page = locals;
    return previous;
}

}  // namespace platform
