#include "server/pages/fibers.hpp"

#include <exception>
#include <utility>

#include <boost/asio/post.hpp>

#include "platform/codec/codec.hpp"
#include "platform/telemetry/event_log.hpp"
#include "platform/telemetry/per_thread_counters.hpp"
#include "server/pages/metrics.hpp"

#if defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define GOLVIA_THREAD_SANITIZER 1
#endif
#if __has_feature(address_sanitizer)
#define GOLVIA_ADDRESS_SANITIZER 1
#endif
#endif
#if defined(__SANITIZE_THREAD__)
#define GOLVIA_THREAD_SANITIZER 1
#endif
#if defined(__SANITIZE_ADDRESS__)
#define GOLVIA_ADDRESS_SANITIZER 1
#endif
#ifdef GOLVIA_THREAD_SANITIZER
#include <sanitizer/tsan_interface.h>
#endif
#ifdef GOLVIA_ADDRESS_SANITIZER
#include <sanitizer/common_interface_defs.h>
#endif

namespace server {

namespace {

// Pages, ICU and the upstream client stay far below this; a page that went
// past it would meet the guard page, not another page's stack.
constexpr std::size_t page_stack_bytes = 512 * 1024;

thread_local page_fibers* this_thread_fibers = nullptr;

// The sanitizers follow each switch between the loop's stack and a page's:
// told before the switch, and where it lands.
class switch_notices {
public:
#ifdef GOLVIA_THREAD_SANITIZER
    switch_notices() : page_(__tsan_create_fiber(0)) {}
    ~switch_notices() { __tsan_destroy_fiber(page_); }
#else
    switch_notices() = default;
#endif
    switch_notices(const switch_notices&) = delete;
    switch_notices& operator=(const switch_notices&) = delete;

    // On the loop's stack, to the page's.
    void entering_page([[maybe_unused]] const boost::context::stack_context& stack) {
#ifdef GOLVIA_ADDRESS_SANITIZER
        __sanitizer_start_switch_fiber(&loop_fake_stack_, static_cast<char*>(stack.sp) - stack.size, stack.size);
#endif
#ifdef GOLVIA_THREAD_SANITIZER
        loop_ = __tsan_get_current_fiber();
        __tsan_switch_to_fiber(page_, 0);
#endif
    }
    void entered_page() {
#ifdef GOLVIA_ADDRESS_SANITIZER
        __sanitizer_finish_switch_fiber(page_fake_stack_, &loop_bottom_, &loop_size_);
#endif
    }
    // On the page's stack, back to the loop's; an ending page's stack is done with.
    void leaving_page([[maybe_unused]] bool ending) {
#ifdef GOLVIA_ADDRESS_SANITIZER
        __sanitizer_start_switch_fiber(ending ? nullptr : &page_fake_stack_, loop_bottom_, loop_size_);
#endif
#ifdef GOLVIA_THREAD_SANITIZER
        __tsan_switch_to_fiber(loop_, 0);
#endif
    }
    void left_page() {
#ifdef GOLVIA_ADDRESS_SANITIZER
        __sanitizer_finish_switch_fiber(loop_fake_stack_, nullptr, nullptr);
#endif
    }

private:
#ifdef GOLVIA_THREAD_SANITIZER
    void* page_;
    void* loop_ = nullptr;
#endif
#ifdef GOLVIA_ADDRESS_SANITIZER
    void* loop_fake_stack_ = nullptr;
    void* page_fake_stack_ = nullptr;
    const void* loop_bottom_ = nullptr;
    std::size_t loop_size_ = 0;
#endif
};

}  // namespace

struct page_fibers::running {
    std::function<void()> page;
    std::optional<platform::page_locals> locals;  // each page's own, made anew
    std::size_t place = 0;                         // in under_way_
    std::optional<std::chrono::steady_clock::duration> upstream_time;  // summed over its fetches
    boost::context::stack_context stack;
    boost::context::fiber fiber;  // the page, while it is suspended
    boost::context::fiber loop;   // the loop, while the page runs
    switch_notices notices;
};

// ---------------------------------------------------------------- stacks

page_fibers::stack_pool::~stack_pool() {
    for (boost::context::stack_context& stack : spare_) {
        make_.deallocate(stack);
    }
}

boost::context::stack_context page_fibers::stack_pool::allocate() {
    if (spare_.empty()) {
        return make_.allocate();
    }
    boost::context::stack_context stack = spare_.back();
    spare_.pop_back();
    return stack;
}

void page_fibers::stack_pool::deallocate(boost::context::stack_context& stack) noexcept { spare_.push_back(stack); }

// ---------------------------------------------------------------- pages

page_fibers::page_fibers(boost::asio::io_context& io, std::size_t most)
    : io_(io), most_(most), upstream_(std::in_place, io, most), stacks_(page_stack_bytes) {
    this_thread_fibers = this;
}

page_fibers::~page_fibers() {
    upstream_.reset();
    waiting_.clear();
    while (!under_way_.empty()) {
        enter(*under_way_.back(), true);
        under_way_.pop_back();
    }
    this_thread_fibers = nullptr;
}

page_fibers& page_fibers::of_this_thread() { return *this_thread_fibers; }

void page_fibers::start(std::function<void()> page) {
    if (under_way_.size() >= most_) {
        waiting_.push_back(std::move(page));
    } else {
        launch(std::move(page));
    }
    show_counts();
}

void page_fibers::launch(std::function<void()> page) {
    std::unique_ptr<running> made;
    if (ended_.empty()) {
        made = std::make_unique<running>();
    } else {
        made = std::move(ended_.back());
        ended_.pop_back();
    }
    running& self = *made;
    self.page = std::move(page);
    self.locals.emplace().host = this;
    self.locals->settings = platform::published_settings();
    self.upstream_time.reset();
    self.place = under_way_.size();
    self.fiber = boost::context::fiber(
        std::allocator_arg, pooled_stack{&stacks_, &self.stack}, [&self](boost::context::fiber&& loop) {
            self.notices.entered_page();
            self.loop = std::move(loop);
            {
                // Told when the page leaves its stack, at its end or unwinding.
                struct leaving {
                    running& page;
                    ~leaving() { page.notices.leaving_page(true); }
                } told{self};
                try {
                    self.page();
                } catch (const std::exception& e) {
                    // Whatever a page's answer could not survive ends only the page.
                    platform::log_error(platform::from_utf8(e.what()));
                }
            }
            return std::move(self.loop);
        });
    under_way_.push_back(std::move(made));
    resume(self);
}

void page_fibers::resume(running& page) {
    enter(page, false);
    if (!page.fiber) {
        end(page);
    }
}

// Switches to the page with its locals until it suspends or ends; to
// unwind it, its fiber is let go instead of resumed.
void page_fibers::enter(running& page, bool unwind) {
    current_ = &page;
    platform::page_locals* outside = platform::swap_page_locals(&*page.locals);
    page.notices.entering_page(page.stack);
    page.fiber = unwind ? boost::context::fiber{} : std::move(page.fiber).resume();
    page.notices.left_page();
    platform::swap_page_locals(outside);
    current_ = nullptr;
}

// The ended page lets go of what it held (its caller's captures, its host
// objects) now; its place goes to the last page under way.
void page_fibers::end(running& page) {
    page.locals.reset();
    page.page = nullptr;
    ended_.push_back(std::move(under_way_[page.place]));
    if (page.place + 1 < under_way_.size()) {
        under_way_[page.place] = std::move(under_way_.back());
        under_way_[page.place]->place = page.place;
    }
    under_way_.pop_back();
    while (under_way_.size() < most_ && !waiting_.empty()) {
        std::function<void()> next = std::move(waiting_.front());
        waiting_.pop_front();
        launch(std::move(next));
    }
    show_counts();
}

void page_fibers::show_counts() const {
    if (platform::counting()) {
        show_pages(under_way_.size(), waiting_.size());
    }
}

// ---------------------------------------------------------------- the page's host

std::optional<std::chrono::steady_clock::duration> page_fibers::upstream_time_of_running_page() const {
    return current_->upstream_time;
}

page_fibers::resumption page_fibers::resumption_of_running_page() {
    running* page = current_;
    return [this, page] { boost::asio::post(io_, [this, page] { resume(*page); }); };
}

void page_fibers::suspend() {
    running& page = *current_;
    // Told when the page is back on its stack: resumed, or to unwind.
    struct landing {
        running& page;
        ~landing() { page.notices.entered_page(); }
    } told{page};
    page.notices.leaving_page(false);
    page.loop = std::move(page.loop).resume();
}

// The fetch's completion runs on the loop, outside every page: it goes on
// with the page there and then, without a hand-over through the queue.
// The completion holds one pointer, so that it needs no memory of its own.
platform::upstream_result page_fibers::fetch(platform::upstream_request request) {
    struct waiting {
        page_fibers& fibers;
        running& page;
        std::optional<platform::upstream_result> outcome;
    } wait{*this, *current_, {}};
    const std::chrono::steady_clock::time_point asked = std::chrono::steady_clock::now();
    upstream_->get(std::move(request), [&wait](platform::upstream_result result) {
        wait.outcome = std::move(result);
        wait.fibers.resume(wait.page);
    });
    suspend();
    wait.page.upstream_time = wait.page.upstream_time.value_or(std::chrono::steady_clock::duration::zero()) +
                              (std::chrono::steady_clock::now() - asked);
    return std::move(*wait.outcome);
}

}  // namespace server
